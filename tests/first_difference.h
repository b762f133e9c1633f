// Where two texts first differ, said so that a failing test shows it: the byte, its line and
// column, and each text's line there with its unprintable bytes escaped.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace quorvane::test {

namespace difference_detail {

// A line of text, at most 120 bytes of it, with every byte outside printable ASCII as \xHH.
inline std::string shown(std::string_view line) {
    std::string text;
    for (const char c : line.substr(0, 120)) {
        if (c >= 0x20 && c < 0x7f) {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            text += escaped;
        }
    }
    return line.size() > 120 ? text + "..." : text;
}

// The line around offset: from the byte after the line feed before it to the next line feed.
inline std::string_view lineAt(std::string_view text, std::size_t offset) {
    const std::size_t feed = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
    const std::size_t start = feed == std::string_view::npos ? 0 : feed + 1;
    const std::size_t end = std::min(text.find('\n', start), text.size());
    return text.substr(start, end - start);
}

}  // namespace difference_detail

// Empty when the texts are the same; else where they first differ.
inline std::string firstDifference(std::string_view expected, std::string_view actual) {
    if (expected == actual) return "";
    const auto [e, a] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const auto offset = static_cast<std::size_t>(e - expected.begin());
    const std::string_view before = expected.substr(0, offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    using difference_detail::lineAt;
    using difference_detail::shown;
    return "first difference at byte " + std::to_string(offset) + " (line " + std::to_string(line) + ", column " +
           std::to_string(offset - lineStart + 1) + ") of " + std::to_string(expected.size()) + " expected bytes and " +
           std::to_string(actual.size()) + " actual ones\n  expected: " +
           (offset < expected.size() ? shown(lineAt(expected, offset)) : "(its end)") +
           "\n  actual:   " + (offset < actual.size() ? shown(lineAt(actual, offset)) : "(its end)");
}

}  // namespace quorvane::test
