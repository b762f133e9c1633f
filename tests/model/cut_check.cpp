// The cut of any text, judged by what must hold of it (see checks.h), with a reader of its own
// for the few line forms the geometry needs.
#include <array>
#include <charconv>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "checks.h"
#include "face_model.h"
#include "quorvane/cut.h"
#include "../test_support.h"

namespace quorvane::model {

namespace {

// Lines as OBJ readers end them: at "\r\n", "\n" or a lone "\r"; a leading byte-order mark is no
// part of the first.
std::vector<std::string_view> linesOf(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '\n' && text[k] != '\r') continue;
        lines.push_back(text.substr(start, k - start));
        if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
        start = k + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && isBlank(line[k])) ++k;
        const std::size_t start = k;
        while (k < line.size() && !isBlank(line[k])) ++k;
        if (k > start) words.push_back(line.substr(start, k - start));
    }
    return words;
}

// A corner's fields, between its slashes.
std::vector<std::string_view> fieldsOf(std::string_view word) {
    std::vector<std::string_view> fields;
    for (std::size_t slash = word.find('/'); slash != std::string_view::npos; slash = word.find('/')) {
        fields.push_back(word.substr(0, slash));
        word.remove_prefix(slash + 1);
    }
    fields.push_back(word);
    return fields;
}

std::string_view keywordOf(std::string_view line) {
    const std::vector<std::string_view> words = wordsOf(line);
    return words.empty() ? std::string_view() : words.front();
}

bool isElementLine(std::string_view line) {
    const std::string_view keyword = keywordOf(line);
    return keyword == "f" || keyword == "l" || keyword == "p";
}

bool isPointLine(std::string_view line) {
    const std::string_view keyword = keywordOf(line);
    return keyword == "v" || keyword == "vt" || keyword == "vn";
}

// A run of source element lines and the lines of the cut that took their place (indices from 0).
// Which piece came of which line of a run the text does not tell.
struct Replacement {
    std::vector<std::size_t> sourceLines;
    std::vector<std::size_t> cutLines;
};
using Replacements = std::vector<Replacement>;

// Lines of each kind, by their index among the text's lines: which "v", "vt" (holding a number)
// and "vn" line each is, from 0.
struct Numbering {
    std::vector<std::size_t> vertices;
    std::vector<std::size_t> coordinates;
    std::vector<std::size_t> normals;
};

// Whether a word is a plain decimal number: an optional sign, digits with an optional point, an
// optional exponent.
bool isPlainNumber(std::string_view word) {
    std::size_t k = 0;
    if (k < word.size() && (word[k] == '+' || word[k] == '-')) ++k;
    std::size_t digits = 0;
    while (k < word.size() && std::isdigit(static_cast<unsigned char>(word[k]))) ++k, ++digits;
    if (k < word.size() && word[k] == '.') {
        ++k;
        while (k < word.size() && std::isdigit(static_cast<unsigned char>(word[k]))) ++k, ++digits;
    }
    if (digits == 0) return false;
    if (k < word.size() && (word[k] == 'e' || word[k] == 'E')) {
        ++k;
        if (k < word.size() && (word[k] == '+' || word[k] == '-')) ++k;
        const std::size_t exponent = k;
        while (k < word.size() && std::isdigit(static_cast<unsigned char>(word[k]))) ++k;
        if (k == exponent) return false;
    }
    return k == word.size();
}

// The text's "v", "vt" and "vn" lines, when which "vt" lines count is plain: the library counts a
// "vt" line holding a number, and takes any line that starts "vt" for one; a text with such a
// line whose first word is not plainly a number or nothing is not judged here.
std::optional<Numbering> numberingOf(const std::vector<std::string_view>& lines) {
    Numbering numbering;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::vector<std::string_view> words = wordsOf(lines[k]);
        if (words.empty()) continue;
        if (words[0] == "v") numbering.vertices.push_back(k);
        if (words[0] == "vn") numbering.normals.push_back(k);
        if (words[0].substr(0, 2) != "vt") continue;
        if (words[0] != "vt") return std::nullopt;
        if (words.size() == 1) continue;
        if (!isPlainNumber(words[1])) return std::nullopt;
        numbering.coordinates.push_back(k);
    }
    return numbering;
}

