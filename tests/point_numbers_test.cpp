// The numbers of "v" and "vn" lines, read by one function (obj/point_numbers.h) for the cut and
// the one-file formats alike: a table of texts and the values they give, each value written out
// and checked against C's strtof in the "C" locale as well; then a number beyond the float range
// followed through the cut and the formats, which must take it for the same value.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "obj/point_numbers.h"
#include "quorvane/asset.h"
#include "quorvane/cut.h"
#include "test_support.h"

namespace quorvane::test {
namespace {

// A "v" or "vn" line's words after its keyword, as the OBJ reader hands them over.
std::string_view wordsOf(std::string_view line) { return line.substr(line.rfind("vn", 0) == 0 ? 2 : 1); }

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The same float, bit for bit; any two NaNs of one sign are the same.
bool sameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The oracle: strtof in the "C" locale, number after number as sscanf's "%f %f %f" takes them,
// decimal only (a "0x" is read as the 0 before the x, as the library documents).
std::size_t strtofNumbers(const std::string& afterKeyword, std::array<float, 3>& values) {
    values = {};
    const char* p = afterKeyword.c_str();
    std::size_t read = 0;
    for (; read < 3; ++read) {
        const char* q = p;
        while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\v' || *q == '\f' || *q == '\r') ++q;
        const bool negative = *q == '-';
        const char* digits = (*q == '+' || *q == '-') ? q + 1 : q;
        char* end = nullptr;
        float value = 0.0f;
        if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            end = const_cast<char*>(digits + 1);
            value = negative ? -0.0f : 0.0f;
        } else {
            value = std::strtof(p, &end);
        }
        if (end == p) break;
        values[read] = value;
        p = end;
    }
    return read;
}

struct LineCase {
    std::string line;
    std::size_t count;  // the numbers read before the first that cannot be
    std::array<float, 3> values;
};

const std::vector<LineCase>& lineCases() {
    static const std::vector<LineCase> cases = {
        {"v 1 2 3", 3, {1.0f, 2.0f, 3.0f}},
        {"vn 0 0 -1", 3, {0.0f, 0.0f, -1.0f}},
        {"v\t1\t\t2 \t3", 3, {1.0f, 2.0f, 3.0f}},
        {"v 1 2 3 0.5 0.25 1", 3, {1.0f, 2.0f, 3.0f}},  // a weight or a colour after them is not read
        {"v 1 2", 2, {1.0f, 2.0f, 0.0f}},                 // a missing number is 0
        {"v", 0, {0.0f, 0.0f, 0.0f}},
        // Beyond the float range: an infinity with its sign, whether or not a double holds it.
        {"v 1e400 0 0", 3, {inf, 0.0f, 0.0f}},
        {"v -1e400 0 0", 3, {-inf, 0.0f, 0.0f}},
        {"v 1e39 -1e39 0", 3, {inf, -inf, 0.0f}},
        {"v 3.4028235e38 3.4028236e38 -3.4028236e38", 3, {0x1.fffffep127f, inf, -inf}},  // the largest float, and past half its last bit
        {"vn 1" + std::string(400, '0') + " 0 0", 3, {inf, 0.0f, 0.0f}},
        // Below it: zero with its sign; subnormals as the nearest one.
        {"v 1e-400 -1e-400 1e-50", 3, {0.0f, -0.0f, 0.0f}},
        {"v 1e-40 1.1754942e-38 1e-45", 3, {0x1.16c2p-133f, 0x1.fffffcp-127f, 0x1p-149f}},
        {"v 7.006492321624085e-46 7.006492321624086e-46 0", 3, {0.0f, 0x1p-149f, 0.0f}},  // either side of half the smallest
        // Rounded once, from the decimal: through a double these would be ties, rounded to even.
        {"v 1.000000059604644775390625001 7.006492321624086e-46 0", 3, {0x1.000002p0f, 0x1p-149f, 0.0f}},
        {"v 0.1 16777217 16777219", 3, {0x1.99999ap-4f, 16777216.0f, 16777220.0f}},
        // The words strtof reads.
        {"v nan -nan NaN(123)", 3, {nan, -nan, nan}},
        {"v inf -Infinity INF", 3, {inf, -inf, inf}},
        {"v infinit 2 3", 1, {inf, 0.0f, 0.0f}},  // "inf", then "init", no number
        // Signs and points.
        {"v +1 +2.5 -0", 3, {1.0f, 2.5f, -0.0f}},
        {"v +-1 2 3", 0, {0.0f, 0.0f, 0.0f}},
        {"v -+1 2 3", 0, {0.0f, 0.0f, 0.0f}},
        {"v 1. .5 -.5", 3, {1.0f, 0.5f, -0.5f}},
        {"v . 1 2", 0, {0.0f, 0.0f, 0.0f}},
        {"v 1E2 -2.5e-1 1e+1", 3, {100.0f, -0.25f, 10.0f}},
        // What follows a number's form is the next number, or ends them.
        {"v 1e 2 3", 1, {1.0f, 0.0f, 0.0f}},  // 1, then "e"
        {"v 1e+ 2 3", 1, {1.0f, 0.0f, 0.0f}},
        {"v 0x1p3 1 2", 1, {0.0f, 0.0f, 0.0f}},  // decimal only: the 0, then "x1p3"
        {"v -0X10 1 2", 1, {-0.0f, 0.0f, 0.0f}},
        {"v 1,5 2 3", 1, {1.0f, 0.0f, 0.0f}},  // a decimal comma is no separator
        {"v ,5 2 3", 0, {0.0f, 0.0f, 0.0f}},
        {"v 1 abc 3", 1, {1.0f, 0.0f, 0.0f}},
        {"v 1-2 3", 3, {1.0f, -2.0f, 3.0f}},  // as sscanf reads it
        {"v 1 2 3\v", 3, {1.0f, 2.0f, 3.0f}},
    };
    return cases;
}

TEST(PointNumbers, ReadsEachLineByTheOneRule) {
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    for (const LineCase& c : lineCases()) {
        SCOPED_TRACE("line: \"" + c.line + "\"");
        std::array<float, 3> ours{7.0f, 7.0f, 7.0f};
        EXPECT_EQ(readPointNumbers(wordsOf(c.line), ours), c.count);
        std::array<float, 3> theirs;
        const std::size_t keyword = c.line.find_first_of(" \t");
        EXPECT_EQ(strtofNumbers(keyword == std::string::npos ? "" : c.line.substr(keyword), theirs), c.count);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_TRUE(sameFloat(ours[k], c.values[k])) << k << ": " << ours[k] << " for " << c.values[k];
            EXPECT_TRUE(sameFloat(theirs[k], c.values[k])) << k << ": strtof gives " << theirs[k] << " for " << c.values[k];
        }
    }
}

