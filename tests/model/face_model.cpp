/*
 * Computes the face report of OBJ text in two passes over whole lines. The first pass gathers
 * every "vt" coordinate that linesOfSource reads, counts it into its tile by the coordinate rule
 * and records how many coordinates lie above each line. The second pass reads each "f" and "l"
 * line's corners with readElement, resolves their texture indices against those coordinates and
 * judges the face by faceTile and spansTiles. One 19-digit index in any such line voids the whole
 * report.
 */
#include "face_model.h"

#include <algorithm>
#include <string>

#include "simple_split.h"

namespace quorvane::model {

namespace {

// Over a million corners a face is bad (the README's limit).
constexpr std::size_t mostCorners = 1'048'576;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An "f" or "l" line's corners as the README has them: words apart by spaces and tabs, up to a
// word that starts "#"; each "v", "v/vt", "v/vt/vn" or "v//vn" of optionally signed whole numbers.
struct ElementRead {
    // Every word before a comment counts as a corner, whether it can be read or not.
    std::size_t corners = 0;
    // Corners with an empty or missing texture field, as in "3" or "3//7".
    std::size_t untextured = 0;
    bool unreadable = false;
    bool uncertain = false;  // a number of 19 significant digits
    // Only texture indices that read as numbers, in corner order; an unreadable one is left out
    // and marks the element unreadable instead.
    std::vector<long long> textureIndices;
};

enum class Field { Absent, Number, Unreadable, Uncertain };

// Reads one slash-separated field as an optionally signed decimal, writing value only on Number.
// Example: "-007" skips the sign, strips the zeros to "7" and yields -7, while "0" keeps its last
// zero.
Field readField(std::string_view field, long long& value) {
    if (field.empty()) return Field::Absent;
    std::size_t k = field[0] == '+' || field[0] == '-' ? 1 : 0;
    const bool negative = field[0] == '-';
    if (k == field.size()) return Field::Unreadable;  // a sign alone
    for (std::size_t j = k; j < field.size(); ++j) {
        if (!isDigit(field[j])) return Field::Unreadable;
    }
    while (k + 1 < field.size() && field[k] == '0') ++k;  // leading zeros
    const std::string_view digits = field.substr(k);
    if (digits.size() >= 20) return Field::Unreadable;  // beyond 64 bits
    // Nineteen digits may or may not fit in a long long, so the field is reported as uncertain
    // instead of being passed to stoll.
    if (digits.size() == 19) return Field::Uncertain;
    value = std::stoll(std::string(digits));
    if (negative) value = -value;
    return Field::Number;
}

// Splits the text after the keyword into words and each word at every slash. Example: "4/2/9"
// gives the fields 4, 2 and 9 and the texture index 2, while "4//9" has an empty texture field and
// so counts as untextured.
ElementRead readElement(std::string_view rest) {
    ElementRead read;
    std::size_t k = 0;
    while (k < rest.size()) {
        while (k < rest.size() && isBlank(rest[k])) ++k;
        if (k == rest.size()) break;
        const std::size_t start = k;
        while (k < rest.size() && !isBlank(rest[k])) ++k;
        const std::string_view word = rest.substr(start, k - start);
        if (word[0] == '#') break;  // a comment to the line's end
        std::vector<std::string_view> fields;
        std::string_view remaining = word;
        for (std::size_t slash = remaining.find('/'); slash != std::string_view::npos; slash = remaining.find('/')) {
            fields.push_back(remaining.substr(0, slash));
            remaining.remove_prefix(slash + 1);
        }
        fields.push_back(remaining);
        ++read.corners;
        Field kinds[3] = {Field::Absent, Field::Absent, Field::Absent};
        long long values[3] = {};
        // With more than three fields every kind stays Absent, so the corner also counts as
        // unreadable and untextured.
        if (fields.size() > 3) {
            read.unreadable = true;
        } else {
            for (std::size_t f = 0; f < fields.size(); ++f) kinds[f] = readField(fields[f], values[f]);
        }
        for (const Field kind : kinds) {
            read.unreadable = read.unreadable || kind == Field::Unreadable;
            read.uncertain = read.uncertain || kind == Field::Uncertain;
        }
        if (kinds[0] == Field::Absent) read.unreadable = true;  // no vertex
        if (kinds[1] == Field::Absent) {
            ++read.untextured;
        } else if (kinds[1] == Field::Number) {
            read.textureIndices.push_back(values[1]);
        }
    }
    return read;
}

}  // namespace

std::optional<ModelFaceReport> modelFaceReport(std::string_view text, std::size_t listLimit) {
    const std::vector<ModelLine> lines = linesOfSource(text);
    ModelFaceReport report;
    std::vector<Uv> coordinates;
    // Entry i holds the number of coordinates on lines before i, so a negative index on line i
    // counts back from there.
    std::vector<std::uint64_t> coordinatesBefore(lines.size() + 1, 0);  // the coordinates above each line
    for (std::size_t i = 0; i < lines.size(); ++i) {
        coordinatesBefore[i + 1] = coordinatesBefore[i];
        if (!lines[i].coordinate) continue;
        const Uv uv{lines[i].u, lines[i].v};
        coordinates.push_back(uv);
        ++coordinatesBefore[i + 1];
        ++report.coordinates;
        const std::optional<FaceTile> tile = coordinateTile(uv);
        if (!tile) {
            ++report.coordinatesOutside;
            continue;
        }
        ModelTileCounts& counts = report.tiles[*tile];
        ++counts.coordinates;
        // The tile is the floor of u and of v, so equality means a whole number: u = 3.0 lies in
        // tile 3, on its border.
        if (uv[0] == tile->at(0) || uv[1] == tile->at(1)) {
            ++counts.onBorder;
            ++report.coordinatesOnBorder;
        }
    }
    // Records a face by its line counted from 1, only while fewer than listLimit are listed; with
    // the default limit of 0 nothing is listed.
    const auto list = [&](std::size_t line, bool spans, std::vector<FaceTile> tiles) {
        if (report.listed.size() < listLimit) report.listed.push_back({line + 1, spans, std::move(tiles)});
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i].text;
        const std::size_t keywordEnd = std::min(line.find_first_of(" \t"), line.size());
        const std::string_view keyword = std::string_view(line).substr(0, keywordEnd);
        // A keyword the text ends with, with nothing after it, begins no line of its kind.
        if ((keyword != "f" && keyword != "l") || (!lines[i].ended && keywordEnd == line.size())) continue;
        const ElementRead element = readElement(std::string_view(line).substr(keywordEnd));
        // One such index in any "f" or "l" line voids the whole report, not just this face.
        if (element.uncertain) return std::nullopt;
        // An "l" line becomes a face only when it is readable and carries texture indices; an
        // unreadable one is tallied apart.
        if (keyword == "l") {
            if (element.unreadable) {
                ++report.uncertainLines;
                continue;
            }
            if (element.textureIndices.empty()) continue;  // a line without texture indices is no face
        }
        ++report.faces;
        const auto bad = [&] {
            ++report.badFaces;
            list(i, false, {});
        };
        // A face with no corners, such as "f # note", is bad, and so is one with more than
        // mostCorners.
        if (element.unreadable || element.corners == 0 || element.corners > mostCorners) {
            bad();
            continue;
        }
        if (element.untextured == element.corners) {
            ++report.untexturedFaces;
            continue;
        }
        if (element.untextured > 0) {  // corners with and without texture indices
            bad();
            continue;
        }
        std::vector<Uv> uvs;
        for (const long long index : element.textureIndices) {
            // From 1, or back from the last coordinate above the line.
            const long long at = index > 0 ? index - 1 : static_cast<long long>(coordinatesBefore[i]) + index;
            // An index of 0 or one out of range stops the lookup and leaves uvs short, which the
            // next check reports as bad. Positive indices count into all coordinates of the text.
            // Example: index -2 on a line with 5 coordinates above gives at = 3, the fourth
            // coordinate.
            if (index == 0 || at < 0 || at >= static_cast<long long>(coordinates.size())) break;
            uvs.push_back(coordinates[static_cast<std::size_t>(at)]);
        }
        if (uvs.size() < element.textureIndices.size()) {
            bad();
            continue;
        }
        const std::optional<FaceTile> tile = faceTile(uvs);
        if (!tile) {
            ++report.facesOutside;
            continue;
        }
        ModelTileCounts& counts = report.tiles[*tile];
        ++counts.faces;
        // A face that does not span tiles counts only toward its tile.
        if (!spansTiles(uvs, *tile)) continue;
        ++counts.spanningFaces;
        ++report.spanningFaces;
        std::vector<FaceTile> tiles;
        for (const Uv& uv : uvs) {
            if (const std::optional<FaceTile> own = coordinateTile(uv)) tiles.push_back(*own);
        }
        // Sorting and removing duplicates orders the tiles by u then v; coordinates outside tiles
        // 0 to 511 are left out.
        std::sort(tiles.begin(), tiles.end());
        tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
        list(i, true, std::move(tiles));
    }
    return report;
}

}  // namespace quorvane::model
