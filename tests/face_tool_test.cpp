// The tool's face-aware commands on the example strip, whose third quad reaches over the line
// u = 1: check's verdict and status, the JSON report against its documented fields, check's
// SARIF log against one built here and its URI of the source, a split by faces read back with
// tinyobjloader, the layout picture's pixels, and real OBJ files of assimp's test models.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>

#if defined(QUORVANE_TOOL_DRAWS_PICTURES)
#  include <cairo.h>
#endif

#include "obj_reader.h"
#include "first_difference.h"
#include "test_support.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string strip = QUORVANE_EXAMPLES "/crossing/output.obj";

TEST(Check, ExitsThreeAndSaysWhatWhenAFaceSpansTiles) {
    TempDir folder;
    writeFile(folder.file("clean.obj"), "vt 0 0\nvt 1 0\nvt 1 1\nf 1/1 2/2 3/3\n");
    writeFile(folder.file("bad.obj"), "vt 0.5 0.5\nf 1/1 2/1 3/4\nvt -3 0.5\n");
    const struct {
        std::string path;
        int status;
        std::string output;
    } cases[] = {
        {folder.file("clean.obj"), 0, "ok: 1 face in 3 tiles; none spans tiles, none is bad or outside tiles 0 to 511\n"},
        {strip, 3,
         "1 face spans tiles\n"
         "faces that span tiles or are bad (the first 1):\n"
         "  line 27: spans 1001 1002: (0.950000, 0.100000) (1.350000, 0.100000) (1.350000, 0.900000) (0.950000, 0.900000)\n"},
        {folder.file("bad.obj"), 3,
         "1 face is bad\n1 texture coordinate lies outside tiles 0 to 511\n"
         "faces that span tiles or are bad (the first 1):\n"
         "  line 2: bad, texture index 4 past the last coordinate (2)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ChildRun run = runTool({"check", c.path});
        EXPECT_EQ(run.exitCode, c.status) << run.errors;
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, "");
    }
    const ChildRun missing = runTool({"check", folder.file("missing.obj")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.output, "");
    EXPECT_EQ(missing.errors.rfind("quorvane: cannot open the source " + folder.file("missing.obj") + ": ", 0), 0u);
}

// The fields the README documents, with their types; throws on the first that is wrong.
void expectReportSchema(const json& report) {
    const auto count = [](const json& object, const char* key) {
        if (!object.at(key).is_number_unsigned()) throw std::runtime_error(std::string(key) + " is not a count");
    };
    if (!report.is_object() || !report.at("source").is_string() || !report.at("ok").is_boolean()) {
        throw std::runtime_error("source or ok");
    }
    for (const char* key : {"total", "on_border", "outside"}) count(report.at("coordinates"), key);
    for (const char* key : {"total", "spanning", "bad", "untextured", "outside"}) count(report.at("faces"), key);
    for (const json& tile : report.at("tiles")) {
        if (!tile.at("name").is_string() || !(tile.at("udim").is_number_unsigned() || tile.at("udim").is_null()) ||
            !tile.at("u").is_number_integer() || !tile.at("v").is_number_integer()) {
            throw std::runtime_error("a tile's name, udim, u or v");
        }
        for (const char* key : {"coordinates", "on_border", "faces", "spanning_faces"}) count(tile, key);
    }
    for (const json& face : report.at("listed")) {
        count(face, "line");
        count(face, "corners");
        const std::string kind = face.at("kind").get<std::string>();
        if (kind != "spanning" && kind != "bad") throw std::runtime_error("kind " + kind);
        if ((kind == "bad") != face.contains("problem")) throw std::runtime_error("problem without bad, or bad without");
        for (const json& name : face.at("tiles")) {
            if (!name.is_string()) throw std::runtime_error("a listed tile");
        }
        for (const json& uv : face.at("coordinates")) {
            if (!uv.is_array() || uv.size() != 2 || !uv[0].is_number() || !uv[1].is_number()) {
                throw std::runtime_error("a listed coordinate");
            }
        }
    }
}

TEST(Tiles, ReportsAsOneJsonObjectOfTheDocumentedFields) {
    for (const char* command : {"tiles", "check"}) {
        SCOPED_TRACE(command);
        const ChildRun run = runTool({command, strip, "--json", "--list", "5"});
        EXPECT_EQ(run.exitCode, std::string(command) == "check" ? 3 : 0);
        const json report = json::parse(run.output);
        EXPECT_NO_THROW(expectReportSchema(report)) << run.output;
        EXPECT_EQ(report["ok"], false);
        EXPECT_EQ(report["faces"]["total"], 3);
        EXPECT_EQ(report["faces"]["spanning"], 1);
        EXPECT_EQ(report["coordinates"]["total"], 12);
        ASSERT_EQ(report["tiles"].size(), 2u);
        EXPECT_EQ(report["tiles"][1]["udim"], 1002);
        EXPECT_EQ(report["tiles"][1]["faces"], 2);
        EXPECT_EQ(report["tiles"][1]["spanning_faces"], 1);
        ASSERT_EQ(report["listed"].size(), 1u);
        EXPECT_EQ(report["listed"][0]["line"], 27);
        EXPECT_EQ(report["listed"][0]["tiles"], json({"1001", "1002"}));
    }
    // A schema check that cannot fail would prove nothing.
    json broken = json::parse(runTool({"tiles", strip, "--json"}).output);
    broken["faces"]["bad"] = "none";
    EXPECT_THROW(expectReportSchema(broken), std::exception);
}

// A mesh whose report lists every kind of face: line 4 spans tiles, line 5 is bad.
const char* const spanningAndBad = "vt 0.5 0.5\nvt 1.5 0.5\nvt 0.2 0.2\nf 1/1 2/2 3/3\nf 1/1 2/9 3/3\n";

// The bytes that hex, two digits a byte, stands for; throws on anything else.
std::string bytesOfHex(const std::string& hex) {
    if (hex.size() % 2 != 0) throw std::runtime_error("an odd number of hex digits");
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        std::size_t used = 0;
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), &used, 16));
        if (used != 2) throw std::runtime_error("not hex: " + hex.substr(i, 2));
    }
    return bytes;
}

