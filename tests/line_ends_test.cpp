// Where lines end, found 64 bytes at a time by each path this processor has (line_ends.h): the
// masks against a byte-by-byte model, and the whole reader, on each path, against a simple model
// of OBJ lines, on texts whose lines cross block ends and chunk ends in every way.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "obj/line_ends.h"
#include "obj/obj_reader.h"
#include "test_support.h"

namespace quorvane {
namespace {

const char* nameOf(LineEndPath path) {
    switch (path) {
    case LineEndPath::Plain: return "plain";
    case LineEndPath::Sse2: return "SSE2";
    case LineEndPath::Avx2: return "AVX2";
    }
    return "?";
}

// Every path of this processor in turn, put back as it was after.
class EachPath {
public:
    EachPath() : before_(currentLineEndPath()) {}
    ~EachPath() { useLineEndPath(before_); }
    EachPath(const EachPath&) = delete;
    EachPath& operator=(const EachPath&) = delete;
    template <class Check>
    void run(Check check) {
        for (const LineEndPath path : lineEndPaths()) {
            SCOPED_TRACE(nameOf(path));
            useLineEndPath(path);
            ASSERT_EQ(currentLineEndPath(), path);
            check(path);
        }
    }

private:
    LineEndPath before_;
};

std::uint64_t modelMask(const char* p) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
        if (p[i] == '\n' || p[i] == '\r') mask |= std::uint64_t{1} << i;
    }
    return mask;
}

TEST(LineEnds, ThisProcessorHasThePlainPathAndOnX86_64Sse2) {
    const std::vector<LineEndPath> paths = lineEndPaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), LineEndPath::Plain);
#if defined(__x86_64__)
    EXPECT_NE(std::find(paths.begin(), paths.end(), LineEndPath::Sse2), paths.end());
#endif
    for (const LineEndPath path : paths) std::printf("line end path: %s\n", nameOf(path));
}

// Bytes near the line ends' values (0x0A, 0x0D) and with the high bit set (0x8A, 0x8D), which a
// word-at-a-time test could take for them, at every place of a chunk.
TEST(LineEnds, EveryPathMasksLineEndsExactly) {
    std::mt19937 random(7);
    const char tricky[] = {'\n', '\r', '\0', '\x0B', '\x0C', '\x09', '\x8A', '\x8D', '\xFF', '\x7F', 'a', ' ', '\x1A', '\x2A'};
    std::vector<std::string> chunks;
    chunks.emplace_back(64, '\n');
    chunks.emplace_back(64, '\r');
    chunks.emplace_back(64, '\0');
    chunks.emplace_back(64, '\x8A');
    for (int at = 0; at < 64; ++at) {
        for (const char c : {'\n', '\r'}) {
            std::string chunk(64, 'x');
            chunk[static_cast<std::size_t>(at)] = c;
            chunks.push_back(chunk);
            std::string inverse(64, c);
            inverse[static_cast<std::size_t>(at)] = '\x8D';
            chunks.push_back(inverse);
        }
    }
    for (int n = 0; n < 2000; ++n) {
        std::string chunk(64, ' ');
        for (char& c : chunk) c = tricky[random() % sizeof tricky];
        chunks.push_back(chunk);
    }
    for (int n = 0; n < 200; ++n) {
        std::string chunk(64, ' ');
        for (char& c : chunk) c = static_cast<char>(random());
        chunks.push_back(chunk);
    }
    std::string all;
    for (const std::string& chunk : chunks) all += chunk;
    EachPath().run([&](LineEndPath path) {
        const LineEndMasker masker = lineEndMasker(path);
        ASSERT_NE(masker, nullptr);
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            std::uint64_t mask = 0;
            masker(chunks[k].data(), 1, &mask);
            ASSERT_EQ(mask, modelMask(chunks[k].data())) << "chunk " << k;
        }
        // Many at once, from a place not aligned to anything.
        const auto copy = std::make_unique<char[]>(all.size() + 1);
        std::memcpy(copy.get() + 1, all.data(), all.size());
        std::vector<std::uint64_t> masks(chunks.size());
        masker(copy.get() + 1, chunks.size(), masks.data());
        for (std::size_t k = 0; k < chunks.size(); ++k) ASSERT_EQ(masks[k], modelMask(chunks[k].data())) << "chunk " << k;
    });
}

