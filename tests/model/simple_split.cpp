#include "simple_split.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quorvane::model {

namespace {

// The exact decimal text of a float, with 200 decimals (exact in glibc: a float has at most 149).
std::string exactText(float value) {
    std::vector<char> exact(512);
    std::snprintf(exact.data(), exact.size(), "%.200f", static_cast<double>(value));
    return exact.data();
}

// Decimal digit strings of one length, as whole numbers: a + b and a - b (a >= b).
std::string addDigits(const std::string& a, const std::string& b) {
    std::string sum(a.size(), '0');
    int carry = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        const int digit = (a[i] - '0') + (b[i] - '0') + carry;
        sum[i] = static_cast<char>('0' + digit % 10);
        carry = digit / 10;
    }
    return carry != 0 ? "1" + sum : sum;
}

std::string subtractDigits(const std::string& a, const std::string& b) {
    std::string difference(a.size(), '0');
    int borrow = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        int digit = (a[i] - '0') - (b[i] - '0') - borrow;
        borrow = digit < 0 ? 1 : 0;
        difference[i] = static_cast<char>('0' + digit + 10 * borrow);
    }
    return difference;
}

// Rounds an exact decimal text ("-12.345...", at least seven decimals) to six decimals, halfway
// cases away from zero.
std::string roundedToSix(const std::string& text) {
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

}  // namespace

std::string fixed6(float value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return roundedToSix(exactText(value));
}

std::string movedFixed6(float value, int by) {
    if (by == 0 || !std::isfinite(value)) return fixed6(value);
    // value and by as whole numbers of 10^-200, digit strings of one length.
    const std::string exact = exactText(value);
    const bool negative = exact[0] == '-';
    const std::size_t point = exact.find('.');
    std::string integer = exact.substr(negative ? 1 : 0, point - (negative ? 1 : 0));
    std::string byDigits = std::to_string(by);
    const std::size_t width = std::max(integer.size(), byDigits.size()) + 1;
    integer.insert(0, width - integer.size(), '0');
    byDigits.insert(0, width - byDigits.size(), '0');
    const std::string a = integer + exact.substr(point + 1);
    const std::string b = byDigits + std::string(exact.size() - point - 1, '0');
    std::string digits;
    bool resultNegative = true;
    if (negative) {
        digits = addDigits(a, b);  // -(|value| + by)
    } else if (a >= b) {
        digits = subtractDigits(a, b);
        resultNegative = false;
    } else {
        digits = subtractDigits(b, a);  // -(by - value)
    }
    const std::size_t decimals = exact.size() - point - 1;
    std::string text = digits.substr(0, digits.size() - decimals);
    text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
    text = (resultNegative ? "-" : "") + text + "." + digits.substr(digits.size() - decimals);
    return roundedToSix(text);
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

std::vector<ModelLine> linesOfSource(std::string_view source, std::size_t heldBytes) {
    std::vector<ModelLine> lines;
    for (const Line& line : linesOf(source)) {
        const Coordinate coordinate = readLine(line, heldBytes);
        lines.push_back({line.text, !line.end.empty(), coordinate.isCoordinate, coordinate.u, coordinate.v});
    }
    return lines;
}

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