// A source name that is not UTF-8 is written with U+FFFD, which loses it: its exact bytes go
// beside it, and only then.
TEST(Tiles, ReportsTheExactBytesOfASourceNameThatIsNotUtf8) {
    TempDir folder;
    const struct {
        const char* name;
        bool utf8;
    } cases[] = {
        {"plain.obj", true},
        {"caf\xc3\xa9 \xe2\x82\xac.obj", true},    // é and €
        {"m\xff\xfe.obj", false},                  // bytes that never occur in UTF-8
        {"caf\xe9.obj", false},                     // é in Latin-1
        {"cut\xe2\x82.obj", false},                // a character cut short
        {"half\xed\xa0\x80.obj", false},          // a UTF-16 surrogate
    };
    for (const auto& c : cases) {
        const std::string path = folder.file(c.name);
        SCOPED_TRACE(path);
        writeFile(path, spanningAndBad);
        for (const char* command : {"tiles", "check"}) {
            const ChildRun run = runTool({command, path, "--json"});
            ASSERT_EQ(run.exitCode, std::string(command) == "check" ? 3 : 0) << run.errors;
            const json report = json::parse(run.output);
            EXPECT_NO_THROW(expectReportSchema(report)) << run.output;
            if (c.utf8) {
                EXPECT_EQ(report["source"], path);
                EXPECT_FALSE(report.contains("source_bytes"));
            } else {
                EXPECT_NE(report["source"], path);  // not even representable in JSON
                ASSERT_TRUE(report.contains("source_bytes")) << run.output;
                EXPECT_EQ(bytesOfHex(report["source_bytes"].get<std::string>()), path);
            }
        }
    }
}