// What an element line's indices name: for each corner the lines (by their index among the
// source's lines, or the cut's added lines by theirs plus addedBase), "-" for an index that names
// no line, and "=" and the word for a word that is no corner; and whether every index names a
// line above the element.
struct Resolved {
    std::string names;
    bool refersBack = true;
};

constexpr std::size_t addedBase = std::numeric_limits<std::size_t>::max() / 2;

Resolved resolve(const std::vector<std::string_view>& lines, std::size_t lineIndex, const Numbering& numbering,
                 const std::vector<std::size_t>& identity) {
    Resolved resolved;
    const std::vector<std::string_view> words = wordsOf(lines[lineIndex]);
    const std::vector<std::size_t>* kinds[3] = {&numbering.vertices, &numbering.coordinates, &numbering.normals};
    for (std::size_t w = 1; w < words.size(); ++w) {
        if (words[w].front() == '#') break;
        const std::vector<std::string_view> fields = fieldsOf(words[w]);
        std::string corner;
        bool cornerRefersBack = true;  // counted only where the word is a corner
        for (std::size_t f = 0; f < fields.size() && f < 3; ++f) {
            if (fields[f].empty() && f == 0) {  // no vertex: no corner
                corner = "=" + std::string(words[w]);
                break;
            }
            if (fields[f].empty()) {
                corner += "/";
                continue;
            }
            long long raw = 0;
            const auto read = std::from_chars(fields[f].data() + (fields[f][0] == '+' ? 1 : 0), fields[f].data() + fields[f].size(), raw);
            if (read.ec != std::errc{} || read.ptr != fields[f].data() + fields[f].size()) {
                corner = "=" + std::string(words[w]);
                break;
            }
            const std::vector<std::size_t>& kind = *kinds[f];
            const auto above = static_cast<long long>(std::lower_bound(kind.begin(), kind.end(), lineIndex) - kind.begin());
            const long long index = raw > 0 ? raw - 1 : above + raw;
            if (raw == 0 || index < 0 || index >= static_cast<long long>(kind.size())) {
                corner += "-/";
                continue;
            }
            cornerRefersBack = cornerRefersBack && index < above;
            corner += std::to_string(identity[kind[static_cast<std::size_t>(index)]]) + "/";
        }
        if (fields.size() > 3) corner = "=" + std::string(words[w]);
        if (corner[0] != '=') resolved.refersBack = resolved.refersBack && cornerRefersBack;
        resolved.names += corner + " ";
    }
    return resolved;
}

// A replacement keeps every vertex of the elements it replaces (a face's pieces share its
// corners, a line's runs its points) and refers back where they all did.
std::string checkReplacement(const std::vector<std::string_view>& before, const std::vector<std::string_view>& after,
                             const Replacement& replacement, const Numbering& sourceNumbering, const Numbering& cutNumbering,
                             const std::vector<std::size_t>& identity, bool refersBack) {
    std::vector<std::size_t> sourceIdentity(before.size());
    for (std::size_t k = 0; k < before.size(); ++k) sourceIdentity[k] = k;
    const auto vertexNames = [](const std::string& names) {
        std::vector<std::string> vertices;
        for (std::size_t start = 0; start < names.size();) {
            const std::size_t space = names.find(' ', start);
            const std::string corner = names.substr(start, space - start);
            vertices.push_back(corner.substr(0, corner.find('/')));
            start = space + 1;
        }
        return vertices;
    };
    std::vector<std::string> kept;
    for (const std::size_t line : replacement.cutLines) {
        const Resolved piece = resolve(after, line, cutNumbering, identity);
        if (refersBack && !piece.refersBack) {
            return "cut line " + std::to_string(line + 1) + " refers further down where its source line " +
                   std::to_string(replacement.sourceLines.front() + 1) + " did not";
        }
        for (std::string& vertex : vertexNames(piece.names)) kept.push_back(std::move(vertex));
    }
    std::sort(kept.begin(), kept.end());
    for (const std::size_t line : replacement.sourceLines) {
        for (const std::string& vertex : vertexNames(resolve(before, line, sourceNumbering, sourceIdentity).names)) {
            if (vertex[0] == '=' || vertex[0] == '-') continue;
            if (!std::binary_search(kept.begin(), kept.end(), vertex)) {
                return "source line " + std::to_string(line + 1) + ": vertex line " + vertex + " is in none of what replaced it";
            }
        }
    }
    return "";
}

