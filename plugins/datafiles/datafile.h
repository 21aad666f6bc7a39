// An open datafile: a C stream with the rules that make reads and writes on one stream
// legal, its string mode, and the four classes that open it in the four modes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "string_modes.h"

namespace Datafile {

// Owns one open C stream (null when the open failed).
class FileHolder final : public Stream {
public:
    FileHolder(const char* name, const char* mode);
    ~FileHolder() override;
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    FILE* stream() const { return stream_; }
    // Switching between reading and writing goes through a flush.
    size_t ReadBytes(void* buffer, size_t count);
    void WriteBytes(const void* buffer, size_t count);
    void SwitchToReading();
    void SwitchToWriting();
    void FlushIfEachWrite();
    // Writes out what is buffered for writing. While the stream is being read there is
    // nothing to write, and this C runtime's flush would drop the read-ahead and so move
    // the position past bytes not yet read.
    void Flush();
    bool SelectStringMode(uint32_t mode);
    uint32_t stringMode() const { return stringMode_; }
    // The string read stays in a buffer of the holder's or the stream's until the next
    // read or positioning.
    std::string_view ReadStringInMode();
    void WriteStringInMode(std::string_view text);
    bool lastWasWrite() const { return lastWasWrite_; }
    bool flushEachWrite() const { return flushEachWrite_; }
    void SetFlushEachWrite(bool on) { flushEachWrite_ = on; }
    void SetSize(int64_t size);

    int64_t Position();
    void SetPosition(int64_t position);
    // The size of the file behind the stream; -1 when it cannot be had.
    int64_t FileSystemSize();

    // Stream, for the string readers and writers (no direction switch of their own).
    size_t Read(void* into, size_t n) override;
    size_t ReadUntil(char* into, size_t max, char delimiter) override;
    void Write(const void* from, size_t n) override;
    bool AtEnd() override;
    void ClearIndicators() override;

private:
    bool LineInBuffer(std::string_view& line);

    FILE* stream_;
    bool lastWasWrite_ = false;
    bool flushEachWrite_ = false;
    StringReader stringReader_;
    StringWriter stringWriter_;
    uint32_t stringMode_ = 1;
    Delimiting delimiting_ = DelimitingFor(1);
    std::string text_;  // reused, so reading a line allocates nothing of its own
};

// A datafile opened to read; the writable classes derive from it.
class FileRead {
public:
    FileRead(const char* name, const char* mode = "rb") : holder_(name, mode) {}
    virtual ~FileRead() = default;  // the table destroys files through this class
    FileRead(const FileRead&) = delete;
    FileRead& operator=(const FileRead&) = delete;

    FileHolder& holder() { return holder_; }
    bool opened() const { return holder_.stream() != nullptr; }

    virtual uint32_t GetBoolean();
    virtual uint32_t GetByte();
    virtual uint32_t GetWord();
    virtual uint32_t GetDword();
    uint32_t GetInteger() { return GetDword(); }
    virtual int64_t GetDoubleInteger();
    // The float's bits: passing a float through the floating-point unit would quiet a
    // signalling NaN and so change the bits read.
    virtual uint32_t GetFloat();
    virtual double GetDoubleFloat();
    virtual std::string_view GetString();
    virtual size_t GetRaw(void* buffer, size_t count);
    virtual void PutBoolean(uint32_t value);
    virtual void PutByte(uint32_t value);
    virtual void PutWord(uint32_t value);
    virtual void PutDword(uint32_t value);
    void PutInteger(uint32_t value) { PutDword(value); }
    void PutFloat(uint32_t bits) { PutDword(bits); }
    virtual void PutDoubleInteger(int64_t value);
    virtual void PutDoubleFloat(double value);
    virtual void PutString(std::string_view text);
    virtual void PutRaw(const void* buffer, size_t count);
    virtual void Resize(int64_t size);
    virtual bool CanWrite() const { return false; }
    virtual bool AppendsOnly() const { return false; }

protected:
    // The writable classes: writes and resizing go to the stream.
    void Write(const void* buffer, size_t count) { holder_.WriteBytes(buffer, count); }

private:
    template <class T> T GetValue();
    FileHolder holder_;
};

class FileUpdate : public FileRead {
public:
    explicit FileUpdate(const char* name, const char* mode = "rb+") : FileRead(name, mode) {}
    void PutBoolean(uint32_t value) override;
    void PutByte(uint32_t value) override;
    void PutWord(uint32_t value) override;
    void PutDword(uint32_t value) override;
    void PutDoubleInteger(int64_t value) override;
    void PutDoubleFloat(double value) override;
    void PutString(std::string_view text) override;
    void PutRaw(const void* buffer, size_t count) override;
    void Resize(int64_t size) override;
    bool CanWrite() const override { return true; }
};

class FileWrite : public FileUpdate {
public:
    explicit FileWrite(const char* name) : FileUpdate(name, "wb+") {}
};

class FileAppend : public FileUpdate {
public:
    explicit FileAppend(const char* name) : FileUpdate(name, "ab+") {}
    bool AppendsOnly() const override { return true; }
};

} // namespace Datafile