// The keys the README's table of the JSON report lists, in its order: each row's key, and for an
// object or an array the keys its meaning names (those in backquotes outside parentheses).
std::vector<std::pair<std::string, std::vector<std::string>>> documentedJsonKeys() {
    const std::string readme = readFile(QUORVANE_EXAMPLES "/../README.md");
    std::size_t at = readme.find("### The JSON report");
    if (at == std::string::npos) throw std::runtime_error("no JSON section in the README");
    std::vector<std::pair<std::string, std::vector<std::string>>> keys;
    for (at = readme.find("\n| `", at); at != std::string::npos && at == readme.find("\n| `", at);
         at = readme.find('\n', at + 1)) {
        const std::string row = readme.substr(at + 1, readme.find('\n', at + 1) - at - 1);
        const std::size_t typeStart = row.find(" | ") + 3;
        const std::size_t meaningStart = row.find(" | ", typeStart) + 3;
        const std::string type = row.substr(typeStart, meaningStart - 3 - typeStart);
        keys.emplace_back(row.substr(3, row.find('`', 3) - 3), std::vector<std::string>{});
        if (type != "object" && type != "array") continue;
        int depth = 0;
        for (std::size_t i = meaningStart; i < row.size(); ++i) {
            depth += row[i] == '(' ? 1 : row[i] == ')' ? -1 : 0;
            if (row[i] != '`') continue;
            const std::size_t end = row.find('`', i + 1);
            const std::string word = row.substr(i + 1, end - i - 1);
            if (depth == 0 && word.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string::npos) {
                keys.back().second.push_back(word);
            }
            i = end;
        }
    }
    return keys;
}

