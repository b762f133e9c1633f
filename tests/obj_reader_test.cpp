// The one OBJ reader: where lines end, which are texture coordinates, what kind every other line
// is and its number, for every block size the text may arrive in.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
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
    test::feedInBlocks(reader, input, blockSize);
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

// ---- counted runs ------------------------------------------------------------------------------

// A line of a text as a simple model splits it: its bytes with their end, and its kind by its
// first word (the few rules the fixtures below need: "v", "vt", "vn", "f" and other words). A
// byte-order mark that opens the text is a line of its own, of no kind.
struct ModelLine {
    std::string bytes;
    std::string kind;
};

std::vector<ModelLine> modelLines(std::string_view text) {
    std::vector<ModelLine> lines;
    std::size_t at = 0;
    if (text.starts_with("\xEF\xBB\xBF")) {
        lines.push_back({"\xEF\xBB\xBF", "mark"});
        at = 3;
    }
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        end = end == std::string_view::npos ? text.size() : end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        const std::string bytes(text.substr(at, end - at));
        const std::size_t wordStart = bytes.find_first_not_of(" \t");
        const std::size_t wordEnd = bytes.find_first_of(" \t\r\n", wordStart);
        const std::string word = wordStart == std::string::npos ? "" : bytes.substr(wordStart, wordEnd - wordStart);
        const bool lastWordOfText = wordEnd == std::string::npos;
        const std::string kind = lastWordOfText ? "other" : word.starts_with("vt") ? "vt" : word == "v" || word == "vn" || word == "f" ? word : "other";
        lines.push_back({bytes, kind});
        at = end;
    }
    return lines;
}

// A line's text as the model sees it: from its first word to its line end.
std::string textOf(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const std::size_t end = line.find_first_of("\r\n", first);
    return line.substr(first, end == std::string::npos ? std::string::npos : end - first);
}

const char* const kindNames[] = {"v", "vt", "vn", "f", "l", "p", "o", "g", "usemtl", "other"};

// What a reader that counts some kinds hands over, in order.
struct Handed {
    enum class As { Text, Line, Counted };
    As as;
    std::string kind;
    std::string bytes;        // with a line's indentation and end
    std::uint64_t lines = 0;  // of a counted run
    std::uint64_t number = 0; // of a line
    std::vector<std::string> texts;  // each line's text, from its first word to its line end
    int pieces = 1;                  // of a line
};

struct CountingConsumer {
    std::vector<Handed>& handed;
    void text(std::string_view bytes) { handed.push_back({Handed::As::Text, "", std::string(bytes), 0, 0, {}, 1}); }
    void line(const ObjLine& line) {
        const std::string end(line.last ? lineEndText(line.end) : "");
        if (!line.first) {  // a later piece of a long line
            handed.back().bytes += std::string(line.text) + end;
            handed.back().texts.back() += line.text;
            handed.back().pieces += 1;
            return;
        }
        const std::string bytes = std::string(line.indent) + std::string(line.text) + end;
        handed.push_back({Handed::As::Line, kindNames[static_cast<int>(line.kind)], bytes, 1, line.number, {std::string(line.text)}, 1});
    }
    void counted(const CountedRun& run) {
        Handed h{Handed::As::Counted, kindNames[static_cast<int>(run.kind)], std::string(run.bytes), run.lines, 0, {}, 1};
        for (std::uint64_t k = 0; k < run.lines; ++k) {
            h.texts.emplace_back(run.text(k));
            EXPECT_EQ(run.words(k), run.text(k).substr(std::string_view(kindNames[static_cast<int>(run.kind)]).size()));
        }
        handed.push_back(std::move(h));
    }
};

std::vector<Handed> readCounting(std::string_view input, std::size_t blockSize, LineKinds wanted, LineKinds counted) {
    std::vector<Handed> handed;
    CountingConsumer consumer{handed};
    ObjReader reader(consumer, wanted, CountedRuns{counted});
    test::feedInBlocks(reader, input, blockSize);
    return handed;
}

