// Plain coordinate lines, copied digit for digit, against reading their numbers with strtof and
// printing them with the model's exact printing.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "model/simple_split.h"
#include "obj/plain_uv_line.h"

namespace quorvane {
namespace {

// What strtof reads from a line's numbers, printed exactly, and the tile it lies in.
struct ReadAndPrinted {
    std::string printed;
    std::optional<Tile> tile;
};

ReadAndPrinted readAndPrint(const std::string& line) {
    const std::string text = line.substr(2);
    char* afterU = nullptr;
    const float u = std::strtof(text.c_str(), &afterU);
    const float v = std::strtof(afterU, nullptr);
    const double tileU = std::floor(static_cast<double>(u));
    const double tileV = std::floor(static_cast<double>(v));
    std::optional<Tile> tile;
    if (tileU >= 0 && tileU < 512 && tileV >= 0 && tileV < 512) tile = Tile{static_cast<int>(tileU), static_cast<int>(tileV)};
    return {"vt " + model::fixed6(u) + " " + model::fixed6(v), tile};
}

// A plain line must print, and fall in a tile, exactly as reading and printing its numbers does.
void expectSameAsReadAndPrinted(const std::string& line) {
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    PlainUvLine plain;
    ASSERT_TRUE(readPlainUvLine(line, plain)) << line;
    const ReadAndPrinted expected = readAndPrint(line);
    char printed[maxPrintedPlainLine];
    const std::string got(printed, printPlainUvLine(plain, printed));
    EXPECT_EQ(got, expected.printed) << line;
    EXPECT_EQ(plain.printed, got == line) << line;
    EXPECT_EQ(plain.tile, expected.tile) << line;
}

TEST(PlainUvLine, PrintsAndPlacesAsReadingTheNumbersDoes) {
    const char* lines[] = {
        "vt 0.500000 0.250000", "vt 0.5 0.25",          "vt 1 2",               "vt 1. 2.",
        "vt .5 .25",            "vt -.5 -0",            "vt -0 -0.000000",      "vt -0.000001 0",
        "vt 15.999999 15.9",    "vt 10 11.000001",      "vt 0.999999 1.000000", "vt 9.999999 0.000001",
        "vt\t0.5\t\t0.25 \t",   "vt  0.5 0.25",         "vt 0.5  0.25",         "vt 0.5 0.25 ",
        "vt 0.123457 7.654321",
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
                expectSameAsReadAndPrinted("vt " + sign + number + " " + number);
                expectSameAsReadAndPrinted("vt " + number + " " + sign + number);
            }
        }
    }
}

// Lines of any other form are left to reading: they may print otherwise or fall elsewhere.
TEST(PlainUvLine, TurnsDownEveryOtherForm) {
    const char* lines[] = {
        "vt 16 0",     "vt 0 16.0",     "vt 99 0",     "vt 01 0",     "vt 00.5 0",     "vt 0.1234567 0",
        "vt 0.5",      "vt 0.5 0.5 0",  "vt +0.5 0.5", "vt 0.5e1 0",  "vt 1e1 0",      "vt . 0",
        "vt - 0",      "vt --1 0",      "vt 0.5 0.5x", "vt0.5 0.5",   "v 0.5 0.5",     "vt 0.5,0.5",
        "vt inf 0",    "vt nan 0",      "vt 0.5\v0.5", "vt 100.5 0",  "vt 0x1 0",      "vt 1 1 \t 1",
        "vt 0.5 0.5\n",
    };
    for (const std::string line : lines) {
        PlainUvLine plain;
        EXPECT_FALSE(readPlainUvLine(line, plain)) << line;
    }
}

}  // namespace
}  // namespace quorvane
