// The in-memory entry: the caller's arrays written as OBJ text in memory, read through the
// source's in-memory seam by the same face scan and cut as a file.
#include "quorvane/mesh_arrays.h"

#include <charconv>
#include <new>
#include <numeric>
#include <system_error>

#include "cut/cut_plan.h"
#include "cut/cut_writer.h"
#include "faces/face_scan.h"
#include "platform/file_system.h"
#include "platform/source.h"

namespace quorvane {

namespace {

// Blocks as large as a file's, so that the text is read as a file of its size would be.
constexpr std::size_t textBlockSize = std::size_t{1} << 20;

// Bad arrays are reported as a read failure under the mesh's name, with invalid_argument, so
// callers meet them as they would a bad source.
Error badArrays(const MeshArrays& mesh) {
    return Error{Error::Step::ReadSource, mesh.name, std::make_error_code(std::errc::invalid_argument)};
}

// Positions come in threes and coordinates in twos, with one coordinate per corner summed over
// faceSizes. Without cornerVertices, corner k uses vertex k, so there must be one position per
// corner; with them, one index per corner, each below the vertex count. Example: faceSizes {3, 4}
// gives 7 corners, needing 14 uv floats and either 21 position floats or 7 indices.
bool arraysFit(const MeshArrays& mesh) {
    if (mesh.positions.size() % 3 != 0 || mesh.uvs.size() % 2 != 0) return false;
    // Summed in 64 bits, so many large face sizes cannot wrap.
    const std::uint64_t corners = std::accumulate(mesh.faceSizes.begin(), mesh.faceSizes.end(), std::uint64_t{0});
    if (corners != mesh.uvs.size() / 2) return false;
    if (mesh.cornerVertices.empty()) return mesh.positions.size() / 3 == corners;
    if (mesh.cornerVertices.size() != corners) return false;
    const std::uint64_t vertices = mesh.positions.size() / 3;
    for (const std::uint32_t vertex : mesh.cornerVertices) {
        if (vertex >= vertices) return false;
    }
    return true;
}

void appendNumber(std::string& text, float value) {
    char digits[32];
    // to_chars with no format writes the shortest text that reads back as the same float, well
    // within 32 bytes.
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    text.push_back(' ');
    text.append(digits, written.ptr);
}

void appendIndex(std::string& text, std::uint64_t index) {
    char digits[24];
    // 24 bytes hold the 20 digits of any 64-bit value.
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, index);
    text.append(digits, written.ptr);
}

void appendLines(std::string& text, const char* keyword, std::span<const float> numbers, std::size_t perLine) {
    // arraysFit has made numbers.size() a multiple of perLine, so at + k stays in range; uvs {0.5,
    // 0.25} give "vt 0.5 0.25".
    for (std::size_t at = 0; at < numbers.size(); at += perLine) {
        text += keyword;
        for (std::size_t k = 0; k < perLine; ++k) appendNumber(text, numbers[at + k]);
        text.push_back('\n');
    }
}

// Each corner has its own texture coordinate, numbered by its place across all faces; OBJ numbers
// from 1, hence the +1. A first triangle without cornerVertices gives "f 1/1 2/2 3/3".
void appendFaces(std::string& text, const MeshArrays& mesh) {
    std::size_t corner = 0;
    for (const std::uint32_t size : mesh.faceSizes) {
        text += "f";
        for (std::uint32_t k = 0; k < size; ++k, ++corner) {
            const std::uint64_t vertex = mesh.cornerVertices.empty() ? corner : mesh.cornerVertices[corner];
            text.push_back(' ');
            appendIndex(text, vertex + 1);
            text.push_back('/');
            appendIndex(text, corner + 1);
        }
        text.push_back('\n');
    }
}

}  // namespace

Result<std::string> objTextOf(const MeshArrays& mesh) {
    // Checked before any text is built, so a bad mesh allocates nothing; the text then holds
    // positions, coordinates and faces in file order.
    if (!arraysFit(mesh)) return failure<std::string>(badArrays(mesh));
    std::string text;
    appendLines(text, "v", mesh.positions, 3);
    appendLines(text, "vt", mesh.uvs, 2);
    appendFaces(text, mesh);
    return text;
}

// Scans the built text as a source that is read as a file of its size would be, keeping only the
// report. Out of memory anywhere inside becomes a ReadSource failure with not_enough_memory
// instead of escaping.
Result<FaceReport> reportFaces(const MeshArrays& mesh, const FaceReportOptions& options, const RunOptions& run) {
    try {
        const Result<std::string> text = objTextOf(mesh);
        if (!text.ok()) return {FaceReport{}, text.errors};
        const Source source = Source::ofText(mesh.name, text.value, textBlockSize);
        const std::size_t threads = faceScanThreads(source, threadBudgetOf(run.threads));
        const FaceScanOptions scanOptions{options, run.stopRequested, ScanKeeps::Report};
        Result<FaceScan> scan = scanFaces(source, scanOptions, threads, {});
        // Scan errors come back with whatever report the scan gathered.
        return {std::move(scan.value.report), std::move(scan.errors)};
    } catch (const std::bad_alloc&) {
        return failure<FaceReport>({Error::Step::ReadSource, mesh.name, std::make_error_code(std::errc::not_enough_memory)});
    }
}

Result<CutReport> cut(const MeshArrays& mesh, const std::string& outPath, const CutOptions& options, const RunOptions& run) {
    try {
        const Result<std::string> text = objTextOf(mesh);
        if (!text.ok()) return {CutReport{}, text.errors};
        // The output path is checked first, so its failure returns before any planning work.
        if (Result<void> replaceable = checkReplaceable(outPath, {}); !replaceable.ok()) {
            return {CutReport{}, std::move(replaceable.errors)};
        }
        const Source source = Source::ofText(mesh.name, text.value, textBlockSize);
        Result<CutPlan> plan = planCut(source, options, run);
        // A failed plan gives an empty report; once planned, the plan's report is returned even
        // when writing fails, beside the write's errors.
        if (!plan.ok()) return {CutReport{}, std::move(plan.errors)};
        Result<void> written = writeCut(source, plan.value, outPath, run);
        return {plan.value.report, std::move(written.errors)};
    } catch (const std::bad_alloc&) {
        // Out of memory while building the text, planning or writing is reported as a read failure
        // of the mesh.
        return failure<CutReport>(Error{Error::Step::ReadSource, mesh.name, std::make_error_code(std::errc::not_enough_memory)});
    }
}

}  // namespace quorvane
