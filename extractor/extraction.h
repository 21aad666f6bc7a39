// Writing the entries of an open archive to numbered files: the routine behind
// "&Extrahieren", free of any window so the benchmark can run it too.
#pragma once
#include <windows.h>

#include <stdint.h>

namespace Extraction {

enum class Outcome {
    Complete,       // every entry written (entries whose file could not be created skipped)
    ShortTable,     // the archive ends inside its size table: nothing written
    ShortArchive,   // entry `entry` holds fewer bytes than its size: written as far as it
                    // goes, the entries after it not at all
    WriteFailed,    // writing entry `entry` failed: stopped there
    FolderTooLong,  // the output names would not fit: nothing written
};

struct Result {
    Outcome outcome;
    unsigned entry;         // 1-based entry where the run stopped
    uint32_t bytesWritten;  // of that entry
    uint32_t size;          // that entry's size from the table
    unsigned skipped;       // entries whose output file could not be created
};

// Writes entries 1 ... count of `archive` (read from byte 8 on, whatever its position) to
// folder + "DATA" + k + ".DAT", replacing files of those names. `digits` receives the
// three digits of each entry number as it is written.
Result ExtractEntries(HANDLE archive, unsigned count, const char* folder, char digits[3]);

} // namespace Extraction
