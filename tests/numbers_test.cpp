#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "model/simple_split.h"
#include "obj/uv_numbers.h"

namespace quorvane {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

bool sameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

struct ReadCase {
    std::string afterVt;  // the line's text after "vt"
    int count;
    float u;
    float v;
};

TEST(ReadUvNumbers, ReadsWhatStrtofReadsInTheCLocale) {
    const std::string zeros(400, '0');
    const ReadCase cases[] = {
        {" 0.5 0.25", 2, 0.5f, 0.25f},
        {"0.5 0.25", 2, 0.5f, 0.25f},            // white space is optional after "vt"
        {"\t0.5\t\t0.25\r\n", 2, 0.5f, 0.25f},
        {" 3.2 1.7 0.0", 2, 3.2f, 1.7f},         // a third number is ignored
        {" 0.5", 1, 0.5f, 0.0f},                 // v defaults to 0
        {" 0.5 abc", 1, 0.5f, 0.0f},
        {" 0.5,0.25", 1, 0.5f, 0.0f},            // a decimal comma is no separator
        {"", 0, 0.0f, 0.0f},
        {" abc 1", 0, 0.0f, 0.0f},
        {" . 1", 0, 0.0f, 0.0f},
        {" - 1", 0, 0.0f, 0.0f},
        {" --1 2", 0, 0.0f, 0.0f},
        {" +-1 2", 0, 0.0f, 0.0f},
        {" +.5 5.", 2, 0.5f, 5.0f},
        {" -0 -0.0", 2, -0.0f, -0.0f},
        {" 1e 2", 1, 1.0f, 0.0f},                // "1e" reads as 1 and stops before the e
        {" 1e+ 2", 1, 1.0f, 0.0f},
        {" 0x10 1", 1, 0.0f, 0.0f},              // decimal only: the 0 before the x
        {" 1E2 -2.5e-1", 2, 100.0f, -0.25f},
        {" 1e40 -1e40", 2, inf, -inf},           // beyond the float range
        {" 3.4028235e38 3.4028236e38", 2, 3.4028235e38f, inf},
        {" 1e-50 -1e-50", 2, 0.0f, -0.0f},       // below it
        {" 1e-45 7e-46", 2, 1e-45f, 0.0f},       // the smallest subnormal, and half of it
        {" 1" + zeros + " 0." + zeros + "1", 2, inf, 0.0f},
        {" 1e99999999999999999999 1e-99999999999999999999", 2, inf, 0.0f},
        {" inf -INFINITY", 2, inf, -inf},
        {" nan NaN(123)", 2, nan, nan},
        {" Infinity.5", 2, inf, 0.5f},          // ".5" after the word is the second number
        {std::string(" 0.5\0 0.25", 10), 1, 0.5f, 0.0f},  // a NUL byte ends the number text
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE("text after vt: \"" + c.afterVt + "\"");
        UvPair uv{7.0f, 7.0f};
        EXPECT_EQ(readUvNumbers(c.afterVt.data(), c.afterVt.data() + c.afterVt.size(), uv), c.count);
        EXPECT_TRUE(sameFloat(uv.u, c.u)) << uv.u;
        EXPECT_TRUE(sameFloat(uv.v, c.v)) << uv.v;
    }
}

// Random number texts of many forms, each read by readNumber and by strtof in the "C" locale.
TEST(ReadNumber, AgreesWithStrtofOnRandomTexts) {
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    std::mt19937 random(20261214);
    const auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
        return text;
    };
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        switch (random() % 5) {
        case 0: {
            const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.*g", static_cast<int>(random() % 12) + 1,
                          static_cast<double>(value));
            text = buffer;
            break;
        }
        case 1:
            text = digits(static_cast<int>(random() % 30)) + "." + digits(static_cast<int>(random() % 30));
            break;
        case 2:
            text = digits(static_cast<int>(random() % 5) + 1) + "e" + (random() % 2 ? "-" : "+") +
                   std::to_string(random() % 60);
            break;
        case 3:
            text = "0.00000" + digits(static_cast<int>(random() % 60)) + "e-" + std::to_string(random() % 45);
            break;
        default:  // the usual coordinate, around the limits of the short form
            text = digits(static_cast<int>(random() % 9)) + "." + digits(static_cast<int>(random() % 11));
            break;
        }
        if (random() % 3 == 0) text.insert(0, random() % 2 ? "-" : "+");
        const char* begin = text.c_str();
        const char* cursor = begin;
        float ours = 0.0f;
        char* strtofEnd = nullptr;
        const float theirs = std::strtof(begin, &strtofEnd);
        const bool read = readNumber(cursor, begin + text.size(), ours);
        ASSERT_EQ(read, strtofEnd != begin) << text;
        if (!read) continue;
        ASSERT_EQ(cursor, strtofEnd) << text;
        ASSERT_TRUE(sameFloat(ours, theirs)) << text << ": " << ours << " vs " << theirs;
    }
}

// Before a number, the bytes strtof skips as white space in the "C" locale, and no others: each
// of the 256 byte values, once and twice, before a plain and a long number.
TEST(ReadNumber, SkipsTheWhiteSpaceStrtofSkipsAndNoOtherByte) {
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    for (int byte = 1; byte < 256; ++byte) {
        for (const char* number : {"1.5", "-0.25 7", "123456789.123456789"}) {
            for (const int times : {1, 2}) {
                const std::string text = std::string(static_cast<std::size_t>(times), static_cast<char>(byte)) + number;
                const char* begin = text.c_str();
                const char* cursor = begin;
                float ours = 0.0f;
                char* strtofEnd = nullptr;
                const float theirs = std::strtof(begin, &strtofEnd);
                const bool read = readNumber(cursor, begin + text.size(), ours);
                ASSERT_EQ(read, strtofEnd != begin) << "byte " << byte << " before " << number;
                if (!read) continue;
                EXPECT_EQ(cursor, strtofEnd) << "byte " << byte << " before " << number;
                EXPECT_TRUE(sameFloat(ours, theirs)) << "byte " << byte << " before " << number;
            }
        }
    }
}