// Walks the two texts' lines side by side: the cut's lines are the source's, each kept or, for an
// element line, replaced by element lines or written with other indices; "v", "vt" and "vn" lines
// are added between them and at the end. Each run of the source's element lines is matched with
// the cut's lines up to the source's next line: an element whose indices name the same lines is
// that element kept (perhaps renumbered), the rest are replacements. The names are compared
// where the texts' numbering is plain: kept elements name the same lines, replacements keep every
// vertex of what they replace, and what referred back still does.
std::string alignLines(std::string_view source, std::string_view cut, Replacements& replacements) {
    const std::vector<std::string_view> before = linesOf(source);
    const std::vector<std::string_view> after = linesOf(cut);
    struct Region {
        std::vector<std::size_t> sourceLines;
        std::vector<std::size_t> cutLines;  // element lines only
    };
    std::vector<Region> regions;
    std::vector<std::size_t> identity(after.size(), 0);  // of the cut's point lines: the source line, or an added one
    std::vector<std::size_t> sourceIdentity(before.size());
    for (std::size_t k = 0; k < before.size(); ++k) sourceIdentity[k] = k;
    std::size_t added = 0;
    std::size_t at = 0;
    for (std::size_t k = 0; k < before.size() || at < after.size();) {
        if (k < before.size() && at < after.size() && after[at] == before[k] && !isElementLine(before[k])) {
            identity[at++] = k++;
            continue;
        }
        if (at < after.size() && isPointLine(after[at])) {
            identity[at++] = addedBase + added++;
            continue;
        }
        if (k >= before.size() || !isElementLine(before[k])) {
            return k < before.size() ? "source line " + std::to_string(k + 1) + " lost" : "after the source's lines: " + std::string(after[at]);
        }
        Region region;
        while (k < before.size() && isElementLine(before[k])) region.sourceLines.push_back(k++);
        // The run goes on to the source's next line, kept; an added line may read the same, so
        // the source's lines up to its next element line (no line is added among them) must all
        // follow for it to be the source's.
        const auto sourceGoesOn = [&](std::size_t from) {
            if (k >= before.size() || after[from] != before[k]) return false;
            for (std::size_t j = 1; k + j < before.size() && !isElementLine(before[k + j]); ++j) {
                if (from + j >= after.size() || after[from + j] != before[k + j]) return false;
            }
            return true;
        };
        while (at < after.size() && !sourceGoesOn(at)) {
            if (isPointLine(after[at])) {
                identity[at++] = addedBase + added++;
            } else if (isElementLine(after[at])) {
                region.cutLines.push_back(at++);
            } else {
                return "in place of element lines: " + std::string(after[at]);
            }
        }
        regions.push_back(std::move(region));
    }
    const std::optional<Numbering> sourceNumbering = numberingOf(before);
    const std::optional<Numbering> cutNumbering = numberingOf(after);
    if (!sourceNumbering || !cutNumbering) {  // each run replaced as a whole
        for (const Region& region : regions) replacements.push_back({region.sourceLines, region.cutLines});
        return "";
    }
    for (const Region& region : regions) {
        std::size_t c = 0;
        for (std::size_t i = 0; i < region.sourceLines.size();) {
            const std::size_t line = region.sourceLines[i];
            const Resolved original = resolve(before, line, *sourceNumbering, sourceIdentity);
            const auto sameAs = [&](std::size_t sourceLine, std::size_t cutLine) {
                return resolve(after, cutLine, *cutNumbering, identity).names == resolve(before, sourceLine, *sourceNumbering, sourceIdentity).names;
            };
            if (c < region.cutLines.size() && sameAs(line, region.cutLines[c])) {
                if (original.refersBack && !resolve(after, region.cutLines[c], *cutNumbering, identity).refersBack) {
                    return "source line " + std::to_string(line + 1) + " referred back, its cut line " +
                           std::to_string(region.cutLines[c] + 1) + " does not";
                }
                ++i;
                ++c;
                continue;
            }
            if (c < region.cutLines.size() && after[region.cutLines[c]] == before[line]) {
                return "source line " + std::to_string(line + 1) + " kept as it is, its indices naming other lines";
            }
            // A replacement: the source's lines up to the next one kept, and the cut's lines up to it.
            Replacement replacement;
            bool refersBack = true;
            while (i < region.sourceLines.size() &&
                   !(c < region.cutLines.size() && sameAs(region.sourceLines[i], region.cutLines[c]))) {
                replacement.sourceLines.push_back(region.sourceLines[i]);
                refersBack = refersBack && resolve(before, region.sourceLines[i], *sourceNumbering, sourceIdentity).refersBack;
                ++i;
                const std::size_t nextKept = i;
                while (c < region.cutLines.size() && !(nextKept < region.sourceLines.size() && sameAs(region.sourceLines[nextKept], region.cutLines[c]))) {
                    replacement.cutLines.push_back(region.cutLines[c++]);
                }
            }
            if (std::string problem = checkReplacement(before, after, replacement, *sourceNumbering, *cutNumbering, identity, refersBack);
                !problem.empty()) {
                return problem;
            }
            replacements.push_back(std::move(replacement));
        }
        if (c < region.cutLines.size()) return "cut line " + std::to_string(region.cutLines[c] + 1) + " replaces nothing";
    }
    return "";
}