// Checks what a counting reader handed over against the model's lines: together the whole text;
// each counted run whole lines of its kind, as many as it says, at most maxCountedRun, each line's
// text where the run says it starts; each line a line of the model, numbered as the model numbers
// it; no wanted line as text. Returns how many
// lines of each kind came counted.
std::map<std::string, std::uint64_t> checkAgainstModel(std::string_view input, const std::vector<Handed>& handed,
                                                       const std::set<std::string>& wanted) {
    const std::vector<ModelLine> lines = modelLines(input);
    std::map<std::string, std::uint64_t> countedOfKind;
    std::size_t next = 0;    // the model's line at the bytes handed so far
    std::size_t within = 0;  // bytes of it handed as text
    for (const Handed& h : handed) {
        if (h.as == Handed::As::Text) {
            for (std::size_t taken = 0; taken < h.bytes.size();) {
                if (next == lines.size()) {
                    ADD_FAILURE() << "text past the end";
                    return countedOfKind;
                }
                EXPECT_EQ(wanted.count(lines[next].kind), 0u) << "a wanted line came as text: " << lines[next].bytes;
                const std::size_t part = std::min(h.bytes.size() - taken, lines[next].bytes.size() - within);
                EXPECT_EQ(h.bytes.substr(taken, part), lines[next].bytes.substr(within, part));
                taken += part;
                within += part;
                if (within == lines[next].bytes.size()) {
                    ++next;
                    within = 0;
                }
            }
            continue;
        }
        EXPECT_EQ(within, 0u) << "a line handed over from its middle";
        EXPECT_GE(h.lines, 1u);
        EXPECT_LE(h.lines, maxCountedRun);
        std::string expected;
        for (std::uint64_t k = 0; k < h.lines && next < lines.size(); ++k, ++next) {
            EXPECT_EQ(lines[next].kind, h.kind) << lines[next].bytes;
            EXPECT_EQ(h.texts.at(static_cast<std::size_t>(k)), textOf(lines[next].bytes));
            if (h.as == Handed::As::Line) {
                EXPECT_EQ(h.number, lines[0].kind == "mark" ? next : next + 1) << lines[next].bytes;
            }
            expected += lines[next].bytes;
        }
        EXPECT_EQ(h.bytes, expected);
        if (h.as == Handed::As::Counted) countedOfKind[h.kind] += h.lines;
    }
    EXPECT_EQ(next, lines.size()) << "lines left out";
    return countedOfKind;
}

std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int k = 0; k < times; ++k) text += line;
    return text;
}

const LineKinds pointsAndFaces = kindBit(LineKind::Vertex) | kindBit(LineKind::TexCoord) | kindBit(LineKind::Normal) |
                                 kindBit(LineKind::Face);

struct CountedCase {
    const char* name;
    std::string input;
    LineKinds counted;
};

const CountedCase countedCases[] = {
    {"sections", repeated("v 1 2 3\n", 70) + repeated("vt 0.5 0.5\n", 3) + repeated("vn 0 0 1\r\n", 5) + "f 1/1/1 2/2/2 3/3/3\n",
     kindBit(LineKind::Vertex) | kindBit(LineKind::Normal)},
    {"kinds interleaved", repeated("v 1 2 3\nvn 0 0 1\nvt 0 0\n# c\n", 6) + "v 4 5 6", kindBit(LineKind::Vertex) | kindBit(LineKind::Normal)},
    {"every line end, indentation, a word alone", "v 1\r v 2\n\tv 3\r\nv\nv\t4\nvn\t1\rvn\n  vn 1 2\nvx 1\nv",
     kindBit(LineKind::Vertex) | kindBit(LineKind::Normal)},
    {"faces and coordinates counted", repeated("vt 0.25 0.5\n", 4) + "vtx 1\n" + repeated("f 1 2 3\n", 67) + "f\t1\n",
     kindBit(LineKind::TexCoord) | kindBit(LineKind::Face)},
    {"a byte-order mark", "\xEF\xBB\xBFv 1\nv 2\nf 1\n", kindBit(LineKind::Vertex)},
    {"nothing counted", "v 1\nvn 1\nf 1\n", 0},
};

std::set<std::string> namesOf(LineKinds kinds) {
    std::set<std::string> names;
    for (int k = 0; k < 10; ++k) {
        if ((kinds & kindBit(static_cast<LineKind>(k))) != 0) names.insert(kindNames[k]);
    }
    return names;
}

