// Windows line ends for text that arrives in runs of any size: every line feed gets a carriage
// return before it, once; a line feed that already has one keeps just that one, and a lone
// carriage return stays as it is.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace quorvane {

class CrlfConverter {
public:
    // Converts the next part of data..end and moves data past it. The text returned is valid
    // until the next call.
    std::string_view convertSome(const char*& data, const char* end);

    // The text went on with a line that ended in CR LF, written by other means.
    void lineEnded() { lastByte_ = '\n'; }

private:
    static constexpr std::size_t scratchSize = 64 * 1024;

    std::unique_ptr<char[]> scratch_;  // made at the first call: most platforms never convert
    char lastByte_ = 0;                // the last byte of the text so far
};

}  // namespace quorvane