std::vector<std::string> keysOf(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// The documented keys that object has, in the documented order.
std::vector<std::string> documentedKeysOf(const nlohmann::ordered_json& object, const std::vector<std::string>& documented) {
    std::vector<std::string> keys;
    for (const std::string& key : documented) {
        if (object.contains(key)) keys.push_back(key);
    }
    return keys;
}

// The README's order is the tool's, for every key the tool writes: the optional ones included
// (a bad face's problem, the bytes of a name that is not UTF-8), none undocumented.
TEST(Tiles, WritesTheJsonKeysInTheOrderTheReadmeLists) {
    const auto documented = documentedJsonKeys();
    ASSERT_GE(documented.size(), 6u);
    TempDir folder;
    const std::string path = folder.file("m\xff.obj");
    writeFile(path, spanningAndBad);
    const ChildRun run = runTool({"tiles", path, "--json", "--list", "5"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto report = nlohmann::ordered_json::parse(run.output);
    ASSERT_EQ(report["listed"].size(), 2u);  // one face that spans, one that is bad
    std::vector<std::string> topLevel;
    for (const auto& [key, nested] : documented) topLevel.push_back(key);
    EXPECT_EQ(keysOf(report), documentedKeysOf(report, topLevel));
    for (const auto& [key, nested] : documented) {
        if (nested.empty()) continue;
        SCOPED_TRACE(key);
        const nlohmann::ordered_json& value = report.at(key);
        if (value.is_object()) {
            EXPECT_EQ(keysOf(value), nested);
            continue;
        }
        for (const auto& element : value) EXPECT_EQ(keysOf(element), documentedKeysOf(element, nested));
    }
}

// check --format sarif: a mesh of many findings, every third face spanning tiles 1001 and 1002,
// every seventh one bad (two problems in turn), the rest clean; the faces start on line 5.
std::string manyFindings(int faces) {
    std::string mesh = "vt 0.2 0.2\nvt 0.8 0.2\nvt 0.5 0.8\nvt 1.4 0.2\n";
    for (int k = 0; k < faces; ++k) {
        mesh += k % 14 == 1   ? "f 1/1 2/0 3/3\n"
                : k % 14 == 8 ? "f 1/1 2/9 3/3\n"
                : k % 3 == 0  ? "f 1/1 2/4 3/3\n"
                              : "f 1/1 2/2 3/3\n";
    }
    return mesh;
}

// The results manyFindings' mesh holds, as a SARIF result each, the first limit of them.
nlohmann::ordered_json manyFindingsResults(int faces, const std::string& uri, std::size_t limit) {
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    for (int k = 0; k < faces && results.size() < limit; ++k) {
        const bool bad = k % 14 == 1 || k % 14 == 8;
        if (!bad && k % 3 != 0) continue;
        const std::string message = k % 14 == 1   ? "bad face: texture index 0"
                                    : k % 14 == 8 ? "bad face: texture index 9 past the last coordinate (4)"
                                                  : "face spans tiles 1001 1002";
        nlohmann::ordered_json location;
        location["physicalLocation"]["artifactLocation"]["uri"] = uri;
        location["physicalLocation"]["region"]["startLine"] = 5 + k;
        nlohmann::ordered_json result;
        result["ruleId"] = bad ? "bad-face" : "spanning-face";
        result["ruleIndex"] = bad ? 1 : 0;
        result["level"] = bad ? "error" : "warning";
        result["message"]["text"] = message;
        result["locations"] = nlohmann::ordered_json::array({location});
        results.push_back(result);
    }
    return results;
}

// A log of thousands of results, written as they come, is byte for byte the log a JSON writer
// prints of the whole tree at once (the tool's description of itself taken from a clean log), on
// one thread or several, with or without a limit.
TEST(CheckSarif, WritesALogOfManyFindingsAsTheWholeTreePrintsIt) {
    TempDir folder;
    const std::string clean = folder.file("clean.obj");
    writeFile(clean, "vt 0.2 0.2\nvt 0.8 0.2\nvt 0.5 0.8\nf 1/1 2/2 3/3\n");
    const ChildRun cleanRun = runTool({"check", clean, "--format", "sarif"});
    ASSERT_EQ(cleanRun.exitCode, 0) << cleanRun.errors;
    const nlohmann::ordered_json cleanLog = nlohmann::ordered_json::parse(cleanRun.output);
    const nlohmann::ordered_json& tool = cleanLog.at("runs").at(0).at("tool");
    EXPECT_EQ(tool.at("driver").at("name"), "quorvane");

    constexpr int faces = 6000;  // 2,572 results, about 1.3 MB of log
    const std::string mesh = folder.file("many.obj");
    writeFile(mesh, manyFindings(faces));
    // The source's URI as the tool writes it (NamesTheSourceAsAUriReference checks it; on Windows
    // the folder's drive and separators are encoded).
    const ChildRun first = runTool({"check", mesh, "--format", "sarif", "--list", "1"});
    ASSERT_EQ(first.exitCode, 3) << first.errors;
    const std::string uri = nlohmann::json::parse(first.output)
                                .at("runs").at(0).at("results").at(0).at("locations").at(0)
                                .at("physicalLocation").at("artifactLocation").at("uri");
    const struct {
        std::vector<std::string> options;
        std::size_t limit;
    } cases[] = {
        {{}, SIZE_MAX},
        {{"--threads", "4"}, SIZE_MAX},
        {{"--list", "1000", "--threads", "3"}, 1000},
        {{"--list", "0"}, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"check", mesh, "--format", "sarif"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ChildRun run = runTool(arguments);
        ASSERT_EQ(run.exitCode, 3) << run.errors;
        EXPECT_EQ(run.errors, "");
        nlohmann::ordered_json runObject;
        runObject["tool"] = tool;
        runObject["results"] = manyFindingsResults(faces, uri, c.limit);
        nlohmann::ordered_json log;
        log["version"] = "2.1.0";
        log["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
        log["runs"] = nlohmann::ordered_json::array({runObject});
        const std::string expected = log.dump(2) + "\n";
        EXPECT_EQ(firstDifference(expected, run.output), "");
    }
}

// The source as a URI reference: every byte outside the unreserved set and '/' percent-encoded,
// so that a code-scanning view opens the very file. A '\' is a folder separator on Windows alone;
// elsewhere it is part of a name.
TEST(CheckSarif, NamesTheSourceAsAUriReference) {
    TempDir folder;
    const struct {
        const char* name;
        const char* uri;
    } cases[] = {
        {"mesh.obj", "mesh.obj"},  // first: the folder's own URI comes from it
        {"strip 1.obj", "strip%201.obj"},
        {"a-b_c~d.obj", "a-b_c~d.obj"},
        {"100%+#.obj", "100%25%2B%23.obj"},
        {"caf\xc3\xa9.obj", "caf%C3%A9.obj"},
        {"m\xff.obj", "m%FF.obj"},
        {"sub/mesh.obj", "sub/mesh.obj"},
#if defined(_WIN32)
        {"sub\\other.obj", "sub/other.obj"},
#else
        {"back\\slash.obj", "back%5Cslash.obj"},
        {"what?.obj", "what%3F.obj"},
        {"c:mesh.obj", "c%3Amesh.obj"},
#endif
    };
    std::string folderUri;
    for (const auto& c : cases) {
        const std::string path = folder.file(c.name);
        SCOPED_TRACE(path);
        fs::create_directories(fs::path(path).parent_path());
        writeFile(path, spanningAndBad);
        const ChildRun run = runTool({"check", path, "--format", "sarif"});
        ASSERT_EQ(run.exitCode, 3) << run.errors;
        const json results = json::parse(run.output).at("runs").at(0).at("results");
        ASSERT_EQ(results.size(), 2u);
        for (const json& result : results) {
            const std::string uri = result.at("locations").at(0).at("physicalLocation").at("artifactLocation").at("uri");
            if (folderUri.empty()) folderUri = uri.substr(0, uri.size() - std::strlen(c.uri) - 1);
            EXPECT_EQ(uri, folderUri + "/" + c.uri);
        }
    }
#if !defined(_WIN32)
    // An absolute path stays one (the test folder's name needs no escaping).
    const char* const plain = "/-._~0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (folder.path().find_first_not_of(plain) == std::string::npos) {
        EXPECT_EQ(folderUri, folder.path());
    }
#endif
}

// The strip's faces by tile, worked out from their coordinates: the first quad in 1001, the
// second in 1002, the third (u 0.95 to 1.35, centre 1.15) in 1002.
TEST(SplitByFaces, KeepsEveryCornerOfAFaceInItsTilesFile) {
    TempDir folder;
    fs::copy_file(strip, folder.file("output.obj"));
    const ChildRun run = runTool({"split", folder.path(), "--by", "faces"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"output.obj", "tile_1001.obj", "tile_1002.obj"}));

    const tinyobj::ObjReader source = readObj(strip);
    const std::vector<float>& sourceUv = source.GetAttrib().texcoords;
    const std::vector<std::set<std::size_t>> facesOf = {{0}, {1, 2}};  // by file: 1001, 1002
    const char* const files[] = {"tile_1001.obj", "tile_1002.obj"};
    for (std::size_t f = 0; f < 2; ++f) {
        SCOPED_TRACE(files[f]);
        const tinyobj::ObjReader tile = readObj(folder.file(files[f]));
        const std::vector<float>& uv = tile.GetAttrib().texcoords;
        ASSERT_EQ(uv.size(), sourceUv.size());
        const tinyobj::mesh_t& mesh = tile.GetShapes().at(0).mesh;
        std::set<int> ownCorners;
        for (std::size_t face = 0; face < 3; ++face) {
            for (std::size_t corner = 0; corner < 4; ++corner) {
                const int index = mesh.indices[face * 4 + corner].texcoord_index;
                if (facesOf[f].count(face) > 0) {
                    ownCorners.insert(index);
                    EXPECT_EQ(uv[2 * index], sourceUv[2 * index]) << "face " << face;
                    EXPECT_EQ(uv[2 * index + 1], sourceUv[2 * index + 1]) << "face " << face;
                }
            }
        }
        // Every coordinate that no face of this tile uses is (0, 0); none of the strip's is really.
        for (std::size_t index = 0; index < uv.size() / 2; ++index) {
            if (ownCorners.count(static_cast<int>(index)) > 0) continue;
            EXPECT_EQ(uv[2 * index], 0.0f) << index;
            EXPECT_EQ(uv[2 * index + 1], 0.0f) << index;
        }
    }

    // By coordinates, the host's rule, the third quad's corners left of u = 1 are (0, 0) in 1002.
    ASSERT_EQ(runTool({"split", folder.path(), "--by", "coordinates"}).exitCode, 0);
    const std::vector<float> byCoordinates = readObj(folder.file("tile_1002.obj")).GetAttrib().texcoords;
    EXPECT_EQ(byCoordinates[2 * 8], 0.0f);
    EXPECT_EQ(byCoordinates[2 * 9], 1.35f);
}

#if defined(QUORVANE_TOOL_DRAWS_PICTURES)
struct Rgb {
    int red, green, blue;
};

Rgb pixelAt(cairo_surface_t* picture, int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(picture) + y * cairo_image_surface_get_stride(picture);
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, row + 4 * x, 4);
    return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff), static_cast<int>(pixel & 0xff)};
}

