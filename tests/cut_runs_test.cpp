// The cut's later readings read only the runs of the source that hold their lines (the "v" lines;
// the "v" lines and elements), noted by the first reading with the counts above each, and the
// first reading passes over plain faces that span no tiles. These meshes put long stretches of
// other lines (coordinates, normals, comments, a coordinate line without a number) between the
// runs, and lines whose places are easy to miscount: a byte-order mark, CR LF and lone CR line
// ends, indentation, a "v" line and an "l" line longer than the reader holds, a last line without
// a line end. The cut must write the bytes it wrote before it read in runs (the digest of the
// output of 4b98877, the commit before), and pass the tests' own checks of a cut.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "model/checks.h"
#include "quorvane/cut.h"
#include "test_support.h"

namespace quorvane::test {
namespace {

// A non-negative number of ten-thousandths as "I.FFFF".
std::string tenThousandths(int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%04d", value / 10000, value % 10000);
    return text;
}

std::uint64_t digest(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Lines of one kind to fill a stretch of about bytes.
std::string filler(std::string_view line, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += line;
    return text;
}

// A grid of quads whose texture coordinates cross u = 1 and v = 1, its vertices shared (so that
// faces on both sides of a divided edge are rewritten); then, far below, a second object with
// "v" lines of its own at the positions of the grid's row 8 (edges between the same positions),
// its own faces over them, and faces that count back to the grid's lines.
std::string meshInRuns() {
    constexpr int side = 12;  // quads a side
    constexpr int points = side + 1;
    std::string text = "\xEF\xBB\xBF# runs\no grid\n";
    for (int j = 0; j < points; ++j) {
        for (int i = 0; i < points; ++i) {
            const std::string line = "v " + tenThousandths(i * 1000) + " " + tenThousandths(j * 1000) + " " +
                                     tenThousandths((i * j) % 7 * 100);
            text += (i == 3 ? "  " + line : line) + (j == 2 ? "\r\n" : "\n");
        }
    }
    for (int j = 0; j < points; ++j) {
        for (int i = 0; i < points; ++i) {
            text += "vt " + tenThousandths(5000 + 470 * i) + " " + tenThousandths(5000 + 450 * j) + "\n";
        }
    }
    text += filler("vt 0.2500 0.2500\n", 300'000);
    text += "vt\n";  // a coordinate line without a number, counted among the "vt" lines only
    text += filler("vt 0.7500 0.2500\n", 100'000);
    for (int k = 0; k < points * points; ++k) text += "vn 0." + std::to_string(k % 9) + " 0.0 1.0\n";
    text += filler("vn 0.0 1.0 0.0\n", 270'000);
    text += "g grid\n";
    const auto corner = [](int vertex) {
        const std::string index = std::to_string(vertex);
        return " " + index + "/" + index + "/" + index;
    };
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            const int first = j * points + i + 1;
            text += (j == 5 ? "\tf" : "f") + corner(first) + corner(first + 1) + corner(first + points + 1) +
                    corner(first + points) + (j == 7 ? "\r" : "\n");
        }
    }
    text += filler("# a comment between the objects\n", 400'000);
    text += "o other\n";
    // A "v" line longer than the reader holds, the first of its run; then row 8 of the grid again,
    // on lines of their own, and a row just above it, each followed by
    // its coordinates (the first with a coordinate line without a number after them).
    text += "v 0.5 0.5 0.5" + std::string(70'000, ' ') + "\n";
    for (int row = 8; row <= 9; ++row) {
        for (int i = 0; i < points; ++i) {
            text += "v " + tenThousandths(i * 1000) + " " + tenThousandths(row * 1000) + " " +
                    tenThousandths((i * row) % 7 * 100) + "\n";
        }
        for (int i = 0; i < points; ++i) {
            text += "vt " + tenThousandths(5000 + 470 * i) + " " + tenThousandths(2000 + 3000 * (row - 8)) + "\n";
        }
        if (row == 8) text += "vt\n";
    }
    text += filler("vt 0.1000 0.1000\n", 2'000);
    text += "g other\n";
    // Faces over the other rows, in the same run as their lines, counting back: the last
    // 2 * points "v" lines are theirs, and their coordinates lie just above the filler.
    const int fillerLines = static_cast<int>(filler("vt 0.1000 0.1000\n", 2'000).size() / 17);
    for (int i = 0; i < side; ++i) {
        const auto back = [&](int row, int column) {
            const int vertexBack = 2 * points - (row * points + column);
            const int coordinateBack = fillerLines + 2 * points - (row * points + column);
            return " -" + std::to_string(vertexBack) + "/-" + std::to_string(coordinateBack);
        };
        text += "f" + back(0, i) + back(0, i + 1) + back(1, i + 1) + back(1, i) + "\r\n";
    }
    // Faces that span no tiles on divided edges, which gain their points: one on the grid's own
    // lines, one on the other lines at the same positions.
    text += "f 115/1 116/1 129/1\n";
    text += "f -" + std::to_string(2 * points - 10) + "/-1 -" + std::to_string(2 * points - 11) + "/-1 -" +
            std::to_string(2 * points - 23) + "/-1\n";
    // A line over the grid's row 8, longer than the reader holds (its corners repeated).
    text += "l";
    while (text.size() - text.rfind('\n') < 70'000) {
        for (int i = 0; i < points; ++i) text += " " + std::to_string(8 * points + i + 1) + "/" + std::to_string(8 * points + i + 1);
    }
    text += "\n";
    text += "f 1/1/1 2/2/2 15/15/15";  // the last line, without a line end
    return text;
}

TEST(CutRuns, WritesTheBytesItWroteBeforeReadingInRuns) {
    const std::string source = meshInRuns();
    TempDir folder;
    const std::string sourcePath = folder.file("mesh.obj");
    const std::string cutPath = folder.file("mesh.cut.obj");
    writeFile(sourcePath, source);
    const Result<CutReport> cut = quorvane::cut(sourcePath, cutPath);
    ASSERT_TRUE(cut.ok()) << failuresText(cut.errors);
    const std::string cutText = readFile(cutPath);
    EXPECT_EQ(cut.value.facesCut, 24u);
    EXPECT_EQ(cut.value.facesWidened, 2u);
    EXPECT_EQ(cut.value.linesCut, 1u);
    EXPECT_EQ(cutText.size(), 1262705u);
    EXPECT_EQ(digest(cutText), 5751422538388536780ull);
}

TEST(CutRuns, PassesTheChecksOfACut) {
    EXPECT_EQ(model::checkCut(meshInRuns()), "");
}

}  // namespace
}  // namespace quorvane::test
