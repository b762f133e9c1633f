// formatFixed6, which prints every texture coordinate of a tile file, on every one of the 2^32
// float bit patterns, against an oracle of its documented rule (include/quorvane/numbers.h):
// printf's "%f" of the value widened to double, except that a value exactly halfway between two
// six-decimal results is rounded away from zero (0.0078125 is 0.007813).
//
// The oracle shares nothing with the library: the C library's snprintf("%.6f") of the widened
// value (glibc's is exact, halfway cases to even, and prints "inf", "nan" and their signs); and,
// apart from it, the halfway cases found by exact arithmetic: a value is halfway when value times
// 2,000,000 is an odd whole number (a product exact in double: the float's 24 bits times the 14
// of 15,625 and a power of two), and such a value is printed by snprintf("%.7f") exactly, its
// last digit a 5, which is dropped and the rest rounded up by hand. The halfway cases are the
// floats m / 128 with m odd, 2^23 of each sign: the test counts them too.
//
// Built and run only with the CMake option QUORVANE_EXHAUSTIVE_TESTS (off by default), on as
// many threads as the machine has cores. QUORVANE_EXHAUSTIVE_STRIDE=N checks every Nth bit
// pattern only, for a quick look.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quorvane/numbers.h"

namespace {

// Adds one in the last place of a decimal text's magnitude ("-0.999999" to "-1.000000").
std::string roundedUp(std::string text) {
    std::size_t k = text.size();
    while (k-- > 0) {
        if (text[k] == '.') continue;
        if (text[k] == '-') break;
        if (text[k] != '9') {
            ++text[k];
            return text;
        }
        text[k] = '0';
    }
    text.insert(k + 1, "1");  // past the sign, or at the start
    return text;
}

// Whether the value is exactly halfway between two six-decimal results.
bool isHalfway(float value) {
    const double scaled = static_cast<double>(value) * 2'000'000.0;  // exact
    return std::isfinite(scaled) && scaled == std::floor(scaled) && std::fmod(std::fabs(scaled), 2.0) == 1.0;
}

// What the rule prints for the value.
std::string expectedText(float value, bool halfway) {
    char text[96];
    if (!halfway) {
        std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value));
        return text;
    }
    std::snprintf(text, sizeof text, "%.7f", static_cast<double>(value));
    std::string seven = text;
    if (seven.back() != '5') return "(the oracle: " + seven + " is no halfway case)";
    seven.pop_back();
    return roundedUp(seven);
}

std::uint64_t strideFromEnvironment() {
    const char* text = std::getenv("QUORVANE_EXHAUSTIVE_STRIDE");
    const unsigned long long stride = text != nullptr ? std::strtoull(text, nullptr, 10) : 1;
    return stride == 0 ? 1 : stride;
}

TEST(FormatFixed6, PrintsEveryFloatAsPrintfWouldWithHalfwayCasesAwayFromZero) {
    constexpr std::uint64_t patterns = std::uint64_t{1} << 32;
    constexpr std::uint64_t chunk = std::uint64_t{1} << 20;
    const std::uint64_t stride = strideFromEnvironment();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::uint64_t> nextChunk{0};
    std::atomic<std::uint64_t> checked{0};
    std::atomic<std::uint64_t> halfwayCases{0};
    std::atomic<std::uint64_t> wrong{0};
    std::mutex firstWrongMutex;
    std::vector<std::string> firstWrong;
    const auto start = std::chrono::steady_clock::now();
    const auto work = [&] {
        std::uint64_t ownChecked = 0;
        std::uint64_t ownHalfway = 0;
        std::uint64_t ownWrong = 0;
        for (std::uint64_t from; (from = nextChunk.fetch_add(chunk)) < patterns;) {
            // The first pattern of the chunk that the stride takes.
            for (std::uint64_t bits = (from + stride - 1) / stride * stride; bits < from + chunk; bits += stride) {
                const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
                const bool halfway = isHalfway(value);
                char printed[quorvane::maxFixed6Length + 16];
                const std::size_t length = quorvane::formatFixed6(value, printed);
                const std::string expected = expectedText(value, halfway);
                ++ownChecked;
                ownHalfway += halfway ? 1 : 0;
                if (length <= quorvane::maxFixed6Length && std::string(printed, length) == expected) continue;
                ++ownWrong;
                const std::lock_guard<std::mutex> lock(firstWrongMutex);
                if (firstWrong.size() < 20) {
                    char pattern[16];
                    std::snprintf(pattern, sizeof pattern, "0x%08X", static_cast<unsigned>(bits));
                    firstWrong.push_back(std::string(pattern) + ": printed \"" +
                                         std::string(printed, std::min(length, quorvane::maxFixed6Length)) + "\" (" +
                                         std::to_string(length) + " characters), expected \"" + expected + "\"");
                }
            }
        }
        checked += ownChecked;
        halfwayCases += ownHalfway;
        wrong += ownWrong;
    };
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k) pool.emplace_back(work);
    for (std::thread& thread : pool) thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "checked " << checked << " bit patterns (every " << stride << ") on " << threads << " threads in " << seconds
              << " s: " << halfwayCases << " halfway cases, " << wrong << " printed otherwise than the rule\n";
    EXPECT_EQ(checked.load(), (patterns + stride - 1) / stride);
    if (stride == 1) {
        EXPECT_EQ(halfwayCases.load(), std::uint64_t{1} << 24);  // m / 128, m odd below 2^24, either sign
    }
    std::sort(firstWrong.begin(), firstWrong.end());
    std::string list;
    for (const std::string& line : firstWrong) list += "\n  " + line;
    EXPECT_EQ(wrong.load(), 0u) << "among them:" << list;
}

}  // namespace