struct Geometry {
    std::vector<std::array<double, 3>> positions;
    std::vector<std::vector<std::size_t>> faces;  // vertex indices from 0
    std::map<std::size_t, std::size_t> faceAtLine;  // the face of a line, by the line's index from 0
    bool trianglesOnly = true;
};

bool readNumber(std::string_view word, double& value) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    const auto read = std::from_chars(word.data(), word.data() + word.size(), value);
    return read.ec == std::errc{} && read.ptr == word.data() + word.size() && std::isfinite(value) && std::abs(value) < 1e4;
}

// An index as written, from 1 or counting back from count lines so far, as an index from 0 below
// total; or nothing.
std::optional<std::size_t> indexOf(std::string_view field, std::size_t soFar, std::size_t total) {
    long long raw = 0;
    const auto read = std::from_chars(field.data(), field.data() + field.size(), raw);
    if (read.ec != std::errc{} || read.ptr != field.data() + field.size() || raw == 0 || std::abs(raw) > 1'000'000'000) {
        return std::nullopt;
    }
    const long long index = raw > 0 ? raw - 1 : static_cast<long long>(soFar) + raw;
    if (index < 0 || index >= static_cast<long long>(total)) return std::nullopt;
    return static_cast<std::size_t>(index);
}

struct LineCounts {
    std::size_t vertices = 0;
    std::size_t coordinates = 0;
    std::size_t normals = 0;
};

// A face's vertices, when each corner is "v", "v/vt", "v/vt/vn" or "v//vn" of one form for all,
// with every index naming a line that exists.
std::optional<std::vector<std::size_t>> faceOf(const std::vector<std::string_view>& words, const LineCounts& soFar,
                                               const LineCounts& total) {
    std::vector<std::size_t> face;
    std::optional<bool> textured;
    for (std::size_t k = 1; k < words.size(); ++k) {
        const std::vector<std::string_view> fields = fieldsOf(words[k]);
        if (fields.size() > 3) return std::nullopt;
        const bool hasTexture = fields.size() >= 2 && !fields[1].empty();
        if (textured && *textured != hasTexture) return std::nullopt;
        textured = hasTexture;
        const auto vertex = indexOf(fields[0], soFar.vertices, total.vertices);
        if (!vertex) return std::nullopt;
        if (hasTexture && !indexOf(fields[1], soFar.coordinates, total.coordinates)) return std::nullopt;
        if (fields.size() == 3 && !indexOf(fields[2], soFar.normals, total.normals)) return std::nullopt;
        if (fields.size() == 2 && fields[1].empty()) return std::nullopt;
        face.push_back(*vertex);
    }
    return face;
}

