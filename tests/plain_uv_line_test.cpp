#include <gtest/gtest.h>

#include <random>
#include <string>

#include "uvtiles/plain_uv_line.h"
#include "uvtiles/uv_numbers.h"

namespace quorvane {
namespace {

// What reading a line's numbers and printing them gives, the way every other line goes.
struct ReadAndPrinted {
    std::string printed;
    std::optional<Tile> tile;
};

ReadAndPrinted readAndPrint(const std::string& line, LineEnd end) {
    UvPair uv;
    readUvNumbers(line.data() + 2, line.data() + line.size(), uv);
    char text[maxUvLineLength];
    return {std::string(text, formatUvLine(uv, end, text)), gridTileOf(uv)};
}

// A plain line must print, and fall in a tile, exactly as reading and printing its numbers does.
void expectSameAsReadAndPrinted(const std::string& line) {
    PlainUvLine plain;
    // A byte after the line: a lone carriage return is known only from the byte after it.
    const std::string text = line + "#";
    ASSERT_TRUE(readPlainUvLine(text.data(), text.data() + text.size(), plain)) << line;
    EXPECT_EQ(plain.size, line.size()) << line;
    const ReadAndPrinted expected = readAndPrint(line, plain.end);
    char printed[maxPrintedPlainLine];
    const std::string got(printed, printPlainUvLine(plain, printed));
    EXPECT_EQ(got, expected.printed) << line;
    EXPECT_EQ(plain.printed, got == line) << line;
    const std::optional<Tile> tile = plain.tile.u < 0 ? std::nullopt : std::optional<Tile>(plain.tile);
    EXPECT_EQ(tile, expected.tile) << line;
}

TEST(PlainUvLine, PrintsAndPlacesAsReadingTheNumbersDoes) {
    const char* lines[] = {
        "vt 0.500000 0.250000\n", "vt 0.5 0.25\n",          "vt 0.5 0.25\r\n",       "vt 0.5 0.25\r",
        "vt 1 2\n",               "vt 1. 2.\n",             "vt .5 .25\n",           "vt -.5 -0\n",
        "vt -0 -0.000000\n",      "vt -0.000001 0\n",       "vt 15.999999 15.9\n",   "vt 10 11.000001\n",
        "vt 0.999999 1.000000\n", "vt 9.999999 0.000001\n", "vt\t0.5\t\t0.25 \t\n",  "vt  0.5 0.25\n",
        "vt 0.5  0.25\n",         "vt 0.5 0.25 \n",         "vt 0.123457 7.654321\r\n",
    };
    for (const char* line : lines) expectSameAsReadAndPrinted(line);
}

// Every integer part the form takes, with every number of decimals, both signs, and digits
// chosen at random and at the edges.
TEST(PlainUvLine, PrintsEveryIntegerPartAndDecimalCountAsReadingDoes) {
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int integer = 0; integer <= 15; ++integer) {
        for (int decimals = 0; decimals <= 6; ++decimals) {
            for (int pattern = 0; pattern < 40; ++pattern) {
                std::string number = std::to_string(integer);
                if (decimals > 0 || pattern % 3 == 0) number += '.';
                for (int i = 0; i < decimals; ++i) {
                    number += static_cast<char>('0' + (pattern == 0 ? 0 : pattern == 1 ? 9 : digit(random)));
                }
                const std::string sign = pattern % 2 == 0 ? "" : "-";
                expectSameAsReadAndPrinted("vt " + sign + number + " " + number + "\n");
                expectSameAsReadAndPrinted("vt " + number + " " + sign + number + "\r\n");
            }
        }
    }
}

// Lines of any other form are left to reading: they may print otherwise or fall elsewhere.
TEST(PlainUvLine, TurnsDownEveryOtherForm) {
    const char* lines[] = {
        "vt 16 0\n",          "vt 0 16.0\n",           "vt 99 0\n",             "vt 01 0\n",
        "vt 00.5 0\n",        "vt 0.1234567 0\n",      "vt 0.5\n",              "vt 0.5 0.5 0\n",
        "vt +0.5 0.5\n",      "vt 0.5e1 0\n",          "vt 1e1 0\n",            "vt . 0\n",
        "vt - 0\n",           "vt --1 0\n",            "vt 0.5 0.5x\n",         "vt 0.5 0.5",
        "vt 0.5 0.5\r",       "vt0.5 0.5\n",           "v 0.5 0.5\n",           "vt 0.5,0.5\n",
        "vt inf 0\n",         "vt nan 0\n",            "vt 0.5\v0.5\n",         "vt 100.5 0\n",
        "vt 0x1 0\n",         "vt 1 1 \t 1\n",
    };
    for (const std::string line : lines) {
        PlainUvLine plain;
        EXPECT_FALSE(readPlainUvLine(line.data(), line.data() + line.size(), plain)) << line;
    }
}

}  // namespace
}  // namespace quorvane
