// The string modes natively: every mode's bytes, and reading them back.
#include <gtest/gtest.h>

#include <string>

#include "memory_stream.h"
#include "string_modes.h"

namespace {

using Datafile::ReaderFor;
using Datafile::WriterFor;

TEST(StringModes, RoundTripOfAwkwardTexts) {
    const std::string texts[] = {"", "a", "line", std::string(255, 'x'), std::string(256, 'y'),
                                 std::string(5000, 'z'), std::string(70000, 'w')};
    for (uint32_t mode = 0; mode < Datafile::StringModeCount; ++mode) {
        if (mode == 7) continue;  // no delimiter: texts run together
        for (const std::string& text : texts) {
            MemoryStream s;
            WriterFor(mode)(s, text);
            WriterFor(mode)(s, "next");
            const std::string expected = mode == 4 ? text.substr(0, 255) : mode == 5 ? text.substr(0, 65535) : text;
            EXPECT_EQ(Read(mode, s), expected) << "mode " << mode << ", " << text.size() << " bytes";
            EXPECT_EQ(Read(mode, s), "next") << "mode " << mode;
            EXPECT_EQ(Read(mode, s), "") << "mode " << mode;
            EXPECT_TRUE(s.AtEnd());
        }
    }
    EXPECT_EQ(ReaderFor(8), nullptr);
    EXPECT_EQ(WriterFor(8), nullptr);
}

TEST(StringModes, EndOfFileIsLeftForTheReadThatFindsNothing) {
    MemoryStream s({'a', 'b'});
    EXPECT_EQ(Read(1, s), "ab");
    EXPECT_FALSE(s.AtEnd());
    EXPECT_EQ(Read(1, s), "");
    EXPECT_TRUE(s.AtEnd());
}

TEST(StringModes, LongLinesComeInPieces) {
    // A zero byte ends the text of its piece; the next piece of the line still counts.
    std::vector<uint8_t> line(Datafile::PieceSize + 10, 'p');
    line[5] = 0;
    line.push_back('\n');
    MemoryStream s(line);
    EXPECT_EQ(Read(0, s), std::string(5, 'p') + std::string(10, 'p'));
}

} // namespace
