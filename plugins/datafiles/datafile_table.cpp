// The datafile table: opening and closing, the file's state, position and size,
// flushing, the reservation commands and the end-of-run hook.
#include "datafile_table.h"

#include <cstdint>
#include <cstdio>

#include "errors.h"
#include "pool_commands.h"

namespace Datafile {

// The C runtime opens 512 streams by default, stdin, stdout and stderr among them: too
// few for every datafile number at once.
const int streamLimit = _setmaxstdio(2048);

DatafileTable table;
NumberPool pool(HighestNumber);

FileRead& Lookup(int32_t number) {
    FileRead* file = table.Find(number);
    if (!file) throw Except::Exception(ReportError("File number %d is not open", number));
    return *file;
}

namespace {

bool IsOpen(uint32_t number) { return table.Contains(static_cast<int32_t>(number)); }

template <class File> uint32_t Open(int32_t number, const char* name) {
    return Guarded(0u, [&]() -> uint32_t {
        if (number == 0 || static_cast<uint32_t>(number) > HighestNumber)
            throw Except::Exception(ReportError("File number %d is illegal", number));
        if (table.Contains(number)) throw Except::Exception(ReportError("File number %d is already in use", number));
        auto file = std::make_unique<File>(name);
        if (!file->opened()) return 0;  // a file that cannot be opened is no runtime error
        table.Enter(number, std::move(file));
        pool.TakeNumber(static_cast<uint32_t>(number));
        return 1;
    });
}

} // namespace

} // namespace Datafile

using namespace Datafile;

DEFINE_NUMBER_POOL_COMMANDS(File, pool, IsOpen)

extern "C" {

void ReceiveCoreDataPtr(void*) {}

void Destructor() { table.Clear(); }  // each file flushes and closes as it goes

uint32_t OpenForReadFn(int32_t number, const char* name) { return Open<FileRead>(number, name); }
uint32_t OpenForUpdateFn(int32_t number, const char* name) { return Open<FileUpdate>(number, name); }
uint32_t OpenForWriteFn(int32_t number, const char* name) { return Open<FileWrite>(number, name); }
uint32_t OpenForAppendFn(int32_t number, const char* name) { return Open<FileAppend>(number, name); }
void OpenForRead(int32_t number, const char* name) { OpenForReadFn(number, name); }
void OpenForUpdate(int32_t number, const char* name) { OpenForUpdateFn(number, name); }
void OpenForWrite(int32_t number, const char* name) { OpenForWriteFn(number, name); }
void OpenForAppend(int32_t number, const char* name) { OpenForAppendFn(number, name); }

void Close(int32_t number) {
    Guarded([&] {
        Lookup(number);
        table.Remove(number);
        pool.ReleaseNumber(static_cast<uint32_t>(number));
    });
}

uint32_t FileExists(int32_t number) { return table.Contains(number) ? 1 : 0; }

uint32_t FileEnd(int32_t number) {
    return OnFile(number, 0u, [](FileRead& f) -> uint32_t { return f.holder().AtEnd() ? 1 : 0; });
}

uint32_t FileError(int32_t number) {
    return OnFile(number, 0u, [](FileRead& f) -> uint32_t {
        const bool error = std::ferror(f.holder().stream()) != 0;
        f.holder().ClearIndicators();
        return error ? 32 : 0;
    });
}

void SetPosition(int32_t number, int64_t position) {
    OnFile(number, 0, [&](FileRead& f) {
        // The C stream cannot go before the start; saying so beats a silent no-op.
        if (position < 0) throw Except::Exception(ReportError("Position %I64d is not valid for file number %d", position, number));
        std::fflush(f.holder().stream());
        f.holder().SetPosition(position);
        return 0;
    });
}

int64_t GetPosition(int32_t number) {
    return OnFile(number, int64_t(0), [](FileRead& f) { return f.holder().Position(); });
}

void SkipPosition(int32_t number, int64_t offset) {
    OnFile(number, 0, [&](FileRead& f) {
        int64_t position;
        if (__builtin_add_overflow(f.holder().Position(), offset, &position)) position = offset > 0 ? INT64_MAX : 0;
        if (position < 0) position = 0;
        std::fflush(f.holder().stream());
        f.holder().SetPosition(position);
        return 0;
    });
}

void SetFileSize(int32_t number, int64_t size) {
    OnFile(number, 0, [&](FileRead& f) {
        // A negative size would cut the file at whatever position the stream has. A file
        // opened to read refuses every size with its own message.
        if (size < 0 && f.CanWrite()) throw Except::Exception(ReportError("Size %I64d is not valid for file number %d", size, number));
        f.Resize(size);
        return 0;
    });
}

uint32_t FileMode(int32_t number) {
    return OnFile(number, 0u, [](FileRead& f) -> uint32_t { return (f.CanWrite() ? 1 : 0) | (f.AppendsOnly() ? 2 : 0); });
}

int64_t FileSize(int32_t number) {
    return OnFile(number, int64_t(0), [](FileRead& f) {
        if (f.holder().lastWasWrite()) std::fflush(f.holder().stream());
        return f.holder().FileSystemSize();
    });
}

void Flush(int32_t number) {
    OnFile(number, 0, [](FileRead& f) {
        f.holder().Flush();
        return 0;
    });
}

void FlushMode(int32_t number, uint32_t mode) {
    OnFile(number, 0, [&](FileRead& f) {
        if (mode) f.holder().Flush();
        f.holder().SetFlushEachWrite(mode != 0);
        return 0;
    });
}

} // extern "C"
