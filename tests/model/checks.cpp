#include "checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "../test_support.h"
#include "faces/face_scan.h"
#include "names/layer_name.h"
#include "quorvane.h"
#include "simple_split.h"
#include "uvtiles/uv_numbers.h"

namespace quorvane::model {

namespace {

// Splits the source in blocks; sets mismatch, if it is still empty, when the library prints a
// coordinate otherwise than the exact model.
std::string splitInBlocks(std::string_view source, std::size_t blockSize, std::string& mismatch) {
    const test::LineRecorder recorder = test::splitLinesInBlocks(source, blockSize, 64);
    for (const UvPair& uv : recorder.coordinates) {
        if (!mismatch.empty()) break;
        char number[maxFixed6Length];
        const std::string u(number, formatFixed6(uv.u, number));
        const std::string v(number, formatFixed6(uv.v, number));
        if (u != fixed6(uv.u) || v != fixed6(uv.v)) {
            mismatch = "printed " + u + " " + v + ", exactly " + fixed6(uv.u) + " " + fixed6(uv.v);
        }
    }
    return recorder.text;
}

std::string compareFolder(const test::TempDir& folder, const std::map<std::string, std::string>& expected, bool crlf) {
    std::vector<std::string> names = test::listFolder(folder.path());
    names.erase(std::remove(names.begin(), names.end(), "output.obj"), names.end());
    std::vector<std::string> expectedNames;
    for (const auto& [name, content] : expected) expectedNames.push_back(name);
    if (names != expectedNames) {
        std::string text = "files differ: wrote";
        for (const std::string& name : names) text += " " + name;
        text += "; expected";
        for (const std::string& name : expectedNames) text += " " + name;
        return text;
    }
    for (const auto& [name, content] : expected) {
        if (test::readFile(folder.file(name)) != (crlf ? test::withCrlf(content) : content)) return name + " differs";
    }
    return {};
}

}  // namespace

std::string checkLineSplitting(std::string_view source) {
    std::string mismatch;
    const std::string whole = splitInBlocks(source, source.size() + 1, mismatch);
    for (const std::size_t blockSize : std::array<std::size_t, 6>{1, 2, 3, 5, 16, 61}) {
        if (splitInBlocks(source, blockSize, mismatch) != whole) {
            return "blocks of " + std::to_string(blockSize) + " split differently";
        }
    }
    return mismatch;
}

std::string checkSplitAgainstModel(std::string_view source) {
    const std::map<std::string, std::string> expected = splitSource(source);
    for (const LineEnds lineEnds : {LineEnds::AsInSource, LineEnds::Crlf}) {
        test::TempDir folder;
        test::writeFile(folder.file("output.obj"), source);
        const test::Split split = test::splitFolder(folder, {TileNaming::Udim, lineEnds});
        if (!split.result.failures.empty()) return "the split failed: " + test::failuresText(split.result.failures);
        if (std::string difference = compareFolder(folder, expected, lineEnds == LineEnds::Crlf); !difference.empty()) {
            return difference + (lineEnds == LineEnds::Crlf ? " (Windows line ends)" : "");
        }
    }
    return {};
}

namespace {

// Everything the face scan reports, and which tiles' faces use each coordinate, as text.
std::string faceScanText(std::string_view source, std::size_t blockSize) {
    FaceScanOptions options;
    options.listLimit = 8;
    options.keepOwners = true;
    const FaceScanResult result = scanFaceText(source, blockSize, options);
    const FaceReport& report = result.report;
    std::string text;
    for (const FaceTileCounts& tile : report.tiles) {
        text += std::to_string(cellOf(tile.tile)) + ":" + std::to_string(tile.coordinates) + "," +
                std::to_string(tile.onBorder) + "," + std::to_string(tile.faces) + "," + std::to_string(tile.spanningFaces) + " ";
    }
    for (const std::uint64_t count : {report.coordinates, report.coordinatesOutside, report.coordinatesOnBorder, report.faces,
                                      report.spanningFaces, report.badFaces, report.untexturedFaces, report.facesOutside}) {
        text += std::to_string(count) + " ";
    }
    for (const ListedFace& face : report.listed) {
        text += "\nline " + std::to_string(face.line) + " " + face.problem + " corners " + std::to_string(face.corners);
        for (const Tile& tile : face.tiles) text += " " + std::to_string(cellOf(tile));
    }
    text += "\nowners";
    for (std::uint64_t index = 0; index < report.coordinates; ++index) {
        text += " " + std::to_string(index) + ":";
        result.owners.forEach(index, [&](TileCell cell) { text += std::to_string(cell) + ","; });
    }
    for (const Tile& tile : result.splitTiles) text += " t" + std::to_string(cellOf(tile));
    return text;
}

}  // namespace

std::string checkFaceScanInBlocks(std::string_view source) {
    const std::string whole = faceScanText(source, std::max<std::size_t>(source.size(), 1));
    for (const std::size_t blockSize : std::array<std::size_t, 6>{1, 2, 3, 5, 16, 61}) {
        const std::string inBlocks = faceScanText(source, blockSize);
        if (inBlocks != whole) {
            return "blocks of " + std::to_string(blockSize) + " give\n" + inBlocks + "\nand one block gives\n" + whole;
        }
    }
    return "";
}

std::string checkLayerName(std::string_view name) {
    std::string buffer(name);
    buffer.push_back('\0');
    const std::size_t length = std::strlen(buffer.c_str());
    if (cleanLayerName(buffer.data()) != 4.0f) return "cleanLayerName did not return 4.0";
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        const bool cleaned = i < length && forbiddenNameChars.find(name[i]) != std::string_view::npos;
        const char expected = cleaned ? '_' : (i < name.size() ? name[i] : '\0');
        if (buffer[i] != expected) return "byte " + std::to_string(i) + " is wrong";
    }
    return {};
}

}  // namespace quorvane::model
