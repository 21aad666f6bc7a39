#include "datafile.h"

#include <windows.h>
#include <io.h>

#include <cstring>

#include "errors.h"

namespace Datafile {

FileHolder::FileHolder(const char* name, const char* mode)
    : stream_(name && *name ? std::fopen(name, mode) : nullptr), stringReader_(ReaderFor(1)), stringWriter_(WriterFor(1)) {}

FileHolder::~FileHolder() {
    if (!stream_) return;
    std::fflush(stream_);
    std::fclose(stream_);
    stream_ = nullptr;
}

void FileHolder::SwitchToReading() {
    if (!lastWasWrite_) return;
    if (!flushEachWrite_) std::fflush(stream_);  // else it was flushed after the write
    lastWasWrite_ = false;
}

// A flush alone does not end reading on the C runtime's update streams: the read-ahead
// is dropped without moving the file back, and the next write is lost. Positioning at
// the current place ends reading properly (and flushes).
void FileHolder::SwitchToWriting() {
    if (lastWasWrite_) return;
    if (_fseeki64(stream_, 0, SEEK_CUR) != 0) std::fflush(stream_);
    lastWasWrite_ = true;
}

void FileHolder::Flush() {
    if (lastWasWrite_) std::fflush(stream_);
}

void FileHolder::FlushIfEachWrite() {
    if (flushEachWrite_) std::fflush(stream_);
}

size_t FileHolder::ReadBytes(void* buffer, size_t count) {
    SwitchToReading();
    return std::fread(buffer, 1, count, stream_);
}

void FileHolder::WriteBytes(const void* buffer, size_t count) {
    SwitchToWriting();
    std::fwrite(buffer, 1, count, stream_);
    FlushIfEachWrite();
}

bool FileHolder::SelectStringMode(uint32_t mode) {
    if (mode >= StringModeCount) return false;
    stringMode_ = mode;
    stringReader_ = ReaderFor(mode);
    stringWriter_ = WriterFor(mode);
    delimiting_ = DelimitingFor(mode);
    return true;
}

std::string_view FileHolder::ReadStringInMode() {
    SwitchToReading();
    std::string_view line;
    if (LineInBuffer(line)) return line;
    stringReader_(*this, text_);
    return text_;
}

// Most lines lie whole in the stream's buffer: such a line is taken from there as it is,
// without a copy. The mode's reader handles the rest (lines across the buffer's end,
// longer than a piece, or with a zero byte inside), with the same result.
bool FileHolder::LineInBuffer(std::string_view& line) {
    if (!delimiting_.delimited || stream_->_cnt <= 0) return false;
    const char* start = stream_->_ptr;
    const size_t available = static_cast<size_t>(stream_->_cnt) < PieceSize ? stream_->_cnt : PieceSize;
    const char delimiter = delimiting_.delimiter;
    size_t n = 0;
    while (n < available && start[n] != delimiter) {
        if (start[n] == '\0') return false;
        ++n;
    }
    if (n == available) return false;
    stream_->_ptr += n + 1;
    stream_->_cnt -= static_cast<int>(n + 1);
    if (n > 0 && AtEnd()) ClearIndicators();
    if (delimiting_.dropCr && n > 0 && start[n - 1] == '\r') --n;
    line = std::string_view(start, n);
    return true;
}

void FileHolder::WriteStringInMode(std::string_view text) {
    SwitchToWriting();
    stringWriter_(*this, text);
    FlushIfEachWrite();
}

int64_t FileHolder::Position() { return _ftelli64(stream_); }

// Positioning clears the end-of-file indicator, as the C standard has it; not every C
// runtime's 64-bit positioning does, so it is cleared here as well.
void FileHolder::SetPosition(int64_t position) {
    if (_fseeki64(stream_, position, SEEK_SET) == 0) stream_->_flag &= ~_IOEOF;
}

int64_t FileHolder::FileSystemSize() {
    LARGE_INTEGER size;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size)) return -1;
    return size.QuadPart;
}

void FileHolder::SetSize(int64_t size) {
    SwitchToWriting();
    const int64_t position = Position();
    const int64_t restore = position < size ? position : size;
    std::fflush(stream_);
    const int64_t current = FileSystemSize();
    if (current < 0) return;  // nothing is known to grow or cut from
    if (size > current) {
        static const char zeros[4096] = {};
        std::fflush(stream_);
        SetPosition(current);
        int64_t remaining = size - current;
        // A full disk ends the growth rather than a long run of failing writes.
        for (; remaining >= int64_t(sizeof zeros) && !std::ferror(stream_); remaining -= sizeof zeros)
            WriteBytes(zeros, sizeof zeros);
        if (!std::ferror(stream_)) WriteBytes(zeros, static_cast<size_t>(remaining));
        std::fflush(stream_);
    } else if (size < current) {
        std::fflush(stream_);
        SetPosition(size);
        SetEndOfFile(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_))));
    }
    std::fflush(stream_);
    SetPosition(restore);
}

