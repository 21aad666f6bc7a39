// Where the release tests find what they check, from the command line.
#pragma once
#include <string>

namespace ReleaseTests {
extern std::string source;      // --source=: the project's source folder
extern std::string root;        // --root=: the archive unpacked, laid out as the runtime's folders
extern std::string helpFolder;  // --help-folder=: the reference's folder under Help
} // namespace ReleaseTests