// A text's positions and faces, when every "v" line holds three moderate numbers, every "vt" line
// a number and every face reads whole; else nothing (the geometry is then not judged: what the
// cut leaves as it is, it cannot mend).
std::optional<Geometry> geometryOf(std::string_view text) {
    Geometry geometry;
    const std::vector<std::string_view> lines = linesOf(text);
    LineCounts total;
    for (const std::string_view line : lines) {
        const std::string_view keyword = keywordOf(line);
        // The library takes any line that starts "vt" for a coordinate line, other readers
        // only "vt" and a blank: which lines count is then not plain.
        if (keyword.substr(0, 2) == "vt" && keyword != "vt") return std::nullopt;
        total.vertices += keyword == "v" ? 1 : 0;
        total.coordinates += keyword == "vt" ? 1 : 0;
        total.normals += keyword == "vn" ? 1 : 0;
    }
    LineCounts soFar;
    for (std::size_t lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        const std::vector<std::string_view> words = wordsOf(lines[lineIndex]);
        if (words.empty()) continue;
        if (words[0] == "v") {
            std::array<double, 3> position{};
            if (words.size() < 4) return std::nullopt;
            for (std::size_t k = 0; k < 3; ++k) {
                if (!readNumber(words[k + 1], position[k])) return std::nullopt;
            }
            geometry.positions.push_back(position);
            ++soFar.vertices;
        } else if (words[0] == "vt") {
            double u = 0.0;
            if (words.size() < 2 || !readNumber(words[1], u)) return std::nullopt;
            ++soFar.coordinates;
        } else if (words[0] == "vn") {
            ++soFar.normals;
        } else if (words[0] == "f") {
            std::optional<std::vector<std::size_t>> face = faceOf(words, soFar, total);
            if (!face) return std::nullopt;
            geometry.trianglesOnly = geometry.trianglesOnly && face->size() == 3;
            geometry.faceAtLine[lineIndex] = geometry.faces.size();
            geometry.faces.push_back(std::move(*face));
        }
    }
    return geometry;
}

// Newell's normal of a face: its length is twice the area of a planar face.
std::array<double, 3> newellNormal(const Geometry& geometry, const std::vector<std::size_t>& face) {
    std::array<double, 3> normal{};
    for (std::size_t k = 0; k < face.size(); ++k) {
        const auto& a = geometry.positions[face[k]];
        const auto& b = geometry.positions[face[(k + 1) % face.size()]];
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return normal;
}

double faceArea(const Geometry& geometry, const std::vector<std::size_t>& face) {
    const std::array<double, 3> normal = newellNormal(geometry, face);
    return std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]) / 2.0;
}

// Whether every corner lies in the plane of the face's normal through its first corner.
bool isPlanar(const Geometry& geometry, const std::vector<std::size_t>& face) {
    const std::array<double, 3> normal = newellNormal(geometry, face);
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (length == 0.0) return false;
    const auto& origin = geometry.positions[face.front()];
    for (const std::size_t vertex : face) {
        const auto& p = geometry.positions[vertex];
        const double distance = ((p[0] - origin[0]) * normal[0] + (p[1] - origin[1]) * normal[1] + (p[2] - origin[2]) * normal[2]) / length;
        if (std::abs(distance) > 1e-9) return false;
    }
    return true;
}

// Whether a planar face's outline is simple: no two edges that do not share a corner meet. A
// face that crosses itself has no area to compare: Newell's normal adds its loops' signed areas.
bool isSimple(const Geometry& geometry, const std::vector<std::size_t>& face) {
    const std::array<double, 3> normal = newellNormal(geometry, face);
    const std::size_t drop = std::abs(normal[0]) >= std::abs(normal[1]) && std::abs(normal[0]) >= std::abs(normal[2]) ? 0
                             : std::abs(normal[1]) >= std::abs(normal[2])                                                ? 1
                                                                                                                         : 2;
    const auto flat = [&](std::size_t k) {
        const auto& p = geometry.positions[face[k % face.size()]];
        return std::array<double, 2>{p[drop == 0 ? 1 : 0], p[drop == 2 ? 1 : 2]};
    };
    const auto turn = [](std::array<double, 2> a, std::array<double, 2> b, std::array<double, 2> c) {
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    };
    const std::size_t n = face.size();
    if (n > 2000) return false;  // left unchecked: too long to compare every pair
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // the edges meet at the first corner
            const auto a = flat(i), b = flat(i + 1), c = flat(j), d = flat(j + 1);
            const double abc = turn(a, b, c), abd = turn(a, b, d), cda = turn(c, d, a), cdb = turn(c, d, b);
            if (((abc <= 0.0 && abd >= 0.0) || (abc >= 0.0 && abd <= 0.0)) && ((cda <= 0.0 && cdb >= 0.0) || (cda >= 0.0 && cdb <= 0.0))) {
                return false;
            }
        }
    }
    return true;
}

