/*
 * Turns a FaceReport into each of the tool's outputs: a fixed-width table with totals, check's
 * short verdict, one ordered JSON object, and a SARIF log. Each ends with the listed faces.
 * isClean decides both check's verdict and the JSON's ok flag. The SARIF log is printed once with
 * an empty results array and cut there. The results are then printed between the two halves at the
 * same indentation and handed to the caller's writer in pieces.
 */
#include "report_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quorvane/numbers.h"
#include "quorvane/version.h"
#include "sentences.h"

namespace quorvane::cli {

namespace {

std::string count(std::uint64_t value) { return std::to_string(value); }

// "(0.500000, 1.000000)", with the library's own exact printing.
std::string coordinateText(UvPair uv) {
    char u[maxFixed6Length];
    char v[maxFixed6Length];
    // formatFixed6's result bounds each string, so the buffers need no terminating null.
    return "(" + std::string(u, formatFixed6(uv.u, u)) + ", " + std::string(v, formatFixed6(uv.v, v)) + ")";
}

std::string tileRow(const TileCounts& tile) {
    char row[160];
    // The widths match the header in reportText so the columns line up; a label longer than 10
    // characters pushes the rest of its row right, and snprintf cuts a row at 159 characters.
    std::snprintf(row, sizeof row, "%-10s %5d %5d %12llu %10llu %10llu %10llu\n", tileLabel(tile.tile).c_str(),
                  tile.tile.u, tile.tile.v, static_cast<unsigned long long>(tile.coordinates),
                  static_cast<unsigned long long>(tile.onBorder), static_cast<unsigned long long>(tile.faces),
                  static_cast<unsigned long long>(tile.spanningFaces));
    return row;
}

std::string listedText(const FaceReport& report) {
    if (report.listed.empty()) return "";
    // listed may hold fewer faces than the counts, so the heading says how many are shown.
    std::string text = "faces that span tiles or are bad (the first " + std::to_string(report.listed.size()) + "):\n";
    for (const ListedFace& face : report.listed) {
        text += "  line " + count(face.line) + ": ";
        text += face.kind == ListedFace::Kind::Bad ? "bad, " + problemText(face.problem) : std::string("spans");
        if (!face.tiles.empty()) {
            // A bad face reads "bad, PROBLEM; tiles A B" and a spanning face reads "spans A B", so
            // the word tiles is added only after a bad face's problem.
            text += face.kind == ListedFace::Kind::Bad ? "; tiles" : "";
            for (const Tile& tile : face.tiles) text += " " + tileLabel(tile);
        }
        if (!face.coordinates.empty()) {
            text += ":";
            for (const UvPair& uv : face.coordinates) text += " " + coordinateText(uv);
            // Only some corners' coordinates may be kept; for example, 7 corners with 4
            // coordinates kept ends the line with "and 3 more".
            if (face.corners > face.coordinates.size()) text += " and " + count(face.corners - face.coordinates.size()) + " more";
        }
        text += "\n";
    }
    return text;
}

// The float as the shortest decimal that reads back as it: 0.95, not 0.949999988079071.
double shortestDecimal(float value) {
    // NaN and infinities go back unchanged, and nlohmann's writer prints a non-finite number as
    // null.
    if (!std::isfinite(value)) return static_cast<double>(value);  // written as null
    char text[32];
    // to_chars with no format gives the shortest text that reads back as the same float, so 0.95f
    // becomes "0.95", which from_chars reads as the double 0.95 rather than the float widened.
    const auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = 0.0;
    std::from_chars(text, written.ptr, shortest);
    return shortest;
}

// Only a count of exactly 1 takes the singular: plural(0, "face", "faces") gives "0 faces".
std::string plural(std::uint64_t n, const char* one, const char* many) { return count(n) + " " + (n == 1 ? one : many); }

using ordered_json = nlohmann::ordered_json;

// As JSON judges it: what its writer would not write as it is.
bool isUtf8(const std::string& text) {
    // With the default strict error handler, dump throws type_error on invalid UTF-8; that throw
    // is the test.
    try {
        (void)ordered_json(text).dump();
        return true;
    } catch (const ordered_json::type_error&) {
        return false;
    }
}

// Two lowercase hex digits for each byte.
std::string hexOf(std::string_view bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The high half of the byte comes first: byte 0x3A gives "3" then "a".
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

ordered_json coordinatesJson(const FaceReport& report) {
    return {{"total", report.coordinates}, {"on_border", report.coordinatesOnBorder}, {"outside", report.coordinatesOutside}};
}

ordered_json facesJson(const FaceReport& report) {
    return {{"total", report.faces},
            {"spanning", report.spanningFaces},
            {"bad", report.badFaces},
            {"untextured", report.untexturedFaces},
            {"outside", report.facesOutside}};
}

ordered_json tilesJson(const FaceReport& report) {
    ordered_json tiles = ordered_json::array();
    for (const TileCounts& tile : report.tiles) {
        // A tile with no UDIM number still gets a row, with udim null.
        tiles.push_back({{"name", tileLabel(tile.tile)},
                         {"udim", hasUdimNumber(tile.tile) ? ordered_json(udimNumber(tile.tile)) : ordered_json(nullptr)},
                         {"u", tile.tile.u},
                         {"v", tile.tile.v},
                         {"coordinates", tile.coordinates},
                         {"on_border", tile.onBorder},
                         {"faces", tile.faces},
                         {"spanning_faces", tile.spanningFaces}});
    }
    return tiles;
}

ordered_json listedFaceJson(const ListedFace& face) {
    // Every kind but Bad is written as "spanning".
    ordered_json entry = {{"line", face.line},
                          {"kind", face.kind == ListedFace::Kind::Bad ? "bad" : "spanning"},
                          {"corners", face.corners}};
    // problem appears only for bad faces, while tiles and coordinates are always present, as empty
    // arrays when nothing was kept.
    if (face.kind == ListedFace::Kind::Bad) entry["problem"] = problemText(face.problem);
    ordered_json faceTiles = ordered_json::array();
    for (const Tile& tile : face.tiles) faceTiles.push_back(tileLabel(tile));
    entry["tiles"] = faceTiles;
    ordered_json coordinates = ordered_json::array();
    // Each coordinate becomes a two-element [u, v] array of shortest decimals.
    for (const UvPair& uv : face.coordinates) coordinates.push_back({shortestDecimal(uv.u), shortestDecimal(uv.v)});
    entry["coordinates"] = coordinates;
    return entry;
}

ordered_json listedJson(const FaceReport& report) {
    ordered_json listed = ordered_json::array();
    for (const ListedFace& face : report.listed) listed.push_back(listedFaceJson(face));
    return listed;
}

}  // namespace

bool isClean(const FaceReport& report) {
    // Untextured faces and coordinates on a tile border do not make a report unclean.
    return report.spanningFaces == 0 && report.badFaces == 0 && report.facesOutside == 0 &&
           report.coordinatesOutside == 0;
}

std::string reportText(const FaceReport& report) {
    char header[160];
    // These widths must stay in step with tileRow's format.
    std::snprintf(header, sizeof header, "%-10s %5s %5s %12s %10s %10s %10s\n", "tile", "u", "v", "coordinates",
                  "on border", "faces", "spanning");
    std::string text = header;
    for (const TileCounts& tile : report.tiles) text += tileRow(tile);
    text += "coordinates: " + count(report.coordinates) + ", on a tile border: " + count(report.coordinatesOnBorder) +
            ", outside tiles 0 to 511: " + count(report.coordinatesOutside) + "\n";
    text += "faces: " + count(report.faces) + ", spanning tiles: " + count(report.spanningFaces) +
            ", bad: " + count(report.badFaces) + ", untextured: " + count(report.untexturedFaces) +
            ", outside tiles 0 to 511: " + count(report.facesOutside) + "\n";
    return text + listedText(report);
}

std::string checkText(const FaceReport& report) {
    if (isClean(report)) {
        return "ok: " + plural(report.faces, "face", "faces") + " in " + plural(report.tiles.size(), "tile", "tiles") +
               "; none spans tiles, none is bad or outside tiles 0 to 511\n";
    }
    std::string text;
    // Each finding gets a line only when its count is nonzero, in a fixed order; a report that is
    // unclean only through outside coordinates gets just that one line.
    if (report.spanningFaces > 0) text += plural(report.spanningFaces, "face spans", "faces span") + " tiles\n";
    if (report.badFaces > 0) text += plural(report.badFaces, "face is", "faces are") + " bad\n";
    if (report.facesOutside > 0) {
        text += plural(report.facesOutside, "face lies", "faces lie") + " outside tiles 0 to 511\n";
    }
    if (report.coordinatesOutside > 0) {
        text += plural(report.coordinatesOutside, "texture coordinate lies", "texture coordinates lie") +
                " outside tiles 0 to 511\n";
    }
    return text + listedText(report);
}

std::string reportJson(const FaceReport& report, const std::string& sourcePath) {
    // Keys in the documented order.
    ordered_json object;
    object["source"] = sourcePath;
    // The text has U+FFFD for each byte that is not UTF-8 (a path in another encoding): the
    // exact name goes beside it.
    if (!isUtf8(sourcePath)) object["source_bytes"] = hexOf(sourcePath);
    object["ok"] = isClean(report);
    object["coordinates"] = coordinatesJson(report);
    object["faces"] = facesJson(report);
    object["tiles"] = tilesJson(report);
    object["listed"] = listedJson(report);
    // The replace handler writes U+FFFD for invalid UTF-8 instead of throwing, which is why
    // source_bytes is added above.
    return object.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

namespace {

// A path as a URI reference: relative stays relative; every byte but the unreserved ones and '/'
// percent-encoded. '\' is a folder separator on Windows alone, and '/' there; elsewhere it is
// part of a name.
std::string uriOf(const std::string& path) {
    std::string uri;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // The byte is taken as unsigned before isalnum, so bytes above 127 stay in range and are
        // escaped; for example, "my mesh.obj" becomes "my%20mesh.obj".
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += c;
#if defined(_WIN32)
        } else if (c == '\\') {
            uri += '/';
#endif
        } else {
            char escaped[4];
            // Four chars hold exactly '%', two hex digits and the terminator.
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            uri += escaped;
        }
    }
    return uri;
}

std::string findingText(const ListedFace& face) {
    if (face.kind == ListedFace::Kind::Bad) return "bad face: " + problemText(face.problem);
    std::string tiles;
    // Labels are joined by single spaces, with none in front.
    for (const Tile& tile : face.tiles) tiles += (tiles.empty() ? "" : " ") + tileLabel(tile);
    return "face spans tiles " + tiles;
}

// The order here sets ruleIndex in sarifResult (spanning-face 0, bad-face 1), so reordering the
// rules means changing both.
ordered_json sarifRules() {
    return ordered_json::array(
        {{{"id", "spanning-face"},
          {"shortDescription", {{"text", "A face spans UV tiles"}}},
          {"fullDescription",
           {{"text", "The face's texture coordinates reach out of the closed square of the tile that holds the "
                     "centre of their box, so its texture runs over a tile line."}}},
          {"defaultConfiguration", {{"level", "warning"}}}},
         {{"id", "bad-face"},
          {"shortDescription", {{"text", "A face cannot be read"}}},
          {"fullDescription",
           {{"text", "The face's corners cannot be read, mix corners with and without texture indices, or name "
                     "a texture coordinate that is not there."}}},
          {"defaultConfiguration", {{"level", "error"}}}}});
}

// This is the same layout and bad-UTF-8 handling as reportJson, so the frame and the results are
// indented alike.
std::string printed(const ordered_json& value) { return value.dump(2, ' ', false, ordered_json::error_handler_t::replace); }

ordered_json sarifResult(const ListedFace& face, const std::string& uri) {
    const bool bad = face.kind == ListedFace::Kind::Bad;
    return {{"ruleId", bad ? "bad-face" : "spanning-face"},
            {"ruleIndex", bad ? 1 : 0},
            {"level", bad ? "error" : "warning"},
            {"message", {{"text", findingText(face)}}},
            {"locations",
             ordered_json::array({{{"physicalLocation",
                                    {{"artifactLocation", {{"uri", uri}}}, {"region", {{"startLine", face.line}}}}}}})}};
}

// The log printed without results, cut where they go, and the indentation of its results' key:
// the results are the log's last value, so their empty array is the text's last "[]".
struct SarifFrame {
    std::string head;  // up to the results' "["
    std::string tail;  // from their "]" to the final line feed
    std::string keyIndent;
};

SarifFrame sarifFrame() {
    const ordered_json run = {
        {"tool",
         {{"driver", {{"name", "quorvane"}, {"semanticVersion", QUORVANE_VERSION_STRING}, {"rules", sarifRules()}}}}},
        {"results", ordered_json::array()}};
    const ordered_json log = {{"version", "2.1.0"},
                              {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                              {"runs", ordered_json::array({run})}};
    const std::string text = printed(log) + "\n";
    // The results' empty array is the log's last "[]"; cut falls one past its '[', so head ends
    // with '[' and tail starts with ']'.
    const std::size_t cut = text.rfind("[]") + 1;
    // keyLine starts the line holding the results key, and the spaces up to its first character
    // are the key's indent: 6 here, since the run object sits inside runs inside the log.
    const std::size_t keyLine = text.rfind('\n', cut) + 1;
    return {text.substr(0, cut), text.substr(cut), std::string(text.find_first_not_of(' ', keyLine) - keyLine, ' ')};
}

// A result as the whole log prints it: on a line of its own, one level deeper than the key.
void appendResult(std::string& text, const ordered_json& result, const std::string& indent) {
    // Each result starts a new line after '[' or ','; every line feed inside its own print is
    // followed by indent so that nested lines keep their depth.
    text += '\n';
    text += indent;
    for (const char c : printed(result)) {
        text += c;
        if (c == '\n') text += indent;
    }
}

}  // namespace

void writeSarif(const FaceReport& report, const std::string& sourcePath, const std::function<void(const std::string&)>& write) {
    // Pieces large enough that writing them costs nothing, small beside a log of many faces.
    constexpr std::size_t pieceBytes = 64 << 10;
    const SarifFrame frame = sarifFrame();
    const std::string resultIndent = frame.keyIndent + "  ";
    const std::string uri = uriOf(sourcePath);
    std::string piece = frame.head;
    for (std::size_t k = 0; k < report.listed.size(); ++k) {
        // A comma goes before every result but the first, so none trails.
        if (k > 0) piece += ',';
        appendResult(piece, sarifResult(report.listed[k], uri), resultIndent);
        // A piece is written and emptied once it reaches pieceBytes, so a piece can pass that size
        // by up to one result.
        if (piece.size() >= pieceBytes) {
            write(piece);
            piece.clear();
        }
    }
    // With results, the closing ']' goes on its own line at the key's indent; with none, head and
    // tail rejoin into "[]" as the frame printed them.
    if (!report.listed.empty()) piece += "\n" + frame.keyIndent;
    // There is always at least one write: whatever is left, joined to the tail that ends in a line
    // feed.
    write(piece + frame.tail);
}

}  // namespace quorvane::cli
