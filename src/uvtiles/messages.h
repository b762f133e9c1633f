// The texts the library writes to standard output, in one place.
#pragma once

#include <cstdint>
#include <string>

namespace quorvane::messages {

// The text runs straight on after the colon, with no space before the path; each of these two
// messages ends in a line feed.
inline std::string openingFile(const std::string& path) { return "Opening file:" + path + "\n"; }
inline std::string writing(const std::string& path) { return "writing: " + path + "\n"; }
// Each of these three begins with a line feed and ends without one, so it starts on a fresh line
// after whatever was printed before.
inline std::string cannotOpen(const std::string& path) { return "\nCannot open the file: " + path; }
inline std::string cannotRead(const std::string& path) { return "\nCannot read the file: " + path; }
inline std::string cannotWrite(const std::string& path) { return "\nCannot write the file: " + path; }
// The count is printed in decimal by std::to_string.
inline std::string outsideGrid(std::uint64_t count) {
    return "texture coordinates outside tiles 0 to 511, in no tile file: " + std::to_string(count) + "\n";
}

}  // namespace quorvane::messages
