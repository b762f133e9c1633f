// The one-file formats of any text: each either refused, with nothing written, or written whole
// and sound as its own format's rules say, read by this file's own readers (a GLB's chunks, its
// JSON by nlohmann-json and its buffer; the OBJ's indices against its own lines; the USD layer's
// counts against its indices), never by the library's.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "../test_support.h"
#include "checks.h"
#include "quorvane/asset.h"

namespace quorvane::model {

namespace {

std::uint32_t little32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // Little-endian: the loop starts at the highest byte and shifts each lower one in, so bytes 02
    // 00 00 00 read as 2.
    for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
    return value;
}

// Reads an accessor's count times components values of T from the BIN chunk, starting at its
// buffer view's byteOffset. A POSITION accessor with count 8 and 3 components gives 24 floats, 96
// bytes. memcpy copies bytes, so the alignment of bin's data does not matter.
template <class T>
std::vector<T> valuesOf(const std::string& bin, const nlohmann::json& document, std::size_t accessor, std::size_t components) {
    const nlohmann::json& a = document["accessors"][accessor];
    const nlohmann::json& view = document["bufferViews"][a["bufferView"].get<std::size_t>()];
    std::vector<T> values(a["count"].get<std::size_t>() * components);
    std::memcpy(values.data(), bin.data() + view["byteOffset"].get<std::size_t>(), values.size() * sizeof(T));
    return values;
}

std::string checkGlb(const std::string& glb) {
    // 28 bytes hold the 12-byte header and both 8-byte chunk headers. The header is "glTF",
    // version 2, then the total length.
    if (glb.size() < 28 || glb.compare(0, 4, "glTF") != 0 || little32(glb, 4) != 2) return "no GLB header";
    if (little32(glb, 8) != glb.size()) return "the GLB's length is not the file's";
    const std::uint32_t jsonLength = little32(glb, 12);
    // The JSON chunk's data begins at byte 20, its length must be a multiple of 4, and it must
    // leave room after it for the BIN chunk's 8-byte header.
    if (jsonLength % 4 != 0 || glb.compare(16, 4, "JSON") != 0 || 20 + std::size_t{jsonLength} + 8 > glb.size()) {
        return "a bad JSON chunk";
    }
    // Parsing without exceptions means malformed JSON comes back as discarded rather than
    // throwing.
    const nlohmann::json document = nlohmann::json::parse(glb.substr(20, jsonLength), nullptr, false);
    if (document.is_discarded()) return "the GLB's JSON does not parse";
    const std::size_t binAt = 20 + jsonLength;
    const std::uint32_t binLength = little32(glb, binAt);
    // The BIN type is "BIN" followed by a zero byte, so it is built with an explicit length; a
    // plain literal would stop at the zero. The BIN chunk must end exactly at the end of the file.
    if (binLength % 4 != 0 || glb.compare(binAt + 4, 4, std::string("BIN\0", 4)) != 0 || binAt + 8 + binLength != glb.size()) {
        return "a bad BIN chunk";
    }
    const std::string bin = glb.substr(binAt + 8);
    const std::size_t byteLength = document["buffers"][0]["byteLength"].get<std::size_t>();
    // The chunk may pad the buffer by up to 3 bytes to reach a multiple of 4. A 90-byte buffer
    // passes in a 92-byte chunk but not in a 96-byte one.
    if (byteLength > bin.size() || bin.size() - byteLength > 3) return "the buffer's length is not the chunk's";
    for (const nlohmann::json& view : document["bufferViews"]) {
        const std::size_t offset = view["byteOffset"].get<std::size_t>();
        // Views start 4-aligned and must end within the buffer's declared length, not the padded
        // chunk.
        if (offset % 4 != 0 || offset + view["byteLength"].get<std::size_t>() > byteLength) return "a view outside the buffer";
    }
    // Only the first mesh's primitives are checked.
    for (const nlohmann::json& primitive : document["meshes"][0]["primitives"]) {
        const std::size_t position = primitive["attributes"]["POSITION"].get<std::size_t>();
        // POSITION's count is the vertex count that every other attribute's count and every index
        // is checked against.
        const std::size_t vertices = document["accessors"][position]["count"].get<std::size_t>();
        for (const auto& [name, accessor] : primitive["attributes"].items()) {
            if (document["accessors"][accessor.get<std::size_t>()]["count"].get<std::size_t>() != vertices) {
                return "attribute " + name + " of another count";
            }
        }
        // Indices are read as 32-bit values, one component each.
        const std::vector<std::uint32_t> indices = valuesOf<std::uint32_t>(bin, document, primitive["indices"].get<std::size_t>(), 1);
        if (indices.empty() || indices.size() % 3 != 0) return "indices that are no triangles";
        if (std::any_of(indices.begin(), indices.end(), [&](std::uint32_t i) { return i >= vertices; })) return "an index past the vertices";
        const std::vector<float> positions = valuesOf<float>(bin, document, position, 3);
        const nlohmann::json& a = document["accessors"][position];
        // For each axis, the written min and max must equal the data's own bounds exactly,
        // compared as doubles. Starting at plus and minus infinity lets the first value set both
        // bounds.
        for (std::size_t axis = 0; axis < 3; ++axis) {
            float low = std::numeric_limits<float>::infinity(), high = -low;
            for (std::size_t k = axis; k < positions.size(); k += 3) {
                low = std::min(low, positions[k]);
                high = std::max(high, positions[k]);
            }
            // Not-a-number positions have no bounds to compare.
            if (a["min"][axis].is_number() && a["min"][axis].get<double>() != static_cast<double>(low)) return "POSITION's min is not the data's";
            if (a["max"][axis].is_number() && a["max"][axis].get<double>() != static_cast<double>(high)) return "POSITION's max is not the data's";
        }
    }
    // An empty string means the file passed.
    return "";
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    // Splits on any whitespace, so tabs and repeated blanks leave no empty words.
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A name as a line holds it after its keyword: one word, with nothing a reader could take for the
// end of a word or a line (a blank, a control byte, a backslash).
bool isOneWord(const std::string& name) {
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == ' ' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

// Every corner's indices name lines of the file, every material used is in the library, once,
// and every name of a material or library is one word.
std::string checkObjWithMaterials(const std::string& obj, const std::string& mtl) {
    // The library is read whole first, so a usemtl may name a material defined anywhere in it.
    std::set<std::string> defined;
    std::istringstream library(mtl);
    for (std::string line; std::getline(library, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // lines end in CR LF on Windows
        if (line.rfind("newmtl ", 0) != 0) continue;
        // "newmtl " is 7 characters, so substr(7) is the name as written, including anything after
        // a second blank.
        if (!isOneWord(line.substr(7))) return "a material name of more than one word: " + line;
        if (!defined.insert(line.substr(7)).second) return "material " + line.substr(7) + " defined twice";
    }
    // Line counts of v, vt and vn, in the order a corner's fields name them.
    std::uint64_t counts[3] = {};
    std::vector<std::string> faces;
    std::istringstream in(obj);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> words = wordsOf(line);
        if (words.empty()) continue;
        if (words[0] == "v") ++counts[0];
        if (words[0] == "vt") ++counts[1];
        if (words[0] == "vn") ++counts[2];
        if (words[0] == "f") faces.push_back(line);
        // "usemtl " and "mtllib " are both 7 characters, so the same substr(7) takes either name.
        if ((words[0] == "usemtl" || words[0] == "mtllib") && !isOneWord(line.substr(7))) return "a name of more than one word: " + line;
        if (words[0] == "usemtl" && !defined.count(line.substr(7))) return "material " + line.substr(7) + " is in no library";
    }
    for (const std::string& face : faces) {
        const std::vector<std::string> corners = wordsOf(face);
        // The keyword is the first word, so three corners need four words.
        if (corners.size() < 4) return "a face of fewer than three corners: " + face;
        for (std::size_t k = 1; k < corners.size(); ++k) {
            std::istringstream corner(corners[k]);
            std::string field;
            // Fields are v, vt and vn in that order. getline runs before the kind test, so a
            // fourth field is read but never checked.
            for (int kind = 0; std::getline(corner, field, '/') && kind < 3; ++kind) {
                // An empty field, as in "1//3", names no line and is skipped, yet the loop still
                // moves on to the next kind.
                if (field.empty()) continue;
                const unsigned long long index = std::stoull(field);
                // Indices count from 1 and must stay within the lines of their kind anywhere in
                // the file. "f 1/1 2/2 5/5" in a file with four "v" lines fails on 5.
                if (index == 0 || index > counts[kind]) return "an index past its lines: " + face;
            }
        }
    }
    return "";
}

// The counts and the indices of the one Mesh agree, and each subset's faces are faces.
std::string checkUsda(const std::string& usda) {
    // Reads the numbers of the first list after start, up to the next ']', with commas turned into
    // blanks. A list that is not found gives an empty vector.
    const auto numbersAfter = [&](const std::string& start) -> std::vector<long long> {
        const std::size_t at = usda.find(start);
        if (at == std::string::npos) return {};
        const std::size_t end = usda.find(']', at);
        std::string list = usda.substr(at + start.size(), end - at - start.size());
        std::replace(list.begin(), list.end(), ',', ' ');
        std::istringstream in(list);
        std::vector<long long> values;
        for (long long value; in >> value;) values.push_back(value);
        return values;
    };
    const std::vector<long long> counts = numbersAfter("int[] faceVertexCounts = [");
    const std::vector<long long> indices = numbersAfter("int[] faceVertexIndices = [");
    long long sum = 0;
    for (const long long count : counts) sum += count;
    // Counts [4, 3] need exactly 7 indices. No counts at all also fails.
    if (counts.empty() || sum != static_cast<long long>(indices.size())) return "the counts do not add up to the indices";
    const std::string pointsStart = "point3f[] points = [";
    const std::size_t pointsAt = usda.find(pointsStart);
    // Takes the points list from its start to its closing ']'. Each point is written inside
    // parentheses, so counting '(' counts the points.
    const std::string points =
        pointsAt == std::string::npos ? "" : usda.substr(pointsAt, usda.find(']', pointsAt + pointsStart.size()) - pointsAt);
    const auto pointCount = static_cast<long long>(std::count(points.begin(), points.end(), '('));
    // With no points list, pointCount is 0 and any index fails.
    if (std::any_of(indices.begin(), indices.end(), [&](long long index) { return index < 0 || index >= pointCount; })) {
        return "an index past the points";
    }
    // A reader takes no such number: "nan" or "inf" where a number goes.
    for (const char* word : {"(nan", ", nan", "(inf", ", inf", "(-nan", ", -nan", "(-inf", ", -inf"}) {
        if (usda.find(word) != std::string::npos) return std::string("a number that is not finite: ") + word;
    }
    const std::vector<long long> st = numbersAfter("int[] primvars:st:indices = [");
    // The st indices must be one per corner only when an st primvar is declared.
    if (usda.find("primvars:st =") != std::string::npos && st.size() != indices.size()) return "st indices not one per corner";
    // The header must be the file's first line exactly, ending in LF.
    if (usda.compare(0, 10, "#usda 1.0\n") != 0) return "no USD header";
    return "";
}

}  // namespace

std::string checkAssets(std::string_view source) {
    test::TempDir folder;
    const std::string sourcePath = folder.file("mesh.obj");
    test::writeFile(sourcePath, source);
    // The GLB, the USD layer and the OBJ with its library are each written from the same source
    // and checked in turn. The first problem found ends the check.
    for (const AssetFormat format : {AssetFormat::Glb, AssetFormat::Usda, AssetFormat::ObjWithMaterials}) {
        AssetOptions options;
        options.format = format;
        // The same part names (material and UDIM), texture names (name, UDIM, .png) and offset
        // form are used for every format.
        options.parts = TileNames::forParts("<material>_<UDIM>");
        options.textures = TileNames::forParts("<name>.<UDIM>.png");
        options.form.offset = true;
        const Result<AssetReport> written = writeAsset(sourcePath, folder.prefix(), options);
        // Lists the files a format would write, whether or not they exist, so a partial write can
        // be told apart from none.
        const std::vector<std::string> files = assetFiles(sourcePath, folder.prefix(), format);
        const bool anyWritten = std::any_of(files.begin(), files.end(), [](const std::string& f) { return test::exists(f); });
        // Only a badElement refusal that wrote nothing passes, and the first error decides. Any
        // other error, or a refusal that left a file behind, is reported.
        if (!written.ok()) {
            // Refused before writing: a face that cannot be read or names no line.
            if (written.errors.front().cause == Errc::badElement && !anyWritten) continue;
            return "the asset failed: " + test::failuresText(written.errors);
        }
        // A mesh with no faces yields no parts and must leave no file.
        if (written.value.parts.empty()) {
            if (anyWritten) return "a file written for a mesh without faces";
            continue;
        }
        std::string problem;
        switch (format) {
        // files[0] is the main file; for the OBJ, files[1] is its material library.
        case AssetFormat::Glb: problem = checkGlb(test::readFile(files[0])); break;
        case AssetFormat::Usda: problem = checkUsda(test::readFile(files[0])); break;
        case AssetFormat::ObjWithMaterials: problem = checkObjWithMaterials(test::readFile(files[0]), test::readFile(files[1])); break;
        case AssetFormat::Gltf: break;
        }
        if (!problem.empty()) return problem;
        for (const std::string& file : files) std::remove(file.c_str());
    }
    return "";
}

}  // namespace quorvane::model
