// The three numbers of a position or normal line ("v", "vn"), as the cut reads them to make new
// points between old ones.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <string_view>
#include <system_error>

namespace quorvane {

using Point3 = std::array<double, 3>;

// The first count numbers after a line's keyword; 0 for any that is missing or unreadable.
inline Point3 readPoint(std::string_view text, std::size_t count = 3) {
    Point3 values{};
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && *p != ' ' && *p != '\t') ++p;  // the keyword
    for (std::size_t k = 0; k < count; ++k) {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        const char* token = p;
        while (p < end && *p != ' ' && *p != '\t') ++p;
        if (token < p && *token == '+') ++token;  // from_chars takes no plus sign
        double read = 0.0;
        if (std::from_chars(token, p, read).ec == std::errc{}) values[k] = read;
    }
    return values;
}

}  // namespace quorvane