// Whether a planar face's outline turns one way only. The cut's pieces follow the face's texture
// outline, their sides straight in space between points of its edges: only where the outline in
// space is convex too do they cover the face once (a dent may be crossed by a side).
bool isConvex(const Geometry& geometry, const std::vector<std::size_t>& face) {
    const std::array<double, 3> normal = newellNormal(geometry, face);
    int turn = 0;
    for (std::size_t k = 0; k < face.size(); ++k) {
        const auto& a = geometry.positions[face[k]];
        const auto& b = geometry.positions[face[(k + 1) % face.size()]];
        const auto& c = geometry.positions[face[(k + 2) % face.size()]];
        const std::array<double, 3> ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const std::array<double, 3> bc{c[0] - b[0], c[1] - b[1], c[2] - b[2]};
        const double along = normal[0] * (ab[1] * bc[2] - ab[2] * bc[1]) + normal[1] * (ab[2] * bc[0] - ab[0] * bc[2]) +
                             normal[2] * (ab[0] * bc[1] - ab[1] * bc[0]);
        if (along == 0.0) continue;
        const int sign = along > 0.0 ? 1 : -1;
        if (turn != 0 && sign != turn) return false;
        turn = sign;
    }
    return true;
}

double areaOf(const Geometry& geometry) {
    double sum = 0.0;
    for (const std::vector<std::size_t>& face : geometry.faces) sum += faceArea(geometry, face);
    return sum;
}

// The area of every run of planar faces with simple, convex outlines rewritten is that of what
// took their place.
std::string checkAreaOfEachFace(const Geometry& before, const Geometry& after, const Replacements& replacements) {
    for (const Replacement& run : replacements) {
        double area = 0.0;
        bool planar = true;
        for (const std::size_t line : run.sourceLines) {
            const auto face = before.faceAtLine.find(line);
            if (face == before.faceAtLine.end()) continue;  // an "l" line
            const std::vector<std::size_t>& corners = before.faces[face->second];
            planar = planar && isPlanar(before, corners) && isSimple(before, corners) && isConvex(before, corners);
            area += faceArea(before, before.faces[face->second]);
        }
        if (!planar) continue;
        double pieces = 0.0;
        for (const std::size_t line : run.cutLines) {
            const auto piece = after.faceAtLine.find(line);
            if (piece != after.faceAtLine.end()) pieces += faceArea(after, after.faces[piece->second]);
        }
        if (std::abs(pieces - area) > 1e-5 * (1.0 + area)) {
            return "the faces of line " + std::to_string(run.sourceLines.front() + 1) + " on had area " +
                   std::to_string(area) + ", their pieces " + std::to_string(pieces);
        }
    }
    return "";
}

// The length of the edges that one face alone uses: a crack or a T-junction lengthens it. By
// their vertex pair, or, for a mesh closed by position (each face with "v" lines of its own), by
// the pair of their positions.
template <class End>
double borderOf(const Geometry& geometry, End end) {
    using Key = decltype(end(std::size_t{0}));
    std::map<std::pair<Key, Key>, std::pair<int, double>> edges;
    for (const std::vector<std::size_t>& face : geometry.faces) {
        for (std::size_t k = 0; k < face.size(); ++k) {
            const std::size_t a = face[k];
            const std::size_t b = face[(k + 1) % face.size()];
            if (end(a) == end(b)) continue;
            const auto& p = geometry.positions[a];
            const auto& q = geometry.positions[b];
            auto& edge = edges[{std::min(end(a), end(b)), std::max(end(a), end(b))}];
            ++edge.first;
            edge.second = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
        }
    }
    double length = 0.0;
    for (const auto& [pair, edge] : edges) length += edge.first == 1 ? edge.second : 0.0;
    return length;
}

