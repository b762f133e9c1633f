/*
 * Checks that cleanLayerName rewrites a NUL-terminated name in place, turning each byte found in
 * forbiddenNameChars into an underscore and leaving every other byte unchanged, non-ASCII and
 * control bytes included. One test compares fixed names with expected results; the other checks
 * random names of every length from 0 to 300 byte by byte.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "names/layer_name.h"
#include "quorvane.h"

namespace quorvane {
namespace {

TEST(CleanLayerName, ReplacesEachForbiddenCharacterByAnUnderscore) {
    const struct {
        std::string name;
        std::string cleaned;
    } cases[] = {
        {"Head:Detail?2", "Head_Detail_2"},
        {"a/b\\c|d", "a_b_c_d"},
        {"***", "___"},
        {"<\"x\">", "__x__"},
        {"\\/*?:<>\"|", "_________"},
        {"Layer 1.final", "Layer 1.final"},
        {"snake_case already", "snake_case already"},
        {"", ""},
        {"caf\xC3\xA9 \xFF\x80:\x01\t", "caf\xC3\xA9 \xFF\x80_\x01\t"},  // other bytes stay as they are
    };
    for (const auto& c : cases) {
        // A copy is changed in place, so c.name stays intact for the failure message.
        std::string buffer = c.name;
        EXPECT_EQ(cleanLayerName(buffer.data()), 4.0f);
        EXPECT_EQ(buffer, c.cleaned) << c.name;
    }
}

// Every length in a buffer of exactly that size, so that AddressSanitizer sees any byte read or
// written past the terminating NUL.
TEST(CleanLayerName, StaysInsideBuffersOfEveryLength) {
    const std::string alphabet = "ab _.\\/*?:<>\"|\x80\xFF";
    // A fixed seed builds the same names on every run, so a failure repeats.
    std::mt19937 random(3);
    for (std::size_t length = 0; length <= 300; ++length) {
        std::string name;
        for (std::size_t i = 0; i < length; ++i) name += alphabet[random() % alphabet.size()];
        auto buffer = std::make_unique<char[]>(length + 1);
        std::copy(name.begin(), name.end(), buffer.get());
        buffer[length] = '\0';
        ASSERT_EQ(cleanLayerName(buffer.get()), 4.0f);
        for (std::size_t i = 0; i < length; ++i) {
            // The expected byte comes from the same set the function uses, so this model keeps no
            // list of its own.
            const bool forbidden = forbiddenNameChars.find(name[i]) != std::string_view::npos;
            ASSERT_EQ(buffer[i], forbidden ? '_' : name[i]) << "length " << length << ", byte " << i;
        }
        // The terminator at the buffer's last byte must come through untouched.
        ASSERT_EQ(buffer[length], '\0');
    }
}

}  // namespace
}  // namespace quorvane
