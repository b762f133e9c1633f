// Plain coordinate lines, copied digit for digit, against reading their numbers with strtof and
// printing them with the model's exact printing.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

// A line of random text near the form: numbers with any sign, any count of integer digits and
// decimals, blanks or none between, and now and then a byte of another kind anywhere.
std::string randomLineNearTheForm(std::mt19937& random) {
    const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    const auto pick = [&](std::string_view from) { return from[random() % from.size()]; };
    const auto blanks = [&] {
        std::string text;
        const int count = chance(10) ? 0 : 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < count; ++i) text += chance(75) ? ' ' : '\t';
        return text;
    };
    const auto number = [&] {
        std::string text;
        if (chance(30)) text += chance(85) ? '-' : '+';
        const int integerDigits = static_cast<int>(random() % 4);
        for (int i = 0; i < integerDigits; ++i) text += pick("0111123456789");
        if (chance(85)) {
            text += '.';
            const int decimals = static_cast<int>(random() % 9);
            for (int i = 0; i < decimals; ++i) text += pick("00123456789");
        }
        return text;
    };
    std::string line = "vt" + blanks() + number() + blanks() + number() + (chance(20) ? blanks() : "");
    if (chance(15)) line[random() % line.size()] = pick("-+.e,x\v0 ");
    return line;
}

// A number of the form, read from its rule word by word, sharing nothing with the code: an
// optional minus, an integer part of 0 to 15 written without leading zeros and up to six
// decimals after a point, with at least one digit.
bool isPlainNumber(std::string number) {
    if (!number.empty() && number[0] == '-') number.erase(0, 1);
    const std::size_t point = number.find('.');
    const std::string integer = number.substr(0, point);
    const std::string decimals = point == std::string::npos ? "" : number.substr(point + 1);
    const std::string digitChars = "0123456789";
    if (integer.empty() && decimals.empty()) return false;
    if (integer.find_first_not_of(digitChars) != std::string::npos) return false;
    if (decimals.find_first_not_of(digitChars) != std::string::npos || decimals.size() > 6) return false;
    if (integer.empty()) return true;
    if (integer.size() > 2) return false;
    const int value = std::stoi(integer);
    return value <= 15 && std::to_string(value) == integer;
}

// The form: "vt", a blank, and exactly two such numbers among blanks.
bool isOfTheForm(const std::string& line) {
    if (line.size() < 3 || line.compare(0, 2, "vt") != 0 || (line[2] != ' ' && line[2] != '\t')) return false;
    std::vector<std::string> words;
    std::string word;
    for (const char c : line.substr(2) + " ") {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words.size() == 2 && isPlainNumber(words[0]) && isPlainNumber(words[1]);
}

// Every line the form takes is read and printed as reading its numbers does, and every other is
// turned down; each read from a block of its own size, where AddressSanitizer sees a byte read
// past it (the numbers are read a word at a time).
TEST(PlainUvLine, TakesExactlyTheFormOnRandomTextsAndPrintsAsReadingDoes) {
    std::mt19937 random(20261216);
    int taken = 0;
    for (int n = 0; n < 200000; ++n) {
        const std::string line = randomLineNearTheForm(random);
        const auto block = std::make_unique<char[]>(line.size());
        std::memcpy(block.get(), line.data(), line.size());
        PlainUvLine plain;
        const bool read = readPlainUvLine(std::string_view(block.get(), line.size()), plain);
        ASSERT_EQ(read, isOfTheForm(line)) << line;
        if (read) {
            expectSameAsReadAndPrinted(line);
            ++taken;
        }
    }
    EXPECT_GT(taken, 10000);  // the texts do reach the form, often
}

// A number's decimals printed a word at a time, and a byte at a time, against the digits they
// are: each text cut at every length, in a block of that size.
TEST(PlainUvLine, PrintsDecimalsByWordsAndByBytesAsTheirDigits) {
    std::mt19937 random(7);
    const std::string_view bytes = "0000123456789. -\t\xB0";
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const std::size_t size = random() % 12;
        for (std::size_t i = 0; i < size; ++i) text += bytes[random() % bytes.size()];
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        std::string expected = text.substr(0, std::min<std::size_t>(digits, 6)) + "000000";
        expected.resize(6);
        const bool expectedZero = text.find_first_not_of('0') >= digits;
        const auto block = std::make_unique<char[]>(text.size());
        std::memcpy(block.get(), text.data(), text.size());
        const char* begin = block.get();
        const char* end = begin + text.size();
        for (const bool byWords : {false, true}) {
            if (byWords && !digits::wordsWork) continue;
            char out[8];
            bool zero = true;
            const char* after = byWords ? plain_detail::printDecimalsByWords(begin, begin, end, out, zero)
                                        : plain_detail::printDecimalsByBytes(begin, end, out, zero);
            if (digits > 6) {
                EXPECT_EQ(after, nullptr) << text << (byWords ? " by words" : " by bytes");
                continue;
            }
            ASSERT_EQ(after, begin + digits) << text << (byWords ? " by words" : " by bytes");
            EXPECT_EQ(std::string(out, 6), expected) << text << (byWords ? " by words" : " by bytes");
            EXPECT_EQ(zero, expectedZero) << text << (byWords ? " by words" : " by bytes");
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