// The usual numbers (up to 7 digits, a point, up to 8 decimals) are read inline, eight digits at a
// time; every other form as before. Both against strtof: the forms at the edges of the usual one,
// and many random numbers of both, with and without a sign, with blanks or tabs between.
TEST(PointNumbers, ReadsUsualNumbersAndTheFormsBesideThemAsStrtofDoes) {
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    const auto expectAsStrtof = [](const std::string& afterKeyword) {
        std::array<float, 3> ours;
        std::array<float, 3> theirs;
        const std::size_t read = readPointNumbers(afterKeyword, ours);
        ASSERT_EQ(read, strtofNumbers(afterKeyword, theirs)) << "\"" << afterKeyword << "\"";
        for (std::size_t k = 0; k < read; ++k) {
            ASSERT_TRUE(sameFloat(ours[k], theirs[k])) << "\"" << afterKeyword << "\" " << k << ": " << ours[k] << " for " << theirs[k];
        }
    };
    const char* const edges[] = {
        " 1234567.12345678 9999999.99999999 -0.00000001",   // the most digits of each part
        " 12345678.5 123456789 00000001.25",                 // more integer digits (leading zeros too)
        " 0.123456789 -0.000000015 1.123456785",             // more decimals
        " 0.12345678\t.12345678 -.5",                        // none before the point
        " 5. -5. 0.",                                        // none after it
        " 1.5e3 2E-2 -3.25e+1",                              // an exponent after them
        " 0.33333334326744080 0.3333333432674408 16777217.0",  // halfway in float, long and short
        " 0.1-0.2 -0-0",                                     // no blank between
        " - -. .",                                           // no digits
        " -0 -0.0 0.00000000",
    };
    for (const char* edge : edges) expectAsStrtof(edge);
    std::mt19937_64 random(20261216);
    const auto digitsOf = [&](int count) {
        std::string text;
        for (int k = 0; k < count; ++k) text += static_cast<char>('0' + random() % 10);
        return text;
    };
    for (int line = 0; line < 100000; ++line) {
        std::string text;
        for (int k = 0; k < 3; ++k) {
            text += random() % 4 == 0 ? "\t" : " ";
            if (random() % 3 == 0) text += "-";
            text += digitsOf(static_cast<int>(random() % 10));
            if (random() % 8 != 0) text += "." + digitsOf(static_cast<int>(random() % 11));
        }
        expectAsStrtof(text);
        if (testing::Test::HasFatalFailure()) return;
    }
}

