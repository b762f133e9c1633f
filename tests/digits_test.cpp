// Digits eight at a time (obj/digits.h), and the readers that use them: a coordinate line's two
// numbers and an element's corners, each against a reading byte by byte, on texts cut at every
// length (so that the words are loaded near the text's end, from an allocation of the text's own
// size, where AddressSanitizer sees a read past it).
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "obj/digits.h"
#include "obj/element_line.h"
#include "obj/uv_numbers.h"

namespace quorvane {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

TEST(Digits, CountAndReadTheDigitsAWordStartsWith) {
    // The word readers are only tested where digits::wordsWork holds; elsewhere, as the skip
    // message says, the readers go byte by byte.
    if (!digits::wordsWork) GTEST_SKIP() << "not little-endian: the readers go byte by byte";
    std::mt19937 random(3);
    // Besides '\0' and letters, the table holds '/' and ':', the bytes just below '0' and just
    // above '9', and bytes with the top bit set, so a digit test that is off by one or reads a
    // byte as signed is caught.
    const char bytes[] = {'0', '1', '5', '9', '/', ':', '.', ' ', '\0', '\xB0', '\xB9', '\xB5', 'a', '-'};
    for (int n = 0; n < 200000; ++n) {
        char text[8];
        // About half the bytes are digits, so runs of every length from 0 to 8 occur.
        for (char& c : text) c = random() % 2 ? static_cast<char>('0' + random() % 10) : bytes[random() % sizeof bytes];
        std::uint64_t word = 0;
        // On a little-endian machine text[0] becomes the lowest byte of the word, the order that
        // leading and value are checked in.
        std::memcpy(&word, text, 8);
        unsigned count = 0;
        std::uint64_t value = 0;
        while (count < 8 && isDigit(text[count])) value = value * 10 + static_cast<unsigned>(text[count++] - '0');
        // The byte-by-byte count stops at the first non-digit: "12/45678" gives 2, and eight
        // digits give 8.
        ASSERT_EQ(digits::leading(word), count) << std::string(text, 8);
        if (count > 0) {
            // value is only asked for a nonzero count; for "0012abcd" the model gives count 4 and
            // value 12.
            ASSERT_EQ(digits::value(word, count), value) << std::string(text, 8);
        }
    }
}

TEST(Digits, LoadReadsNothingPastTheEndAndGivesZerosThere) {
    const std::string text = "0123456789abcdef";
    for (std::size_t size = 0; size <= text.size(); ++size) {
        // The block has exactly size bytes, so any load past its end is a heap overflow that
        // AddressSanitizer reports.
        const auto block = std::make_unique<char[]>(size);
        std::memcpy(block.get(), text.data(), size);
        const char* begin = block.get();
        // at runs up to size itself, where every expected byte is zero.
        for (std::size_t at = 0; at <= size; ++at) {
            unsigned char expected[8] = {};
            // Bytes at or past size stay zero: with size 3 and at 1, the word holds '1', '2' and
            // six zeros.
            for (std::size_t i = 0; i < 8 && at + i < size; ++i) expected[i] = static_cast<unsigned char>(text[at + i]);
            const std::uint64_t word = digits::load(begin + at, begin, begin + size);
            for (unsigned i = 0; i < 8; ++i) {
                ASSERT_EQ(static_cast<unsigned>((word >> (8 * i)) & 0xFFu), expected[i]) << size << " " << at << " " << i;
            }
        }
    }
}

// A coordinate line's words, " U V", cut at every length, against strtof on the same bytes.
TEST(Digits, CoordinateNumbersReadAsStrtofReadsThemWhereverTheTextEnds) {
    // strtof reads its decimal separator from LC_NUMERIC, so the model is pinned to the C locale's
    // point.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    std::mt19937 random(17);
    const auto digitText = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
        return text;
    };
    // The parts are drawn independently, so texts strtof rejects ("", ".", "-") or reads only in
    // part ("1e" reads as 1) come up too.
    const auto number = [&] {
        std::string text = digitText(static_cast<int>(random() % 10));
        if (random() % 4 != 0) text += "." + digitText(static_cast<int>(random() % 11));
        if (random() % 8 == 0) text += "e" + std::to_string(random() % 5);
        if (random() % 6 == 0) text.insert(0, "-");
        return text;
    };
    for (int n = 0; n < 20000; ++n) {
        // A third number is sometimes added, so the reader must stop after two; the tab checks
        // that any whitespace separates them.
        const std::string words = " " + number() + (random() % 2 ? " " : "\t ") + number() + (random() % 2 ? " 0.5" : "");
        for (std::size_t size = 0; size <= words.size(); ++size) {
            const auto block = std::make_unique<char[]>(size);
            std::memcpy(block.get(), words.data(), size);
            UvPair uv;
            // read is how many numbers were taken, from 0 to 2.
            const int read = readUvNumbers(block.get(), block.get() + size, uv);
            // The model: strtof twice on a terminated copy.
            const std::string cut = words.substr(0, size);
            char* end = nullptr;
            const float u = std::strtof(cut.c_str(), &end);
            int expected = end != cut.c_str() ? 1 : 0;
            float v = 0.0f;
            if (expected == 1) {
                char* second = nullptr;
                const float parsed = std::strtof(end, &second);
                // strtof resumes where the first number ended and skips the whitespace before the
                // second itself.
                if (second != end) {
                    expected = 2;
                    v = parsed;
                }
            }
            ASSERT_EQ(read, expected) << "'" << cut << "'";
            if (read >= 1) {
                // Comparing bits rather than floats tells -0 from 0 and catches a last-place
                // rounding difference.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(uv.u), std::bit_cast<std::uint32_t>(u)) << "'" << cut << "'";
            }
            if (read == 2) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(uv.v), std::bit_cast<std::uint32_t>(v)) << "'" << cut << "'";
            }
        }
    }
}