// The strip and one more quad in tile 1004: tiles 1001 to 1004 at 256 pixels each, 1003 empty.
TEST(Tiles, DrawsTheLayoutWithSpanningFacesInRedAndEmptyTilesEmpty) {
    TempDir folder;
    writeFile(folder.file("output.obj"), readFile(strip) + "vt 3.2 0.2\nvt 3.8 0.2\nvt 3.8 0.8\nf 7/13 8/14 6/15\n");
    const std::string png = folder.file("layout.png");
    const ChildRun run = runTool({"tiles", folder.path(), "--picture", png});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    cairo_surface_t* picture = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(picture), 4 * 256);
    EXPECT_EQ(cairo_image_surface_get_height(picture), 256 + 28);
    const auto x = [](double u) { return static_cast<int>(u * 256); };
    const auto y = [](double v) { return static_cast<int>((1.0 - v) * 256); };
    const Rgb spanning = pixelAt(picture, x(1.15), y(0.5));
    EXPECT_GT(spanning.red, 200);
    EXPECT_LT(spanning.green, 160);
    const Rgb emptyTile = pixelAt(picture, x(2.5), y(0.5));
    EXPECT_EQ(emptyTile.red + emptyTile.green + emptyTile.blue, 3 * 255);
    const Rgb insideOutline = pixelAt(picture, x(0.5), y(0.5));
    EXPECT_EQ(insideOutline.red + insideOutline.green + insideOutline.blue, 3 * 255);
    int darkest = 3 * 255;  // the first quad's left edge, at u = 0.1
    for (int column = x(0.1) - 1; column <= x(0.1) + 1; ++column) {
        const Rgb edge = pixelAt(picture, column, y(0.5));
        darkest = std::min(darkest, edge.red + edge.green + edge.blue);
    }
    EXPECT_LT(darkest, 3 * 200);
    cairo_surface_destroy(picture);
}
#endif

