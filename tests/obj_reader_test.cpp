// The one OBJ reader: where lines end, which are texture coordinates, what kind every other line
// is and its number, for every block size the text may arrive in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "obj/obj_reader.h"
#include "test_support.h"

namespace quorvane {
namespace {

std::string read(std::string_view input, std::size_t blockSize, std::size_t maxHeld = defaultMaxHeld) {
    return test::readCoordinatesInBlocks(input, blockSize, maxHeld).text;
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
    {"no final line feed", "f 1\nvt 1.5 2", "f 1\n[1.500000 2.000000 END]"},
    {"cr at the end without lf", "vt 1 2\r", "[1.000000 2.000000 CR]"},
    {"lone cr line ends", "vt 2.5 0.5\rvt 0.5 0.25\n# c\rvt 1 1\r\rvt 2 2",
     "[2.500000 0.500000 CR][0.500000 0.250000 LF]# c\r[1.000000 1.000000 CR]\r[2.000000 2.000000 END]"},
    {"cr lf and lone cr mixed", "f 1\r\nvt 1 2\r\n\rvt 3 4\r\r\n", "f 1\r\n[1.000000 2.000000 CRLF]\r[3.000000 4.000000 CR]\r\n"},
    {"indented coordinates", " vt 1 1\n\t vt 2 2\r\n  v 1 2 3\n \n\tvt\n",
     "[1.000000 1.000000 LF][2.000000 2.000000 CRLF]  v 1 2 3\n \n\tvt\n"},
    {"byte-order mark", "\xEF\xBB\xBFvt 1 2\nvt 3 4\n", "\xEF\xBB\xBF[1.000000 2.000000 LF][3.000000 4.000000 LF]"},
    {"byte-order mark and blanks", "\xEF\xBB\xBF  vt 1 2", "\xEF\xBB\xBF[1.000000 2.000000 END]"},
    {"a mark later is no line start", "f 1\n\xEF\xBB\xBFvt 1 2\n", "f 1\n\xEF\xBB\xBFvt 1 2\n"},
    {"part of a mark begins the first line", "\xEF\xBBvt 1 2\n\xEFvt 3 4\n", "\xEF\xBBvt 1 2\n\xEFvt 3 4\n"},
    {"a text shorter than a mark", "\xEF\xBB", "\xEF\xBB"},
    {"lone v at the end", "f 1\nv", "f 1\nv"},
    {"not texture coordinates", "vn 0 0 1\n v t 1 1\nv\n\nvtx 1 1\n#vt 1 1\n", "vn 0 0 1\n v t 1 1\nv\n\nvtx 1 1\n#vt 1 1\n"},
    {"vt without a number is kept", "vt\nvt abc\r\nvt", "vt\nvt abc\r\nvt"},
    {"one number", "vt 0.5\n", "[0.500000 0.000000 LF]"},
    {"nul bytes", std::string("g a\0b\nvt 0.5\0 0.7\n", 18), std::string("g a\0b\n[0.500000 0.000000 LF]", 28)},
    {"long line with vt inside", longComment + "vt 0.5 0.5\n", longComment + "[0.500000 0.500000 LF]"},
    {"vt inside a line", "avt 1 1\nf vt 1\n\tx vt 1 1\nvvt 1 1\n v vt 1\n", "avt 1 1\nf vt 1\n\tx vt 1 1\nvvt 1 1\n v vt 1\n"},
    {"v and t on two lines", "v\nt 1 1\nv", "v\nt 1 1\nv"},
    {"coordinates one after another", "vt 1 2\nvt 3 4\r\nvt\nvt 5 6", "[1.000000 2.000000 LF][3.000000 4.000000 CRLF]vt\n[5.000000 6.000000 END]"},
    {"empty", "", ""},
};

TEST(ObjReader, HandsOverCoordinateLinesAsTheRulesSay) {
    for (const LineCase& c : lineCases) EXPECT_EQ(read(c.input, c.input.size() + 1), c.expected) << c.name;
}

// Block boundaries can fall anywhere: between "v" and "t", between "\r" and "\n", inside a
// number, inside a byte-order mark.
TEST(ObjReader, GivesTheSameForEveryBlockSize) {
    for (const LineCase& c : lineCases) {
        for (std::size_t blockSize = 1; blockSize <= c.input.size(); ++blockSize) {
            ASSERT_EQ(read(c.input, blockSize), c.expected) << c.name << ", blocks of " << blockSize;
        }
    }
}

// A "vt" line longer than what is held is read from its held part; if that holds no number, the
// line is handed over byte for byte. An indentation longer than what is held stays.
TEST(ObjReader, BoundsWhatItHoldsOfLongLines) {
    const std::string longCoordinate = "vt 0.25 0.75 " + std::string(100, '#') + "\r\nf 1\n";
    const std::string longTextLine = "vt " + std::string(100, 'a') + " vt 1 1\r\n";
    const std::string longText = longTextLine + "vt 2 2\n";
    const std::string spaced = "vt 0.25" + std::string(40, ' ') + "0.75\n";
    // What follows the held part of a line is inside that line, even where a block begins.
    const std::string vtAfterHeldPart = "vt " + std::string(12, 'a') + "vt 1 1\nvt 2 2\n";
    const std::string indent(17, ' ');
    for (std::size_t blockSize = 1; blockSize <= 120; ++blockSize) {
        SCOPED_TRACE(blockSize);
        EXPECT_EQ(read(longCoordinate, blockSize, 16), "[0.250000 0.750000 CRLF]f 1\n");
        EXPECT_EQ(read(longText, blockSize, 16), longTextLine + "[2.000000 2.000000 LF]");
        // The second number starts beyond the 16 bytes held: it is not read.
        EXPECT_EQ(read(spaced, blockSize, 16), "[0.250000 0.000000 LF]");
        EXPECT_EQ(read(spaced, blockSize), "[0.250000 0.750000 LF]");
        EXPECT_EQ(read(vtAfterHeldPart, blockSize, 16), "vt " + std::string(12, 'a') + "vt 1 1\n[2.000000 2.000000 LF]");
        // A line of exactly what is held is long: read from its held part all the same.
        EXPECT_EQ(read("vt 0.500000 0.25\nvt 1 1\n", blockSize, 16), "[0.500000 0.250000 LF][1.000000 1.000000 LF]");
        EXPECT_EQ(read(indent + "vt 1 1\n" + indent.substr(1) + "vt 2 2\n", blockSize, 16),
                  indent + "[1.000000 1.000000 LF][2.000000 2.000000 LF]");
    }
}

// Windows text: every line feed with a carriage return before it, once.
TEST(ObjReader, AddsACarriageReturnToEveryLineFeedWhenAsked) {
    const std::string input = "v 1\nvt 0.5 0.5\r\n# a\rb\r\r\n\nvt 1 1\nvt\nlast";
    const std::string expected = "v 1\r\n[0.500000 0.500000 CRLF]# a\rb\r\r\n\r\n[1.000000 1.000000 CRLF]vt\r\nlast";
    for (std::size_t blockSize = 1; blockSize <= input.size(); ++blockSize) {
        ASSERT_EQ(test::readCoordinatesInBlocks(input, blockSize, defaultMaxHeld, true).text, expected)
            << "blocks of " << blockSize;
    }
}

// Every kind of line, as a reader of every kind hands it over: its number, kind, indentation,
// text and end, and the rest as text; both together are the whole input.
struct Taken {
    std::string text;       // what came as text, and each line as "<number kind indent|text|end>"
    std::string reassembled;
};

struct EveryKind {
    Taken& taken;
    void text(std::string_view bytes) {
        taken.text += bytes;
        taken.reassembled += bytes;
    }
    void line(const ObjLine& line) {
        static const char* const kinds[] = {"v", "vt", "vn", "f", "l", "p", "o", "g", "usemtl", "other"};
        if (line.first) {
            taken.text += "<" + std::to_string(line.number) + " " + kinds[static_cast<int>(line.kind)] + " ";
            taken.text += std::string(line.indent) + "|";
        }
        taken.text += line.text;
        taken.reassembled += std::string(line.first ? line.indent : "") + std::string(line.text);
        if (!line.last) return;
        const char* end = line.end == LineEnd::CrLf ? "CRLF" : line.end == LineEnd::Cr ? "CR" : line.end == LineEnd::Lf ? "LF" : "END";
        taken.text += std::string("|") + end + ">";
        taken.reassembled += lineEndText(line.end);
    }
};

// Takes the lines whose text starts "vt 1" as the bytes they are, when offered.
struct EveryKindPassingSome : EveryKind {
    bool passesAsText(const ObjLine& line) { return line.text.starts_with("vt 1"); }
};

template <class Consumer = EveryKind>
Taken readEveryKind(std::string_view input, std::size_t blockSize, std::size_t maxHeld = defaultMaxHeld,
                    bool crlf = false, LineKinds wanted = everyKind) {
    Taken taken;
    Consumer consumer{{taken}};
    ObjReader reader(consumer, wanted, crlf, true, maxHeld);
    for (std::size_t at = 0; at < input.size(); at += blockSize) {
        const std::size_t size = std::min(blockSize, input.size() - at);
        const auto block = std::make_unique<char[]>(size);
        std::copy_n(input.data() + at, size, block.get());
        reader.feed(block.get(), block.get() + size);
    }
    reader.finish();
    return taken;
}

TEST(ObjReader, TellsEachLinesKindByItsFirstWordAndNumbersItsLines) {
    const LineCase cases[] = {
        {"every kind", "v 1 2 3\nvt 0 0\nvn 0 0 1\nf 1/1 2/1\nl 1 2\np 1\no a\ng b\n# c\nusemtl m\n",
         "<1 v |v 1 2 3|LF><2 vt |vt 0 0|LF><3 vn |vn 0 0 1|LF><4 f |f 1/1 2/1|LF><5 l |l 1 2|LF><6 p |p 1|LF>"
         "<7 o |o a|LF><8 g |g b|LF># c\nusemtl m\n"},
        {"a word ends at a blank or the line's end", "f\nv\tx\r\nvn\rg\n",
         "<1 f |f|LF><2 v |v\tx|CRLF><3 vn |vn|CR><4 g |g|LF>"},
        {"longer words are other lines", "fo 1\nvnn 1\nvx 1\nvtx 1\n", "fo 1\nvnn 1\nvx 1\n<4 vt |vtx 1|LF>"},
        {"indentation is the line's", " \t f 1\n\tvn 1\n", "<1 f  \t |f 1|LF><2 vn \t|vn 1|LF>"},
        {"a word the text ends with is no keyword", "f 1\nf", "<1 f |f 1|LF>f"},
        {"lines counted as OBJ readers count them", "# a\r\n\r\rf 1\n\n  \nf 2", "# a\r\n\r\r<4 f |f 1|LF>\n  \n<7 f |f 2|END>"},
        {"a mark before the first word", "\xEF\xBB\xBF  f 1\n", "\xEF\xBB\xBF<1 f   |f 1|LF>"},
        {"part of a mark is part of the word", "\xEF\xBB f 1\n", "\xEF\xBB f 1\n"},
    };
    for (const LineCase& c : cases) {
        for (std::size_t blockSize = 1; blockSize <= c.input.size() + 1; ++blockSize) {
            const Taken taken = readEveryKind(c.input, blockSize);
            ASSERT_EQ(taken.text, c.expected) << c.name << ", blocks of " << blockSize;
            ASSERT_EQ(taken.reassembled, c.input) << c.name << ", blocks of " << blockSize;
        }
    }
}

// A material line is a line of its own only for a reader that asks for it by name; to every
// other it is text, as before there was such a kind.
TEST(ObjReader, TellsMaterialLinesOnlyWhenAskedFor) {
    const LineCase cases[] = {
        {"material lines", "usemtl m\n  usemtl\tcloth x\r\nf 1\n",
         "<1 usemtl |usemtl m|LF><2 usemtl   |usemtl\tcloth x|CRLF><3 f |f 1|LF>"},
        {"other words", "usemtlx 1\nuse 1\nusemt\nu\nusemtl", "usemtlx 1\nuse 1\nusemt\nu\nusemtl"},
        {"a material line at the text's end", "usemtl a", "<1 usemtl |usemtl a|END>"},
    };
    for (const LineCase& c : cases) {
        for (std::size_t blockSize = 1; blockSize <= c.input.size() + 1; ++blockSize) {
            const Taken taken = readEveryKind(c.input, blockSize, defaultMaxHeld, false, everyKindAndMaterial);
            ASSERT_EQ(taken.text, c.expected) << c.name << ", blocks of " << blockSize;
            ASSERT_EQ(taken.reassembled, c.input) << c.name << ", blocks of " << blockSize;
        }
    }
}

std::vector<std::string> linesNotStarting(const std::string& taken, const std::string& start) {
    std::vector<std::string> lines;
    for (std::size_t open = taken.find('<'); open != std::string::npos; open = taken.find('<', open + 1)) {
        const std::string line = taken.substr(open, taken.find('>', open) + 1 - open);
        if (line.find("|" + start) == std::string::npos) lines.push_back(line);
    }
    return lines;
}

// A consumer may take a whole line in the block as the bytes it is: they come in the text where
// they stand, converted as text is, and the lines after it keep their numbers. A line that runs
// past its block is not offered, and comes as a line.
TEST(ObjReader, PassesTheLinesItsConsumerTakesAsTheyAreWithTheText) {
    const std::string input = "vt 1 1\nvt 2 2\r\n  vt 1 3\nf 1\nvt 1 4\rvt 1 5\nvt 2 6";
    EXPECT_EQ(readEveryKind<EveryKindPassingSome>(input, input.size()).text,
              "vt 1 1\n<2 vt |vt 2 2|CRLF>  vt 1 3\n<4 f |f 1|LF>vt 1 4\rvt 1 5\n<7 vt |vt 2 6|END>");
    EXPECT_EQ(readEveryKind<EveryKindPassingSome>(input, input.size(), defaultMaxHeld, true).text,
              "vt 1 1\r\n<2 vt |vt 2 2|CRLF>  vt 1 3\r\n<4 f |f 1|CRLF>vt 1 4\rvt 1 5\r\n<7 vt |vt 2 6|END>");
    for (std::size_t blockSize = 1; blockSize <= input.size(); ++blockSize) {
        const Taken passing = readEveryKind<EveryKindPassingSome>(input, blockSize);
        ASSERT_EQ(passing.reassembled, input) << "blocks of " << blockSize;
        ASSERT_EQ(linesNotStarting(passing.text, "vt 1"), linesNotStarting(readEveryKind(input, blockSize).text, "vt 1"))
            << "blocks of " << blockSize;
    }
}

// A line longer than what is held comes in pieces: the first exactly what is held, the rest as
// the blocks bring it; together they are the line.
TEST(ObjReader, HandsOverLongLinesInPiecesThatMakeTheLine) {
    const std::string input = "f" + std::string(50, ' ') + "1 2 3\r\n" + std::string(40, ' ') + "v 1\ng x\n";
    for (std::size_t blockSize = 1; blockSize <= input.size(); ++blockSize) {
        const Taken taken = readEveryKind(input, blockSize, 16);
        ASSERT_EQ(taken.reassembled, input) << "blocks of " << blockSize;
        ASSERT_EQ(taken.text, "<1 f |f" + std::string(50, ' ') + "1 2 3|CRLF>" + std::string(40, ' ') + "<2 v |v 1|LF><3 g |g x|LF>")
            << "blocks of " << blockSize;
    }
}

}  // namespace
}  // namespace quorvane