size_t FileHolder::Read(void* into, size_t n) { return std::fread(into, 1, n, stream_); }

// Straight from the stream's buffer, as getc does, a buffer at a time rather than a
// byte at a time: lines are read far more often than anything else.
size_t FileHolder::ReadUntil(char* into, size_t max, char delimiter) {
    size_t n = 0;
    while (n < max) {
        if (stream_->_cnt <= 0) {
            const int c = _filbuf(stream_);
            if (c == EOF) break;
            into[n++] = static_cast<char>(c);
            if (static_cast<char>(c) == delimiter) break;
            continue;
        }
        const size_t available = static_cast<size_t>(stream_->_cnt) < max - n ? stream_->_cnt : max - n;
        const char* start = stream_->_ptr;
        // Copied while looking: lines are short, and one pass beats a search and a copy.
        size_t take = 0;
        bool hit = false;
        while (take < available) {
            const char c = start[take++];
            into[n++] = c;
            if (c == delimiter) {
                hit = true;
                break;
            }
        }
        stream_->_ptr += take;
        stream_->_cnt -= static_cast<int>(take);
        if (hit) break;
    }
    return n;
}

void FileHolder::Write(const void* from, size_t n) { std::fwrite(from, 1, n, stream_); }
// The stream's own flag: asked after every line read, where a call of feof costs more.
bool FileHolder::AtEnd() { return (stream_->_flag & _IOEOF) != 0; }
void FileHolder::ClearIndicators() { std::clearerr(stream_); }

// Reads ------------------------------------------------------------------------------

// A value of the type's width, little-endian as the machine is; bytes the file did not
// have stay zero.
template <class T> T FileRead::GetValue() {
    T value{};
    holder_.ReadBytes(&value, sizeof value);
    return value;
}

uint32_t FileRead::GetBoolean() { return GetValue<uint8_t>() ? 1 : 0; }
uint32_t FileRead::GetByte() { return GetValue<uint8_t>(); }
uint32_t FileRead::GetWord() { return GetValue<uint16_t>(); }
uint32_t FileRead::GetDword() { return GetValue<uint32_t>(); }
int64_t FileRead::GetDoubleInteger() { return GetValue<int64_t>(); }
uint32_t FileRead::GetFloat() { return GetValue<uint32_t>(); }
double FileRead::GetDoubleFloat() { return GetValue<double>(); }
std::string_view FileRead::GetString() { return holder_.ReadStringInMode(); }
size_t FileRead::GetRaw(void* buffer, size_t count) { return holder_.ReadBytes(buffer, count); }

// Writes on a file opened to read: reported, and the command goes on ---------------------

namespace {
void Refuse() { ReportError("Cannot write to a file opened for reading"); }
} // namespace

void FileRead::PutBoolean(uint32_t) { Refuse(); }
void FileRead::PutByte(uint32_t) { Refuse(); }
void FileRead::PutWord(uint32_t) { Refuse(); }
void FileRead::PutDword(uint32_t) { Refuse(); }
void FileRead::PutDoubleInteger(int64_t) { Refuse(); }
void FileRead::PutDoubleFloat(double) { Refuse(); }
void FileRead::PutString(std::string_view) { Refuse(); }
void FileRead::PutRaw(const void*, size_t) { Refuse(); }
void FileRead::Resize(int64_t) { Refuse(); }

// Writes of the writable classes -------------------------------------------------------

void FileUpdate::PutBoolean(uint32_t value) {
    const uint8_t b = value ? 1 : 0;
    Write(&b, 1);
}
void FileUpdate::PutByte(uint32_t value) {
    const uint8_t b = static_cast<uint8_t>(value);
    Write(&b, 1);
}
void FileUpdate::PutWord(uint32_t value) {
    const uint16_t w = static_cast<uint16_t>(value);
    Write(&w, 2);
}
void FileUpdate::PutDword(uint32_t value) { Write(&value, 4); }
void FileUpdate::PutDoubleInteger(int64_t value) { Write(&value, 8); }
void FileUpdate::PutDoubleFloat(double value) { Write(&value, 8); }
void FileUpdate::PutString(std::string_view text) { holder().WriteStringInMode(text); }
void FileUpdate::PutRaw(const void* buffer, size_t count) { Write(buffer, count); }
void FileUpdate::Resize(int64_t size) { holder().SetSize(size); }

} // namespace Datafile
