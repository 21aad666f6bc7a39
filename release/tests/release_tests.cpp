/*
 * Runs the GoogleTest suite after filling the shared folder settings from --source=, --root= and
 * --help-folder= arguments; InitGoogleTest runs first and strips its own flags from argv.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "release_tests.h"

namespace ReleaseTests {
std::string source, root, helpFolder;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        for (auto [option, value] : {std::pair{"--source=", &ReleaseTests::source}, {"--root=", &ReleaseTests::root},
                                     {"--help-folder=", &ReleaseTests::helpFolder}})
            if (std::strncmp(argv[i], option, std::strlen(option)) == 0) *value = argv[i] + std::strlen(option);
    }
    return RUN_ALL_TESTS();
}