// Counted or handed over, every wanted line is there once, in its place, whatever the blocks.
TEST(ObjReaderCountedRuns, HoldWholeLinesOfTheirKindInTheirPlace) {
    for (const CountedCase& c : countedCases) {
        const std::map<std::string, std::uint64_t> modelCounts = [&] {
            std::map<std::string, std::uint64_t> counts;
            for (const ModelLine& line : modelLines(c.input)) counts[line.kind] += 1;
            return counts;
        }();
        for (std::size_t blockSize = 1; blockSize <= c.input.size() + 1; ++blockSize) {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize));
            const std::vector<Handed> handed = readCounting(c.input, blockSize, pointsAndFaces, c.counted);
            checkAgainstModel(c.input, handed, namesOf(pointsAndFaces));
            for (const Handed& h : handed) {
                if (h.as == Handed::As::Counted) {
                    EXPECT_EQ(namesOf(c.counted).count(h.kind), 1u) << h.kind << " counted";
                }
            }
            if (testing::Test::HasFailure()) return;
        }
    }
}

// In one block every line of a counted kind that ends with a line end comes counted (the last line
// of a text without one is known whole only at the end): no other comes one by one, and runs are
// as long as the kind goes on, up to maxCountedRun.
TEST(ObjReaderCountedRuns, CountTheLinesOfABlockInRunsAsLongAsTheKindGoesOn) {
    for (const CountedCase& c : countedCases) {
        SCOPED_TRACE(c.name);
        const std::vector<Handed> handed = readCounting(c.input, c.input.size(), pointsAndFaces, c.counted);
        const std::map<std::string, std::uint64_t> counted = checkAgainstModel(c.input, handed, namesOf(pointsAndFaces));
        std::map<std::string, std::uint64_t> inModel;
        for (const ModelLine& line : modelLines(c.input)) {
            const bool ended = line.bytes.back() == '\n' || line.bytes.back() == '\r';
            if (ended && namesOf(c.counted).count(line.kind) != 0) inModel[line.kind] += 1;
        }
        EXPECT_EQ(counted, inModel);
    }
    const std::vector<Handed> sections = readCounting(countedCases[0].input, countedCases[0].input.size(), pointsAndFaces,
                                                      countedCases[0].counted);
    std::vector<std::pair<std::string, std::uint64_t>> runs;
    for (const Handed& h : sections) {
        if (h.as == Handed::As::Counted) runs.emplace_back(h.kind, h.lines);
    }
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {{"v", 64}, {"v", 6}, {"vn", 5}};
    EXPECT_EQ(runs, expected);
}

// A line longer than what is held comes in pieces to line(), as from a reader that counts nothing,
// even where it lies whole in the block: a run's lines are each one piece.
TEST(ObjReaderCountedRuns, LeaveALineLongerThanWhatIsHeldToComeInPieces) {
    const std::string longLine = "v" + std::string(defaultMaxHeld + 100, ' ') + "2\n";
    const std::string input = "v 1\n" + longLine + "v 3\nv 4\n";
    for (std::size_t blockSize : {std::size_t{4096}, input.size()}) {
        SCOPED_TRACE(blockSize);
        const std::vector<Handed> handed = readCounting(input, blockSize, pointsAndFaces, kindBit(LineKind::Vertex));
        checkAgainstModel(input, handed, namesOf(pointsAndFaces));
        std::uint64_t counted = 0;
        std::vector<std::string> inPieces;
        for (const Handed& h : handed) {
            if (h.as == Handed::As::Counted) counted += h.lines;
            if (h.as == Handed::As::Line && h.pieces > 1) inPieces.push_back(h.bytes);
        }
        EXPECT_EQ(counted, 3u);
        EXPECT_EQ(inPieces, std::vector<std::string>{longLine});
    }
}

// Lines after a run keep the numbers they have in a reader that counts nothing.
TEST(ObjReaderCountedRuns, KeepTheNumbersOfTheLinesAfterThem) {
    const std::string input = repeated("v 1 2 3\n", 100) + "vt 0 0\n" + repeated("vn 0 0 1\n", 3) + "f 1 2 3\n";
    for (std::size_t blockSize : {std::size_t{7}, std::size_t{64}, input.size()}) {
        const std::vector<Handed> handed =
            readCounting(input, blockSize, pointsAndFaces, kindBit(LineKind::Vertex) | kindBit(LineKind::Normal));
        std::vector<std::uint64_t> numbers;
        for (const Handed& h : handed) {
            if (h.as == Handed::As::Line && (h.kind == "vt" || h.kind == "f")) numbers.push_back(h.number);
        }
        EXPECT_EQ(numbers, (std::vector<std::uint64_t>{101, 105})) << "blocks of " << blockSize;
    }
}

}  // namespace
}  // namespace quorvane
