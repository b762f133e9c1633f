// How every writer prints an element's corner.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace quorvane {

// A corner's numbers as a file writes them, from 1; 0 where it has no texture coordinate or normal.
struct CornerNumbers {
    std::uint64_t vertex = 0;
    std::uint64_t coordinate = 0;
    std::uint64_t normal = 0;
};

// Appends " v", " v/vt", " v/vt/vn" or " v//vn".
inline void appendCorner(std::string& out, const CornerNumbers& corner) {
    const auto number = [&out](std::uint64_t value) {
        char digits[24];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    };
    out += ' ';
    number(corner.vertex);
    if (corner.coordinate != 0) {
        out += '/';
        number(corner.coordinate);
    }
    if (corner.normal != 0) {
        out += corner.coordinate != 0 ? "/" : "//";
        number(corner.normal);
    }
}

}  // namespace quorvane