// The index against a search byte by byte, from every place to every limit, in blocks of sizes
// around the chunk's and the batch's.
TEST(LineEnds, TheIndexFindsWhatASearchByteByByteFinds) {
    std::mt19937 random(11);
    EachPath().run([&](LineEndPath) {
        for (const std::size_t size : {0, 1, 2, 63, 64, 65, 127, 128, 129, 200, 4095, 4096, 4097, 9000}) {
            std::string text(size, 'a');
            for (char& c : text) {
                const auto r = static_cast<unsigned>(random() % 40);
                c = r == 0 ? '\n' : r == 1 ? '\r' : r == 2 ? '\0' : r == 3 ? '\x8A' : 'v';
            }
            const auto block = std::make_unique<char[]>(size + 1);  // its own allocation: a read past it is caught
            std::memcpy(block.get(), text.data(), size);
            const char* begin = block.get();
            const char* end = begin + size;
            LineEndIndex index;
            index.reset(begin, end);
            const auto model = [&](const char* p, const char* limit) {
                while (p < limit && *p != '\n' && *p != '\r') ++p;
                return p;
            };
            const std::size_t step = size > 300 ? 37 : 1;
            for (std::size_t from = 0; from <= size; from += step) {
                // Line by line, as a reader goes.
                for (const char* p = begin + from; p < end;) {
                    const char* found = index.find(p, end);
                    ASSERT_EQ(found, model(p, end)) << "size " << size << " at " << (p - begin);
                    p = found + 1;
                }
                for (std::size_t to = from; to <= size; to += step) {
                    ASSERT_EQ(index.find(begin + from, begin + to), model(begin + from, begin + to))
                        << "size " << size << " from " << from << " to " << to;
                }
            }
        }
    });
}

// ---- the reader on each path, against a simple model of OBJ lines ----------------------------

// Each wanted line as "<number kind indent|text|end>", its pieces joined; other bytes as they are.
struct Lines {
    std::string taken;
    void text(std::string_view bytes) { taken += bytes; }
    void line(const ObjLine& line) {
        static const char* const kinds[] = {"v", "vt", "vn", "f", "l", "p", "o", "g", "usemtl", "other"};
        if (line.first) {
            taken += "<" + std::to_string(line.number) + " " + kinds[static_cast<int>(line.kind)] + " " + std::string(line.indent) + "|";
        }
        taken += line.text;
        if (!line.last) return;
        const char* end = line.end == LineEnd::CrLf ? "CRLF" : line.end == LineEnd::Cr ? "CR" : line.end == LineEnd::Lf ? "LF" : "END";
        taken += std::string("|") + end + ">";
    }
};

// The model: a line ends at LF, CR LF or a lone CR; its kind is its first word after blanks; an
// indentation longer than what is held goes out as text.
std::string modelLines(const std::string& text, std::size_t maxHeld = defaultMaxHeld) {
    std::string out;
    std::uint64_t number = 1;
    for (std::size_t at = 0; at < text.size(); ++number) {
        std::size_t stop = at;
        while (stop < text.size() && text[stop] != '\n' && text[stop] != '\r') ++stop;
        std::string end = "END";
        std::size_t next = stop;
        if (stop < text.size()) {
            if (text[stop] == '\n') {
                end = "LF";
                next = stop + 1;
            } else if (stop + 1 < text.size() && text[stop + 1] == '\n') {
                end = "CRLF";
                next = stop + 2;
            } else {
                end = "CR";
                next = stop + 1;
            }
        }
        const std::string line = text.substr(at, stop - at);
        const std::size_t word = line.find_first_not_of(" \t");
        const std::string first = word == std::string::npos ? "" : line.substr(word, line.find_first_of(" \t", word) - word);
        std::string kind;
        if (first.rfind("vt", 0) == 0) {
            kind = "vt";
        } else {
            for (const char* k : {"v", "vn", "f", "l", "p", "o", "g"}) {
                if (first == k) kind = k;
            }
        }
        // A word that ends the text is no keyword but "vt..." (see obj_reader.h).
        if (end == "END" && kind != "vt" && first.size() == line.size() - word) kind.clear();
        if (kind.empty()) {
            out += text.substr(at, next - at);
        } else {
            const std::string indent = line.substr(0, word);
            if (indent.size() > maxHeld) out += indent;
            out += "<" + std::to_string(number) + " " + kind + " " + (indent.size() > maxHeld ? "" : indent) + "|" +
                   line.substr(word) + "|" + end + ">";
        }
        at = next;
    }
    return out;
}