TEST(FormatFixed6, PrintsLikePrintfButRoundsTiesAwayFromZero) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0.000000"},
        {-0.0f, "-0.000000"},
        {0.0078125f, "0.007813"},    // a tie: glibc's printf gives 0.007812
        {2.0078125f, "2.007813"},
        {-0.0078125f, "-0.007813"},
        {0.5f, "0.500000"},
        {0.1f, "0.100000"},
        {2.25f, "2.250000"},
        {0.0000005f, "0.000000"},    // just below the half: 4.99999987e-07
        {0.00000051f, "0.000001"},
        {1e-40f, "0.000000"},
        {123456.789f, "123456.789063"},  // the float is 123456.7890625: a tie
        {511.99997f, "511.999969"},
        {16777216.0f, "16777216.000000"},
        {3.4028235e38f, "340282346638528859811704183484516925440.000000"},
        {-1e10f, "-10000000000.000000"},
        {inf, "inf"},
        {-inf, "-inf"},
        {nan, "nan"},
    };
    for (const auto& c : cases) {
        char out[maxFixed6Length];
        EXPECT_EQ(std::string(out, formatFixed6(c.value, out)), c.text) << c.value;
    }
}

TEST(FormatFixed6, MatchesTheExactDecimalValue) {
    const auto check = [](float value) {
        char out[maxFixed6Length];
        ASSERT_EQ(std::string(out, formatFixed6(value, out)), model::fixed6(value)) << value;
    };
    for (int j = -4096; j <= 4096; ++j) check(static_cast<float>(j) / 128.0f);  // every odd j is a tie
    for (int j = 0; j < 20000; ++j) check(static_cast<float>(j) * 0.0000005f);
    std::mt19937 random(7);
    for (int i = 0; i < 300000; ++i) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (std::isfinite(value)) check(value);
    }
}

// A coordinate moved into its tile's own square is moved exactly and rounded once: a corner a
// face reaches outside its tile with keeps every digit the unmoved coordinate would print.
TEST(FormatMovedFixed6, MovesExactlyAndRoundsOnce) {
    const struct {
        float value;
        int by;
        const char* text;
    } cases[] = {
        {0.7552468733f, 256, "-255.244753"},  // in float arithmetic: -255.244751
        {256.75f, 256, "0.750000"},
        {1.0f, 1, "0.000000"},
        {0.0078125f, 1, "-0.992188"},          // -0.9921875: a tie, away from zero
        {1.0078125f, 1, "0.007813"},
        {-0.5f, 3, "-3.500000"},
        {0.0f, 7, "-7.000000"},
        {-0.0f, 7, "-7.000000"},
        {1e-30f, 511, "-511.000000"},
        {-1e-30f, 1, "-1.000000"},
        {1e20f, 256, "100000002004087734016.000000"},  // the float is 100000002004087734272
        {-1e20f, 256, "-100000002004087734528.000000"},
        {3.4028235e38f, 511, "340282346638528859811704183484516924929.000000"},
        {0.25f, 0, "0.250000"},
        {inf, 5, "inf"},
        {nan, 5, "nan"},
    };
    for (const auto& c : cases) {
        char out[maxFixed6Length];
        EXPECT_EQ(std::string(out, formatMovedFixed6(c.value, c.by, out)), c.text) << c.value << " - " << c.by;
    }
}

TEST(FormatMovedFixed6, MatchesTheExactDecimalDifference) {
    const auto check = [](float value, int by) {
        char out[maxFixed6Length];
        ASSERT_EQ(std::string(out, formatMovedFixed6(value, by, out)), model::movedFixed6(value, by)) << value << " - " << by;
    };
    for (const int by : {1, 9, 10, 255, 256, 511}) {
        for (int j = -4096; j <= 4096; ++j) check(static_cast<float>(j) / 128.0f + static_cast<float>(by), by);
        for (int j = 0; j < 2000; ++j) check(static_cast<float>(j) * 0.0000005f, by);
    }
    std::mt19937 random(11);
    for (int i = 0; i < 100000; ++i) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        const int by = static_cast<int>(random() % 512);
        if (std::isfinite(value)) check(value, by);
    }
    // Near the tiles, where coordinates are.
    std::uniform_real_distribution<float> nearTiles(-2.0f, 514.0f);
    for (int i = 0; i < 100000; ++i) check(nearTiles(random), static_cast<int>(random() % 512));
}

TEST(FormatUvLine, EndsAsTheSourceLineEnded) {
    char out[maxUvLineLength];
    EXPECT_EQ(std::string(out, formatUvLine({0.25f, 0.75f}, LineEnd::Lf, out)), "vt 0.250000 0.750000\n");
    EXPECT_EQ(std::string(out, formatUvLine({-0.0f, 511.5f}, LineEnd::CrLf, out)), "vt -0.000000 511.500000\r\n");
    EXPECT_EQ(std::string(out, formatUvLine({1.5f, 2.0f}, LineEnd::Cr, out)), "vt 1.500000 2.000000\r");
}

}  // namespace
}  // namespace quorvane
