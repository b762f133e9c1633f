#include "simple_split.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quorvane::model {

std::string fixed6(float value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::vector<char> exact(512);
    std::snprintf(exact.data(), exact.size(), "%.200f", static_cast<double>(value));  // exact in glibc
    const std::string text = exact.data();
    const std::size_t point = text.find('.');
    std::string kept = text.substr(0, point + 7);
    if (text[point + 7] >= '5') {  // a tie or more: away from zero
        std::size_t i = kept.size();
        while (i-- > 0) {
            if (kept[i] == '.') continue;
            if (kept[i] == '-') {
                kept.insert(i + 1, "1");
                break;
            }
            if (kept[i] != '9') {
                ++kept[i];
                break;
            }
            kept[i] = '0';
            if (i == 0) kept.insert(0, "1");
        }
    }
    return kept;
}

namespace {

struct Coordinate {
    bool isCoordinate = false;
    float u = 0;
    float v = 0;
};

// A line cut in its parts: what comes before its "vt" (a byte-order mark, blanks), the text from
// its "vt", and its line end.
struct Line {
    std::string mark;    // the byte-order mark of the first line
    std::string indent;  // spaces and tabs
    std::string text;
    std::string end;     // "\n", "\r\n", "\r" or nothing
};

// strtof, but decimal only: a "0x" is read as the 0 before the x.
float readDecimal(const char* text, char** end) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        *end = const_cast<char*>(digits + 1);
        return *p == '-' ? -0.0f : 0.0f;
    }
    return std::strtof(text, end);
}

Coordinate readLine(const Line& line, std::size_t heldBytes) {
    Coordinate coordinate;
    if (line.text.compare(0, 2, "vt") != 0) return coordinate;
    const std::string held = (line.text + line.end).substr(0, heldBytes);
    const std::string text = held.substr(2);  // stops at the first NUL for strtof
    char* afterU = nullptr;
    coordinate.u = readDecimal(text.c_str(), &afterU);
    if (afterU == text.c_str()) return coordinate;
    coordinate.isCoordinate = true;
    char* afterV = nullptr;
    coordinate.v = readDecimal(afterU, &afterV);
    if (afterV == afterU) coordinate.v = 0;
    return coordinate;
}

std::vector<Line> linesOf(std::string_view source) {
    std::vector<Line> lines;
    for (std::size_t start = 0; start < source.size();) {
        std::size_t end = start;
        while (end < source.size() && source[end] != '\n' && source[end] != '\r') ++end;
        Line line;
        std::size_t textStart = start;
        if (start == 0 && source.substr(0, 3) == "\xEF\xBB\xBF") textStart = 3;
        line.mark = std::string(source.substr(start, textStart - start));
        while (textStart < end && (source[textStart] == ' ' || source[textStart] == '\t')) ++textStart;
        line.indent = std::string(source.substr(start + line.mark.size(), textStart - start - line.mark.size()));
        line.text = std::string(source.substr(textStart, end - textStart));
        if (end < source.size()) {
            const bool crlf = source[end] == '\r' && end + 1 < source.size() && source[end + 1] == '\n';
            line.end = crlf ? "\r\n" : std::string(1, source[end]);
        }
        lines.push_back(line);
        start = end + line.end.size();
    }
    return lines;
}

int tileIndex(float c) {
    const double below = std::floor(static_cast<double>(c));
    return below >= 0 && below < 512 ? static_cast<int>(below) : -1;
}

std::string fileName(int u, int v) {
    if (u < 10) return "tile_" + std::to_string(1001 + u + 10 * v) + ".obj";
    return "tile_u" + std::to_string(u) + "_v" + std::to_string(v) + ".obj";
}

}  // namespace

std::map<std::string, std::string> splitSource(std::string_view source, std::size_t heldBytes) {
    const std::vector<Line> lines = linesOf(source);
    std::vector<Coordinate> coordinates(lines.size());
    std::map<std::pair<int, int>, bool> tiles;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        coordinates[i] = readLine(lines[i], heldBytes);
        const int u = tileIndex(coordinates[i].u);
        const int v = tileIndex(coordinates[i].v);
        if (coordinates[i].isCoordinate && u >= 0 && v >= 0) tiles[{u, v}] = true;
    }
    std::map<std::string, std::string> files;
    for (const auto& [tile, marked] : tiles) {
        std::string content;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            if (!coordinates[i].isCoordinate) {
                content += line.mark + line.indent + line.text + line.end;
                continue;
            }
            const bool own = tileIndex(coordinates[i].u) == tile.first && tileIndex(coordinates[i].v) == tile.second;
            // An indentation longer than what is held stays.
            content += line.mark + (line.indent.size() > heldBytes ? line.indent : "");
            content += "vt " + (own ? fixed6(coordinates[i].u) + " " + fixed6(coordinates[i].v) : "0.000000 0.000000") +
                       (line.end.empty() ? "\n" : line.end);
        }
        // UDIM numbers collide only for u of 10 or more, which keep their u/v name.
        files[fileName(tile.first, tile.second)] = content;
    }
    return files;
}

}  // namespace quorvane::model
