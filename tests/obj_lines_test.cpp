#include <gtest/gtest.h>

#include <string>

#include "test_support.h"
#include "uvtiles/obj_lines.h"

namespace quorvane {
namespace {

// What a splitter reports that hands over one coordinate line at a time; what one that hands
// over runs of plain lines reports must be the same, line for line.
std::string split(std::string_view input, std::size_t blockSize, std::size_t maxHeld = defaultMaxHeldVtBytes) {
    const std::string oneByOne = test::splitLinesInBlocks(input, blockSize, maxHeld).text;
    const std::string inRuns = test::splitLinesInBlocks(input, blockSize, maxHeld, test::PlainLines::InRuns).text;
    if (inRuns != oneByOne) return "in runs: " + inRuns + "\none by one: " + oneByOne;
    return oneByOne;
}

struct LineCase {
    const char* name;
    std::string input;
    std::string expected;
};

const std::string longComment = "# " + std::string(600, 'x') + "vt 0.5 0.5 " + std::string(600, 'y') + "\n";

const LineCase lineCases[] = {
    {"plain", "v 1 2 3\nvt 0.5 0.25\nf 1/1 2/2 3/3\n", "v 1 2 3\n[0.500000 0.250000 LF]f 1/1 2/2 3/3\n"},
    {"crlf", "vt 0.5 0.25\r\nf 1\r\n", "[0.500000 0.250000 CRLF]f 1\r\n"},
    {"no final line feed", "f 1\nvt 1.5 2", "f 1\n[1.500000 2.000000 LF]"},
    {"cr at the end without lf", "vt 1 2\r", "[1.000000 2.000000 CR]"},
    {"lone cr line ends", "vt 2.5 0.5\rvt 0.5 0.25\n# c\rvt 1 1\r\rvt 2 2", "[2.500000 0.500000 CR][0.500000 0.250000 LF]# c\r[1.000000 1.000000 CR]\r[2.000000 2.000000 LF]"},
    {"cr lf and lone cr mixed", "f 1\r\nvt 1 2\r\n\rvt 3 4\r\r\n", "f 1\r\n[1.000000 2.000000 CRLF]\r[3.000000 4.000000 CR]\r\n"},
    {"indented coordinates", " vt 1 1\n\t vt 2 2\r\n  v 1 2 3\n \n\tvt\n", "[1.000000 1.000000 LF][2.000000 2.000000 CRLF]  v 1 2 3\n \n\tvt\n"},
    {"byte-order mark", "\xEF\xBB\xBFvt 1 2\nvt 3 4\n", "\xEF\xBB\xBF[1.000000 2.000000 LF][3.000000 4.000000 LF]"},
    {"byte-order mark and blanks", "\xEF\xBB\xBF  vt 1 2", "\xEF\xBB\xBF[1.000000 2.000000 LF]"},
    {"a mark later is no line start", "f 1\n\xEF\xBB\xBFvt 1 2\n", "f 1\n\xEF\xBB\xBFvt 1 2\n"},
    {"lone v at the end", "f 1\nv", "f 1\nv"},
    {"not texture coordinates", "vn 0 0 1\n v t 1 1\nv\n\nvtx 1 1\n#vt 1 1\n",
     "vn 0 0 1\n v t 1 1\nv\n\nvtx 1 1\n#vt 1 1\n"},
    {"vt without a number is kept", "vt\nvt abc\r\nvt", "vt\nvt abc\r\nvt"},
    {"one number", "vt 0.5\n", "[0.500000 0.000000 LF]"},
    {"nul bytes", std::string("g a\0b\nvt 0.5\0 0.7\n", 18), std::string("g a\0b\n[0.500000 0.000000 LF]", 28)},
    {"long line with vt inside", longComment + "vt 0.5 0.5\n", longComment + "[0.500000 0.500000 LF]"},
    {"vt inside a line", "avt 1 1\nf vt 1\n\tx vt 1 1\nvvt 1 1\n v vt 1\n", "avt 1 1\nf vt 1\n\tx vt 1 1\nvvt 1 1\n v vt 1\n"},
    {"v and t on two lines", "v\nt 1 1\nv", "v\nt 1 1\nv"},
    {"plain runs broken by tile, line end and form",
     "vt 0.5 0.5\nvt 0.25 0.75\nvt 1.5 0.5\nvt 1.5 0.5\r\nvt -0 0.1\nvt -1 0\nvt 0 -2\nvt 0.5 16\nvt 0.5 0.5 0\nvt 0.5 0.5\n",
     "[0.500000 0.500000 LF][0.250000 0.750000 LF][1.500000 0.500000 LF][1.500000 0.500000 CRLF]"
     "[-0.000000 0.100000 LF][-1.000000 0.000000 LF][0.000000 -2.000000 LF][0.500000 16.000000 LF]"
     "[0.500000 0.500000 LF][0.500000 0.500000 LF]"},
    {"plain lines printed and not, indented", "vt 0.500000 0.500000\n  vt 0.5 0.5\nvt 0.500000 0.500000\rvt 1 1\r",
     "[0.500000 0.500000 LF][0.500000 0.500000 LF][0.500000 0.500000 CR][1.000000 1.000000 CR]"},
    {"coordinates one after another", "vt 1 2\nvt 3 4\r\nvt\nvt 5 6", "[1.000000 2.000000 LF][3.000000 4.000000 CRLF]vt\n[5.000000 6.000000 LF]"},
    {"empty", "", ""},
};

TEST(ObjLineSplitter, SplitsLinesAsTheRulesSay) {
    for (const LineCase& c : lineCases) {
        EXPECT_EQ(split(c.input, c.input.size() + 1), c.expected) << c.name;
    }
}

// Block boundaries can fall anywhere: between "v" and "t", between "\r" and "\n", inside a number.
TEST(ObjLineSplitter, GivesTheSameResultForEveryBlockSize) {
    for (const LineCase& c : lineCases) {
        for (std::size_t blockSize = 1; blockSize <= c.input.size(); ++blockSize) {
            ASSERT_EQ(split(c.input, blockSize), c.expected) << c.name << ", blocks of " << blockSize;
        }
    }
}

// A "vt" line longer than what is held is read from its held part; if that holds no number,
// the line is passed on byte for byte.
TEST(ObjLineSplitter, BoundsWhatItHoldsOfLongVtLines) {
    const std::string longCoordinate = "vt 0.25 0.75 " + std::string(100, '#') + "\r\nf 1\n";
    const std::string longTextLine = "vt " + std::string(100, 'a') + " vt 1 1\r\n";
    const std::string longText = longTextLine + "vt 2 2\n";
    const std::string spaced = "vt 0.25" + std::string(40, ' ') + "0.75\n";
    // What follows the held part of a line is inside that line, even where a block begins.
    const std::string vtAfterHeldPart = "vt " + std::string(12, 'a') + "vt 1 1\nvt 2 2\n";
    for (std::size_t blockSize = 1; blockSize <= 120; ++blockSize) {
        SCOPED_TRACE(blockSize);
        EXPECT_EQ(split(longCoordinate, blockSize, 16), "[0.250000 0.750000 CRLF]f 1\n");
        EXPECT_EQ(split(longText, blockSize, 16), longTextLine + "[2.000000 2.000000 LF]");
        // The second number starts beyond the 16 bytes held: it is not read.
        EXPECT_EQ(split(spaced, blockSize, 16), "[0.250000 0.000000 LF]");
        EXPECT_EQ(split(spaced, blockSize), "[0.250000 0.750000 LF]");
        EXPECT_EQ(split(vtAfterHeldPart, blockSize, 16), "vt " + std::string(12, 'a') + "vt 1 1\n[2.000000 2.000000 LF]");
        // A plain line longer than what is held is read from its held part too.
        EXPECT_EQ(split("vt 0.500000 0.256789\nvt 1 1\n", blockSize, 16), "[0.500000 0.250000 LF][1.000000 1.000000 LF]");
    }
}

// A run of plain lines is handed over in bounded pieces, however long it is in the text.
TEST(ObjLineSplitter, HandsOverLongRunsOfPlainLinesInPieces) {
    std::string input;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        input += i % 7000 == 6999 ? "vt 0.5 0.5\r\n" : i % 2 == 0 ? "vt 0.5 0.5\n" : "vt 0.500000 0.500000\n";
        expected += i % 7000 == 6999 ? "[0.500000 0.500000 CRLF]" : "[0.500000 0.500000 LF]";
    }
    for (const std::size_t blockSize : {std::size_t{4096}, std::size_t{100000}, input.size()}) {
        EXPECT_EQ(split(input, blockSize), expected) << "blocks of " << blockSize;
    }
}

}  // namespace
}  // namespace quorvane