// An element's corners read whole (a word at a time) and fed byte by byte (the reading of long
// lines, which takes no word) give the same corners, indices and findings.
TEST(Digits, ElementCornersReadWholeAsFedByteByByte) {
    std::mt19937 random(23);
    const auto index = [&] {
        std::string text;
        if (random() % 8 == 0) text += random() % 2 ? "-" : "+";
        // An index is usually 0 to 8 digits, but one in ten may have up to 21, more than a 64-bit
        // integer holds.
        const int count = random() % 10 == 0 ? static_cast<int>(random() % 22) : static_cast<int>(random() % 9);
        for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
        return text;
    };
    for (int n = 0; n < 20000; ++n) {
        std::string corners;
        const int count = static_cast<int>(random() % 6);
        for (int k = 0; k < count; ++k) {
            corners += random() % 3 ? " " : " \t";
            corners += index();
            const int fields = static_cast<int>(random() % 3);
            // Each corner gets up to two slash fields, and a field may be empty, as in "4//7".
            for (int f = 0; f < fields; ++f) corners += "/" + (random() % 4 ? index() : std::string());
            // A stray letter after a corner tests the unreadable finding.
            if (random() % 30 == 0) corners += "x";
        }
        if (random() % 10 == 0) corners += " # 1/2/3";
        // Both values of start's second argument are tried on every cut.
        for (const bool keepAll : {false, true}) {
            for (std::size_t size = 0; size <= corners.size(); ++size) {
                const auto block = std::make_unique<char[]>(size);
                std::memcpy(block.get(), corners.data(), size);
                ElementLine whole;
                // Both readers take the same order of calls, start, then reading, then end, so any
                // difference comes from readWhole against feed alone.
                whole.start(true, keepAll);
                whole.readWhole(std::string_view(block.get(), size));
                whole.end();
                ElementLine fed;
                fed.start(true, keepAll);
                fed.feed(std::string_view(block.get(), size));
                fed.end();
                const std::string cut = "'" + corners.substr(0, size) + "'";
                // Every result the element exposes is compared, not only the corner count.
                ASSERT_EQ(whole.corners(), fed.corners()) << cut;
                ASSERT_EQ(whole.untexturedCorners(), fed.untexturedCorners()) << cut;
                ASSERT_EQ(whole.unreadable(), fed.unreadable()) << cut;
                ASSERT_EQ(whole.textureIndices(), fed.textureIndices()) << cut;
                ASSERT_EQ(whole.vertexIndices(), fed.vertexIndices()) << cut;
                ASSERT_EQ(whole.normalIndices(), fed.normalIndices()) << cut;
            }
        }
    }
}

}  // namespace
}  // namespace quorvane