#if defined(QUORVANE_ASSIMP_MODELS)
// Faces as an independent count reads them: lines whose first word is "f".
std::uint64_t faceLines(const std::string& text) {
    std::uint64_t faces = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const std::size_t word = text.find_first_not_of(" \t", start);
        if (word < end && text[word] == 'f' && (word + 1 == end || text[word + 1] == ' ' || text[word + 1] == '\t')) {
            ++faces;
        }
        start = end + 1;
    }
    return faces;
}

// Real OBJ files from other exporters, including broken ones: no crash, and the faces of every
// kind add up to the file's.
TEST(Tiles, ReadsAssimpsTestModels) {
    TempDir folder;
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(QUORVANE_ASSIMP_MODELS)) {
        if (entry.path().extension() != ".obj") continue;
        SCOPED_TRACE(entry.path().string());
        ++files;
        const ChildRun check = runTool({"check", entry.path().string(), "--json"});
        ASSERT_TRUE(check.exitCode == 0 || check.exitCode == 3) << check.errors;
        const json report = json::parse(check.output);
        std::uint64_t inTiles = 0;
        for (const json& tile : report["tiles"]) inTiles += tile["faces"].get<std::uint64_t>();
        const json& faces = report["faces"];
        EXPECT_EQ(inTiles + faces["bad"].get<std::uint64_t>() + faces["untextured"].get<std::uint64_t>() +
                      faces["outside"].get<std::uint64_t>(),
                  faces["total"].get<std::uint64_t>());
        EXPECT_EQ(faces["total"].get<std::uint64_t>(), faceLines(readFile(entry.path().string())));
#  if defined(QUORVANE_TOOL_DRAWS_PICTURES)
        const std::string png = folder.file(entry.path().stem().string() + ".png");
        const ChildRun draw = runTool({"tiles", entry.path().string(), "--picture", png});
        EXPECT_EQ(draw.exitCode, 0) << draw.errors;
        EXPECT_GT(fs::file_size(png), 0u);
#  endif
    }
    EXPECT_GT(files, 20u);
}
#endif

}  // namespace
}  // namespace quorvane::test