std::string checkGeometry(std::string_view source, std::string_view cut, const Replacements& replacements, bool checkPositions) {
    const std::optional<Geometry> before = geometryOf(source);
    if (!before) return "";
    const std::optional<Geometry> after = geometryOf(cut);
    if (!after) return "the cut mesh's geometry does not read where the source's does";
    if (std::string problem = checkAreaOfEachFace(*before, *after, replacements); !problem.empty()) return problem;
    // The added positions are the nearest floats of the exact points: a few parts in 10^7.
    const double scale = 1e-5 * (1.0 + areaOf(*before));
    if (before->trianglesOnly && std::abs(areaOf(*after) - areaOf(*before)) > scale) {
        return "the area changed: " + std::to_string(areaOf(*before)) + " to " + std::to_string(areaOf(*after));
    }
    const auto index = [](std::size_t vertex) { return vertex; };
    const double indexBorder = borderOf(*before, index);
    if (std::abs(borderOf(*after, index) - indexBorder) > 1e-5 * (1.0 + indexBorder)) {
        return "the border length by vertex changed (a crack or T-junction): " + std::to_string(indexBorder) + " to " +
               std::to_string(borderOf(*after, index));
    }
    // By position it may shrink: a new point can land where a neighbour already had a corner, and
    // mend a T-junction the source had.
    const auto position = [](const Geometry& geometry) { return [&geometry](std::size_t vertex) { return geometry.positions[vertex]; }; };
    const double border = borderOf(*before, position(*before));
    const double cutBorder = borderOf(*after, position(*after));
    if (checkPositions && cutBorder - border > 1e-5 * (1.0 + border)) {
        return "the border length by position changed (a crack or T-junction): " + std::to_string(border) + " to " +
               std::to_string(cutBorder);
    }
    return "";
}

}  // namespace

std::string checkCut(std::string_view source) {
    test::TempDir folder;
    const std::string sourcePath = folder.file("mesh.obj");
    const std::string cutPath = folder.file("mesh.cut.obj");
    test::writeFile(sourcePath, source);
    const Result<CutReport> cut = quorvane::cut(sourcePath, cutPath);
    if (!cut.ok()) {
        // Refused, writing nothing, where an element names a line past the last of its kind: the
        // added lines would take that place.
        const Error& error = cut.errors.front();
        const std::vector<std::string_view> lines = linesOf(source);
        const bool named = error.line >= 1 && error.line <= lines.size();
        const std::string_view line = named ? lines[static_cast<std::size_t>(error.line - 1)] : std::string_view();
        const bool elementLine = named && (isElementLine(line) || keywordOf(line) == "p");
        if (error.cause == Errc::indexPastLast && error.problem.kind == ElementProblem::Kind::IndexPastLast &&
            elementLine && !test::exists(cutPath)) {
            return "";
        }
        return "the cut failed: " + test::failuresText(cut.errors);
    }
    const std::string cutText = test::readFile(cutPath);
    Replacements replacements;
    if (std::string problem = alignLines(source, cutText, replacements); !problem.empty()) return problem;
    // Which faces of the cut mesh span tiles, by the tests' own model of the face report (where
    // it can tell: not for an index of 19 digits).
    if (const std::optional<ModelFaceReport> report = modelFaceReport(cutText)) {
        if (report->spanningFaces != cut.value.facesLeftWhole) {
            return std::to_string(report->spanningFaces) + " faces of the cut mesh span tiles, " +
                   std::to_string(cut.value.facesLeftWhole) + " were left whole";
        }
    }
    // Where edges at one place had too many points to share, each kept its own: a crack there is
    // what the report says.
    return checkGeometry(source, cutText, replacements, cut.value.placesNotShared == 0);
}

}  // namespace quorvane::model
