// How every writer prints an element's corner.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvane {

// A corner's numbers as a file writes them, from 1; 0 where it has no texture coordinate or normal.
struct CornerNumbers {
    std::uint64_t vertex = 0;
    std::uint64_t coordinate = 0;
    std::uint64_t normal = 0;
};

// The most a corner's text takes: a blank, three numbers of up to 20 digits and two slashes.
inline constexpr std::size_t maxCornerText = 1 + 3 * 20 + 2;

// Writes " v", " v/vt", " v/vt/vn" or " v//vn" into a buffer with room for maxCornerText bytes
// and returns where it ends. Into a buffer, because appending a corner's pieces to a string one
// by one had cost per-tile meshes about 30 % of their writer's instructions.
inline char* printCorner(char* out, const CornerNumbers& corner) {
    const auto number = [&out](std::uint64_t value) {
        // Numbers of 32 bits, as in nearly every file, are converted without 64-bit divisions.
        if (value <= UINT32_MAX) {
            out = std::to_chars(out, out + 10, static_cast<std::uint32_t>(value)).ptr;
        } else {
            out = std::to_chars(out, out + 20, value).ptr;
        }
    };
    *out++ = ' ';
    number(corner.vertex);
    if (corner.coordinate != 0) {
        *out++ = '/';
        number(corner.coordinate);
    }
    if (corner.normal != 0) {
        *out++ = '/';
        if (corner.coordinate == 0) *out++ = '/';
        number(corner.normal);
    }
    return out;
}

inline void appendCorner(std::string& out, const CornerNumbers& corner) {
    char text[maxCornerText];
    out.append(text, printCorner(text, corner));
}

}  // namespace quorvane
