// The storage kinds of a bank. Each object fills one record and is owned by it alone;
// "DELETE BANK" destroys it through the virtual destructor, which frees exactly what the
// kind owns and empties the record.
#pragma once
#include <cstdint>

#include "bank_table.h"

namespace Banks {

class Noncopyable {
protected:
    Noncopyable() = default;
    ~Noncopyable() = default;

public:
    Noncopyable(const Noncopyable&) = delete;
    Noncopyable& operator=(const Noncopyable&) = delete;
};

// Implemented by banks that view a host memblock.
class IMemblock : Noncopyable {
public:
    virtual int32_t GetMemblock() const = 0;

protected:
    ~IMemblock() = default;
};

// Implemented by banks on named shared memory or on a mapped file.
class IShared : Noncopyable {
public:
    // A new host string holding the name.
    virtual char* GetSharedName() const = 0;

protected:
    ~IShared() = default;
};

class Memory : Noncopyable {
public:
    Memory(BankRecord& record, uint32_t number) : record(&record), number(number) {}
    // Ends the bank; touches nothing else of the record.
    virtual ~Memory() { record->data = nullptr; }

    BankRecord* record;
    uint32_t number;

protected:
    void Fill(void* data, uint32_t size);
};

// Bytes on the plug-in's heap, zeroed or not.
class MemoryHandler : public Memory {
public:
    MemoryHandler(BankRecord& record, uint32_t number, uint32_t size, bool zeroed);
    ~MemoryHandler() override;
};

// Any address the BASIC program gives; the bytes are the program's.
class MemoryPtrHandler : public Memory {
public:
    MemoryPtrHandler(BankRecord& record, uint32_t number, void* data, uint32_t size);
};

// A host memblock viewed in place; the memblock is the host's.
class MemblockHandler : public Memory, public IMemblock {
public:
    MemblockHandler(BankRecord& record, uint32_t number, int32_t memblock);
    int32_t GetMemblock() const override { return memblock; }

    int32_t memblock;
};

// Named memory in the system's paging file, shared with every process that maps the name.
class SharedMemHandler : public Memory, public IShared {
public:
    SharedMemHandler(BankRecord& record, uint32_t number, const char* sharedName, uint32_t size);
    ~SharedMemHandler() override;
    char* GetSharedName() const override;

    char* name = nullptr;     // host string
    void* mapping = nullptr;  // handle
};

// A file mapped into memory; writes to the bank reach the file.
class SharedFileHandler : public Memory, public IShared {
public:
    enum class Access {
        Share,   // read and write, created when missing, grown to the minimum size
        Load,    // read only, an existing file
        Create,  // read and write, a new file only, sized to the minimum
    };
    SharedFileHandler(BankRecord& record, uint32_t number, const char* fileName, uint32_t minimumSize, Access access);
    ~SharedFileHandler() override;
    char* GetSharedName() const override;

    void* file = nullptr;     // handle
    void* mapping = nullptr;  // handle
    char* name = nullptr;     // host string
};

} // namespace Banks
