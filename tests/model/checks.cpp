/*
 * Checks properties of arbitrary OBJ text, each returning an empty string when the property holds
 * and a description of the first difference otherwise. Most hold one reading against another:
 * coordinates read in blocks of several sizes against one block, the library's split against the
 * files splitSource expects, the face scan in blocks and in parts against one block and one part,
 * and tile meshes written in blocks against one block. The face scan is also held against
 * modelFaceReport, and tile meshes against bounds on their indices. Scans are first turned into
 * text, so one string comparison covers every count, listed face and owner. The line and split
 * checks run with both LF and CRLF endings.
 */
#include "checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "../test_support.h"
#include "face_model.h"
#include "names/layer_name.h"
#include "faces/face_scan.h"
#include "quorvane.h"
#include "simple_split.h"

namespace quorvane::model {

namespace {

// Reads the source's coordinates in blocks, with Windows line ends or without.
std::string readInBlocks(std::string_view source, std::size_t blockSize, bool crlf = false) {
    // Keeps only the text the block reader gives back.
    return test::readCoordinatesInBlocks(source, blockSize, 64, crlf).text;
}

std::string compareFolder(const test::TempDir& folder, const std::map<std::string, std::string>& expected, bool crlf) {
    // The source, output.obj, sits in the folder too and is taken out before the names are
    // compared.
    std::vector<std::string> names = test::listFolder(folder.path());
    names.erase(std::remove(names.begin(), names.end(), "output.obj"), names.end());
    std::vector<std::string> expectedNames;
    for (const auto& [name, content] : expected) expectedNames.push_back(name);
    // Names are compared in order against the map's sorted keys. A missing or extra file lists
    // both sides in full.
    if (names != expectedNames) {
        std::string text = "files differ: wrote";
        for (const std::string& name : names) text += " " + name;
        text += "; expected";
        for (const std::string& name : expectedNames) text += " " + name;
        return text;
    }
    for (const auto& [name, content] : expected) {
        // Expected contents are held with LF; for a CRLF run they are converted before comparing.
        if (test::readFile(folder.file(name)) != (crlf ? test::withCrlf(content) : content)) return name + " differs";
    }
    return {};
}

}  // namespace

std::string checkLineSplitting(std::string_view source) {
    for (const bool crlf : {false, true}) {
        // A block one byte longer than the source reads it whole, giving the reference that the
        // smaller blocks must match.
        const std::string whole = readInBlocks(source, source.size() + 1, crlf);
        // Sizes 1, 2 and 3 cut lines at every byte, including between the CR and LF of a Windows
        // line end.
        for (const std::size_t blockSize : std::array<std::size_t, 6>{1, 2, 3, 5, 16, 61}) {
            if (readInBlocks(source, blockSize, crlf) != whole) {
                return "blocks of " + std::to_string(blockSize) + " read differently" + (crlf ? " (Windows line ends)" : "");
            }
        }
    }
    return {};
}

std::string checkSplitAgainstModel(std::string_view source) {
    // The expected files are worked out once, with LF ends, and reused for each run.
    const std::map<std::string, std::string> expected = splitSource(source);
    for (const bool crlf : {false, true}) {
        // One thread, and three, which scan the source in parts and write the files in ranges.
        for (const unsigned threads : {1u, 3u}) {
            // Each run gets a fresh folder, so files from one run cannot pass for the next.
            test::TempDir folder;
            test::writeFile(folder.file("output.obj"), source);
            SplitOptions options;
            options.form.crlf = crlf;
            RunOptions run;
            // Runs on exactly this many threads rather than leaving the count to the library.
            run.threads = Threads::exactly(threads);
            const test::Split split = test::splitFolder(folder, options, run);
            if (!split.result.ok()) return "the split failed: " + test::failuresText(split.result.errors);
            if (std::string difference = compareFolder(folder, expected, crlf); !difference.empty()) {
                return difference + (crlf ? " (Windows line ends)" : "") + (threads > 1 ? " (three threads)" : "");
            }
        }
    }
    return {};
}

namespace {

// Which tiles' elements use each line a LineOwners keeps, as text.
std::string ownersText(const LineOwners& owners, std::uint64_t count) {
    std::string text;
    // Walks indices 0 to count - 1. An index used by tiles 3 and 5 renders as " 7:3,5,".
    for (std::uint64_t index = 0; index < count; ++index) {
        if (!owners.used(index)) continue;
        text += " " + std::to_string(index) + ":";
        owners.forEach(index, [&](TileCell cell) { text += std::to_string(cell) + ","; });
    }
    return text;
}

// What per-tile meshes take from the scan, as text.
std::string elementsText(const FaceScan& scan) {
    const MeshElements& elements = scan.elements;
    std::string text = "\ncells";
    for (const TileCell cell : elements.elementCells) text += " " + std::to_string(cell);
    // Only the first 1 << 16 = 65536 indices of each kind are rendered.
    text += "\nvertices" + ownersText(elements.vertices, 1u << 16) + "\nnormals" + ownersText(elements.normals, 1u << 16) +
            "\ngroups" + ownersText(elements.groups, 1u << 16);
    if (elements.badElement) text += "\nbad at " + std::to_string(elements.badElement->line);
    return text;
}

// Everything the face scan reports, and which tiles' faces use each coordinate, as text.
std::string faceScanText(std::string_view source, std::size_t blockSize, ScanKeeps keeps = ScanKeeps::LineOwners,
                         std::size_t parts = 1) {
    FaceReportOptions options;
    options.listLimit = 8;
    const Result<FaceScan> result = test::scanFaceText(source, blockSize, options, keeps, parts);
    // A badElement or tooManyElements failure still leaves a report to render, so such sources are
    // compared like any other. Other failures render only their errors.
    if (!result.ok() && result.errors.front().cause != Errc::badElement && result.errors.front().cause != Errc::tooManyElements) {
        return "failed: " + test::failuresText(result.errors);
    }
    const FaceReport& report = result.value.report;
    std::string text;
    for (const TileCounts& tile : report.tiles) {
        // Per tile: its cell, coordinates, coordinates on a border, faces and spanning faces.
        text += std::to_string(cellOf(tile.tile)) + ":" + std::to_string(tile.coordinates) + "," +
                std::to_string(tile.onBorder) + "," + std::to_string(tile.faces) + "," + std::to_string(tile.spanningFaces) + " ";
    }
    // Totals are always written in this order, so a count that moves from one total to another
    // changes the text.
    for (const std::uint64_t count : {report.coordinates, report.coordinatesOutside, report.coordinatesOnBorder, report.faces,
                                      report.spanningFaces, report.badFaces, report.untexturedFaces, report.facesOutside}) {
        text += std::to_string(count) + " ";
    }
    for (const ListedFace& face : report.listed) {
        const ElementProblem& problem = face.problem;
        // The problem's kind, what it concerns, its index and its count are written as numbers, so
        // any change in them shows.
        text += "\nline " + std::to_string(face.line) + " problem " + std::to_string(static_cast<int>(problem.kind)) + "," +
                std::to_string(static_cast<int>(problem.of)) + "," + std::to_string(problem.index) + "," +
                std::to_string(problem.count) + " corners " + std::to_string(face.corners);
        for (const Tile& tile : face.tiles) text += " " + std::to_string(cellOf(tile));
    }
    text += "\nowners";
    // For each coordinate, the cells of the tiles whose faces use it.
    for (std::uint64_t index = 0; index < report.coordinates; ++index) {
        text += " " + std::to_string(index) + ":";
        result.value.coordinates.forEach(index, [&](TileCell cell) { text += std::to_string(cell) + ","; });
    }
    for (const Tile& tile : result.value.tiles) text += " t" + std::to_string(cellOf(tile));
    // Elements are rendered only when the scan was asked to keep them.
    if (keeps == ScanKeeps::Elements) text += elementsText(result.value);
    return text;
}

std::string tileText(FaceTile tile) { return "(" + std::to_string(tile[0]) + ", " + std::to_string(tile[1]) + ")"; }

std::string countsText(const ModelTileCounts& counts) {
    return std::to_string(counts.coordinates) + " coordinates, " + std::to_string(counts.onBorder) + " on a border, " +
           std::to_string(counts.faces) + " faces, " + std::to_string(counts.spanningFaces) + " spanning";
}

std::string listedText(const std::vector<ModelListedFace>& listed) {
    std::string text;
    for (const ModelListedFace& face : listed) {
        text += " line " + std::to_string(face.line) + (face.spans ? " spans" : " bad");
        for (const FaceTile tile : face.tiles) text += " " + tileText(tile);
        text += ";";
    }
    return text;
}

// The library's face report against the model's: every count exact, but faces and bad faces,
// which the "l" lines the model cannot judge may each raise by as many; and the faces listed,
// where there are no such lines.
std::string compareWithModel(const FaceReport& report, const ModelFaceReport& model) {
    // The report's tiles are keyed by (u, v), so the model's tiles can be looked up whatever their
    // order.
    std::map<FaceTile, ModelTileCounts> tiles;
    for (const TileCounts& counts : report.tiles) {
        tiles[{counts.tile.u, counts.tile.v}] = {counts.coordinates, counts.onBorder, counts.faces, counts.spanningFaces};
    }
    for (const auto& [tile, counts] : model.tiles) {
        const auto found = tiles.find(tile);
        if (found == tiles.end()) return "tile " + tileText(tile) + " missing from the report (the model has " + countsText(counts) + ")";
        if (found->second != counts) {
            return "tile " + tileText(tile) + ": the report has " + countsText(found->second) + ", the model " + countsText(counts);
        }
    }
    // Then tiles that only the report has.
    for (const auto& [tile, counts] : tiles) {
        if (!model.tiles.count(tile)) return "tile " + tileText(tile) + " in the report only: " + countsText(counts);
    }
    // Faces minus bad faces must match exactly. An "l" line the model cannot judge may add one
    // face and one bad face together, but never one without the other.
    const struct {
        const char* what;
        std::uint64_t reported;
        std::uint64_t modelled;
    } totals[] = {
        {"coordinates", report.coordinates, model.coordinates},
        {"coordinates outside", report.coordinatesOutside, model.coordinatesOutside},
        {"coordinates on a border", report.coordinatesOnBorder, model.coordinatesOnBorder},
        {"spanning faces", report.spanningFaces, model.spanningFaces},
        {"untextured faces", report.untexturedFaces, model.untexturedFaces},
        {"faces outside", report.facesOutside, model.facesOutside},
        {"faces that are not bad", report.faces - report.badFaces, model.faces - model.badFaces},
    };
    for (const auto& total : totals) {
        if (total.reported != total.modelled) {
            return std::string(total.what) + ": the report has " + std::to_string(total.reported) + ", the model " +
                   std::to_string(total.modelled);
        }
    }
    // Bad faces may exceed the model's only by its uncertain lines: with 2 bad and 3 uncertain,
    // the report may have 2 to 5.
    if (report.badFaces < model.badFaces || report.badFaces > model.badFaces + model.uncertainLines) {
        return "bad faces: the report has " + std::to_string(report.badFaces) + ", the model " + std::to_string(model.badFaces) +
               (model.uncertainLines > 0 ? " and up to " + std::to_string(model.uncertainLines) + " more" : "");
    }
    if (model.uncertainLines == 0) {
        std::vector<ModelListedFace> listed;
        for (const ListedFace& face : report.listed) {
            // A listed face is either spanning or bad. Tiles are kept only for spanning faces, so
            // bad faces compare without them.
            ModelListedFace own{face.line, face.kind == ListedFace::Kind::Spanning, {}};
            if (own.spans) {
                for (const Tile& tile : face.tiles) own.tiles.push_back({tile.u, tile.v});
            }
            listed.push_back(std::move(own));
        }
        if (listed != model.listed) return "listed: the report has" + listedText(listed) + " the model" + listedText(model.listed);
    }
    return "";
}

}  // namespace

std::string checkFaceReportAgainstModel(std::string_view source) {
    // The model lists up to 8 faces, the same limit the scan gets below. A source the model does
    // not cover passes.
    const std::optional<ModelFaceReport> model = modelFaceReport(source, 8);
    if (!model) return "";
    FaceReportOptions options;
    options.listLimit = 8;
    // Uses one block covering the whole source, and at least 1 byte for an empty one.
    const Result<FaceScan> scan = test::scanFaceText(source, std::max<std::size_t>(source.size(), 1), options, ScanKeeps::LineOwners, 1);
    // Unlike faceScanText, any failure of the scan fails here.
    if (!scan.ok()) return "the face scan failed: " + test::failuresText(scan.errors);
    if (std::string difference = compareWithModel(scan.value.report, *model); !difference.empty()) {
        return "against the model of the face report: " + difference;
    }
    return "";
}

std::string checkFaceScanInBlocks(std::string_view source) {
    // The one-block scan is held to the model first, and every other reading is then held to that
    // one-block scan.
    if (std::string difference = checkFaceReportAgainstModel(source); !difference.empty()) return difference;
    const std::size_t oneBlock = std::max<std::size_t>(source.size(), 1);
    const std::string whole = faceScanText(source, oneBlock);
    for (const std::size_t blockSize : std::array<std::size_t, 6>{1, 2, 3, 5, 16, 61}) {
        const std::string inBlocks = faceScanText(source, blockSize);
        if (inBlocks != whole) {
            return "blocks of " + std::to_string(blockSize) + " give\n" + inBlocks + "\nand one block gives\n" + whole;
        }
    }
    for (const ScanKeeps keeps : {ScanKeeps::LineOwners, ScanKeeps::Elements}) {
        const std::string onePart = faceScanText(source, oneBlock, keeps);
        for (const std::size_t parts : std::array<std::size_t, 4>{2, 3, 5, 16}) {
            // Each part count is scanned in 7-byte blocks and held to one part in one block with
            // the same keeps, so parts and blocks are tested together.
            const std::string inParts = faceScanText(source, 7, keeps, parts);
            if (inParts != onePart) {
                return std::to_string(parts) + " parts give\n" + inParts + "\nand one part gives\n" + onePart;
            }
        }
    }
    return "";
}

namespace {

// What is wrong with a per-tile mesh's element lines, if anything: each index must name a line
// of its kind in the file (they are written from 1, never counting back). Counts the element
// lines into elements.
std::string checkIndicesWithin(const std::string& file, std::uint64_t& elements) {
    std::map<std::string, std::uint64_t> counts;
    std::vector<std::pair<std::string, std::string>> elementLines;  // word, rest
    // A byte-order mark, all three bytes of it, begins no word.
    std::size_t start = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < file.size()) {
        // A line ends at CR or at LF, so a lone CR also ends one.
        std::size_t end = file.find_first_of("\r\n", start);
        const bool ended = end != std::string::npos;
        if (!ended) end = file.size();
        // The word is the first run of non-blank bytes, cut at the line's end. An empty line gives
        // an empty word.
        const std::size_t wordStart = std::min(file.find_first_not_of(" \t", start), end);
        const std::size_t wordEnd = std::min(file.find_first_of(" \t\r\n", wordStart), end);
        const std::string word = file.substr(wordStart, wordEnd - wordStart);
        // A word the text ends with, which nothing follows, begins no line of its kind.
        if (wordEnd < file.size()) {
            ++counts[word];
            if (word == "f" || word == "l" || word == "p") elementLines.emplace_back(word, file.substr(wordEnd, end - wordEnd));
        }
        // A CR LF pair is passed over as one end, so it does not leave an empty line behind.
        start = end + (file.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    // A corner's fields name v, vt and vn in this order.
    const char* kinds[3] = {"v", "vt", "vn"};
    for (const auto& [word, rest] : elementLines) {
        // Every f, l and p line counts, to be held against the source's element count.
        ++elements;
        std::size_t at = 0;
        while ((at = rest.find_first_not_of(' ', at)) != std::string::npos) {
            const std::size_t tokenEnd = std::min(rest.find(' ', at), rest.size());
            const std::string corner = rest.substr(at, tokenEnd - at);
            std::size_t field = 0;
            std::size_t fieldStart = 0;
            for (std::size_t i = 0; i <= corner.size(); ++i) {
                // Stops at each '/' and once past the end, so the last field is handled too.
                if (i < corner.size() && corner[i] != '/') continue;
                // An empty field, as in "1//2", is skipped but still advances field, so in that
                // example "2" is checked against the vn lines.
                if (i > fieldStart) {
                    const std::uint64_t index = std::stoull(corner.substr(fieldStart, i - fieldStart));
                    // A fourth field, an index of 0, or an index past the whole file's lines of
                    // its kind fails. Counts cover the whole file, so a face may name lines
                    // written after it.
                    if (field > 2 || index == 0 || index > counts[kinds[field]]) {
                        return word + " line with " + corner + " in a file of " + std::to_string(counts["v"]) + " v, " +
                               std::to_string(counts["vt"]) + " vt, " + std::to_string(counts["vn"]) + " vn";
                    }
                }
                ++field;
                fieldStart = i + 1;
            }
            at = tokenEnd;
        }
    }
    return {};
}

}  // namespace

std::string checkTileMeshesInBlocks(std::string_view source) {
    test::TempDir wholeFolder;
    const test::TileMeshesOfText whole = test::tileMeshesInBlocks(source, std::max<std::size_t>(source.size(), 1),
                                                                  wholeFolder.path());
    // A source refused as a bad element writes nothing and passes here.
    if (whole.problem.rfind("bad element", 0) == 0) return {};  // refused: nothing is written
    if (!whole.problem.empty()) return whole.problem;
    std::uint64_t elements = 0;
    // Every written file's indices must stay in bounds, and each file's element lines are added to
    // elements.
    for (const auto& [name, text] : whole.files) {
        if (std::string problem = checkIndicesWithin(text, elements); !problem.empty()) return name + ": " + problem;
    }
    // Summed over all files, the element lines must equal the source's. This is checked only when
    // files were written.
    if (!whole.files.empty() && elements != whole.elements) {
        return std::to_string(elements) + " element lines in the files, " + std::to_string(whole.elements) + " in the source";
    }
    for (const std::size_t blockSize : std::array<std::size_t, 6>{1, 2, 3, 5, 16, 61}) {
        test::TempDir folder;
        const test::TileMeshesOfText inBlocks = test::tileMeshesInBlocks(source, blockSize, folder.path());
        if (!inBlocks.problem.empty()) return "blocks of " + std::to_string(blockSize) + ": " + inBlocks.problem;
        // Each block size must write the same files, with the same contents, as one block.
        if (inBlocks.files != whole.files) return "blocks of " + std::to_string(blockSize) + " give other files";
    }
    return {};
}

std::string checkLayerName(std::string_view name) {
    std::string buffer(name);
    // Appends a terminator so the buffer can be passed as a C string; the byte after the name is
    // then checked as well.
    buffer.push_back('\0');
    // strlen stops at the first zero byte, so bytes after a zero inside the name fall outside the
    // cleaned length.
    const std::size_t length = std::strlen(buffer.c_str());
    if (cleanLayerName(buffer.data()) != 4.0f) return "cleanLayerName did not return 4.0";
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        // Every byte before that zero that is in forbiddenNameChars must become '_', and every
        // other byte, the terminator included, must be unchanged. If '/' were forbidden, "a/b"
        // would have to become "a_b".
        const bool cleaned = i < length && forbiddenNameChars.find(name[i]) != std::string_view::npos;
        const char expected = cleaned ? '_' : (i < name.size() ? name[i] : '\0');
        if (buffer[i] != expected) return "byte " + std::to_string(i) + " is wrong";
    }
    return {};
}

}  // namespace quorvane::model
