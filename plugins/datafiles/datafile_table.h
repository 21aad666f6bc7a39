// The open datafiles by number, shared by the commands of this plug-in.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "datafile.h"
#include "errors.h"
#include "number_pool.h"

namespace Datafile {

constexpr uint32_t HighestNumber = 1024;

// The open files by number; legal numbers are few, so a slot each is the fastest map.
class DatafileTable {
public:
    FileRead* Find(int32_t number) const {
        return static_cast<uint32_t>(number) <= HighestNumber ? files_[static_cast<uint32_t>(number)].get() : nullptr;
    }
    bool Contains(int32_t number) const { return Find(number) != nullptr; }
    void Enter(int32_t number, std::unique_ptr<FileRead> file) { files_[static_cast<uint32_t>(number)] = std::move(file); }
    void Remove(int32_t number) { files_[static_cast<uint32_t>(number)].reset(); }
    void Clear() {
        for (auto& file : files_) file.reset();
    }

private:
    std::array<std::unique_ptr<FileRead>, HighestNumber + 1> files_;
};

extern DatafileTable table;
extern NumberPool pool;

// The open datafile with that number; reports "File number %d is not open" and throws
// Except::Exception when there is none (for use inside a guarded command body).
FileRead& Lookup(int32_t number);

// A command's guarded body on an open datafile: its result, or failValue.
template <class R, class F> R OnFile(int32_t number, R failValue, F&& body) {
    return Guarded(failValue, [&]() -> R { return body(Lookup(number)); });
}
template <class F> void WithFile(int32_t number, F&& body) {
    Guarded([&] { body(Lookup(number)); });
}

} // namespace Datafile