// The cut reads the same floats, in double: the float conversion is the reading's, so 1e39 is an
// infinity there too; reading only the first number gives the same first number.
TEST(PointNumbers, TheCutReadsTheSameValues) {
    for (const LineCase& c : lineCases()) {
        SCOPED_TRACE("line: \"" + c.line + "\"");
        const Point3 point = readPoint(wordsOf(c.line));
        for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(sameFloat(static_cast<float>(point[k]), c.values[k])) << k;
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(std::isnan(point[k]), std::isnan(c.values[k])) << k;
        for (std::size_t k = 0; k < 3; ++k) {
            if (!std::isnan(point[k])) {
                EXPECT_EQ(point[k], static_cast<double>(c.values[k])) << k;
            }
        }
        const double first = readPoint(wordsOf(c.line), 1)[0];
        EXPECT_TRUE(sameFloat(static_cast<float>(first), c.values[0]));
        EXPECT_EQ(readPoint(wordsOf(c.line), 1)[1], 0.0);
    }
    EXPECT_TRUE(std::isinf(readPoint(wordsOf("v 1e39 0 0"))[0]));
}

// A face over the tile line u = 1 with a vertex at x = number: its two edges from that vertex
// are divided a tenth of the way from their other ends (vertices 1 and 3).
std::string faceWithAVertexAt(const std::string& number) {
    return "v 0 0 0\nv 1 0 0\nv 0 1 0\nv " + number + " 0 0\nvt 0.1 0.5\nvt 1.1 0.5\nvt 1.1 0.9\nf 4/1 1/2 3/3\n";
}

// A number beyond the float range is an infinity for the formats and for the cut alike: the
// formats leave the face out as not finite, the cut's points beside the vertex are infinite, and
// the formats after the cut leave out every piece, as they left out the face. A number in the
// float range stays a number through both.
TEST(PointNumbers, TheCutAndTheFormatsTakeANumberBeyondTheFloatRangeAlike) {
    for (const char* written : {"1e400", "-1e400", "1e39", "-1e39", "1e38"}) {
        const std::string number = written;
        SCOPED_TRACE(number);
        std::array<float, 3> expected;
        ASSERT_EQ(readPointNumbers(wordsOf("v " + number + " 0 0"), expected), 3u);
        const bool finite = std::isfinite(expected[0]);
        EXPECT_EQ(finite, number == "1e38");
        TempDir folder;
        const std::string source = folder.file("mesh.obj");
        writeFile(source, faceWithAVertexAt(number));

        AssetOptions options;
        const Result<AssetReport> whole = planAsset(source, folder.prefix(), options);
        ASSERT_TRUE(whole.ok()) << failuresText(whole.errors);
        EXPECT_EQ(whole.value.facesNotFinite, finite ? 0u : 1u);
        EXPECT_EQ(whole.value.parts.size(), finite ? 1u : 0u);

        const Result<CutReport> cut = quorvane::cut(source, folder.file("mesh.cut.obj"));
        ASSERT_TRUE(cut.ok()) << failuresText(cut.errors);
        EXPECT_EQ(cut.value.pieces, 2u);
        ASSERT_EQ(cut.value.verticesAdded, 2u);
        const std::string text = readFile(folder.file("mesh.cut.obj"));
        std::size_t added = 0;
        for (std::size_t at = text.find("\nv "); at != std::string::npos; at = text.find("\nv ", at + 1)) {
            const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
            if (line == "v " + number + " 0 0" || line.find_first_not_of("v 01") == std::string::npos) continue;
            SCOPED_TRACE(line);
            ++added;
            std::array<float, 3> values;
            ASSERT_EQ(readPointNumbers(wordsOf(line), values), 3u);
            std::array<float, 3> theirs;
            ASSERT_EQ(strtofNumbers(line.substr(1), theirs), 3u);
            // A tenth of the way from 0 to the number: a tenth of it, or its infinity.
            if (finite) {
                EXPECT_NEAR(values[0], expected[0] / 10, expected[0] * 1e-6f);
            } else {
                EXPECT_TRUE(sameFloat(values[0], expected[0])) << values[0];
            }
            EXPECT_TRUE(sameFloat(theirs[0], values[0])) << theirs[0];
        }
        EXPECT_EQ(added, 2u) << text;

        options.cutFirst = CutOptions{};
        const Result<AssetReport> pieces = planAsset(source, folder.prefix(), options);
        ASSERT_TRUE(pieces.ok()) << failuresText(pieces.errors);
        EXPECT_EQ(pieces.value.cut.pieces, 2u);
        EXPECT_EQ(pieces.value.facesNotFinite, finite ? 0u : 2u);
        EXPECT_EQ(pieces.value.parts.size(), finite ? 2u : 0u);
    }
}

}  // namespace
}  // namespace quorvane::test