std::string readLines(const std::string& text, std::size_t blockSize, std::size_t maxHeld) {
    Lines lines;
    ObjReader reader(lines, everyKind, false, false, maxHeld);
    test::feedInBlocks(reader, text, blockSize);
    return lines.taken;
}

TEST(LineEnds, TheReaderOnEveryPathReadsLinesAsTheModelDoes) {
    const std::string sixtyThree(63, 'x');
    const std::string longLine = "f " + std::string(300, '1') + "/2";
    struct Case {
        const char* name;
        std::string text;
    };
    std::vector<Case> cases = {
        {"plain", "v 1 2 3\nvt 0.5 0.25\nf 1/1 2/2 3/3\n"},
        {"crlf", "v 1 2 3\r\nvt 0.5 0.25\r\nf 1/1 2/2 3/3\r\n"},
        {"lone cr", "v 1\rvt 0.5\r\rf 1/1\r# x\r"},
        {"mixed", "v 1\r\n\r\n\n\r\rvt 1 2\n\r\nf 1\r"},
        {"last line without end", "v 1\nf 1 2 3"},
        {"last line a lone cr", "f 1 2 3\r"},
        {"nul bytes", std::string("v 1\0 2\nvt\0 1\n\0\nf 1\0\r\n", 21)},
        {"blanks and tabs", "  \t v 1\n\t\tvt 2\n \n\t\n   f 1"},
        {"long lines", longLine + "\n" + longLine + "\r\n" + longLine + "\r" + longLine},
        {"empty", ""},
        {"only line ends", "\n\r\n\r\r\n\n"},
    };
    // A line end at every place around the ends of chunks (64 bytes) and of blocks.
    for (int shift = 0; shift < 70; ++shift) {
        const std::string pad(static_cast<std::size_t>(shift), ' ');
        cases.push_back({"around a chunk end, LF", pad + "v 1\n" + sixtyThree + "\nf 1\n"});
        cases.push_back({"around a chunk end, CR LF", pad + "v" + sixtyThree + "\r\nvt 1\r\n"});
        cases.push_back({"around a chunk end, lone CR", pad + "f 1" + sixtyThree + "\rvt 1\r"});
    }
    std::mt19937 random(5);
    const char* const pieces[] = {"v ", "vt ", "vn ", "f ", "1", "/", " ", "\t", "\n", "\r", "\r\n", "#", "g", "\0", "x"};
    for (int n = 0; n < 60; ++n) {
        std::string text;
        const int length = static_cast<int>(random() % 400);
        for (int k = 0; k < length; ++k) {
            const char* piece = pieces[random() % (sizeof pieces / sizeof *pieces)];
            text += *piece == '\0' ? std::string(1, '\0') : std::string(piece);
        }
        cases.push_back({"random", text});
    }
    EachPath().run([&](LineEndPath) {
        for (const Case& c : cases) {
            const std::string expected = modelLines(c.text);
            for (const std::size_t blockSize : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{63},
                                                std::size_t{64}, std::size_t{65}, std::size_t{129}, c.text.size() + 1}) {
                ASSERT_EQ(readLines(c.text, blockSize, defaultMaxHeld), expected) << c.name << ", blocks of " << blockSize;
            }
            // Lines longer than what is held, in pieces.
            ASSERT_EQ(readLines(c.text, 64, 16), modelLines(c.text, 16)) << c.name << ", 16 bytes held";
        }
    });
}

}  // namespace
}  // namespace quorvane
