/*
 * Counts a source's texture coordinates by tile, or guesses its one tile cheaply. scanTiles cuts
 * the source into slices, and each is read on a thread by an ObjReader that hands only "vt" lines
 * to a CoordinateCounter over that slice's own TileGrid. The grids are then added into the first,
 * and the source is checked as unchanged. coordinateOfLine is the one rule of what a line counts
 * as, used by the counter for the full scan and the samples alike.
 */
#include "tile_scan.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

#include "obj/uv_numbers.h"
#include "obj/obj_reader.h"
#include "obj/plain_uv_line.h"
#include "platform/threads.h"
#include "obj/source_slices.h"

namespace quorvane {

namespace {

// At most 32 pieces of 16 KiB are read for a guess, 512 KiB in all, fewer once two tiles are seen.
constexpr std::size_t samples = 32;
constexpr std::uint64_t sampleBytes = 16 * 1024;

// The slice first..last, read on its own.
Result<void> scanSlice(const Source& source, std::uint64_t first, std::uint64_t last, TileGrid& grid,
                      const std::function<bool()>& stopRequested, const std::function<void(std::uint64_t)>& onBlock) {
    CoordinateCounter counter{grid};
    ObjReader reader(counter, kindBit(LineKind::TexCoord), false, first == 0);
    Result<void> read = source.read(first, last, stopRequested, onBlock,
                                    [&](const char* begin, const char* end) { reader.feed(begin, end); });
    // The reader is finished only when the whole slice was read; a failed read is returned as it
    // stands.
    if (read.ok()) reader.finish();
    return read;
}

}  // namespace

// Only a line's first piece counts, so a line handed over in pieces counts once; a whole line is
// tried as a plain line first, then by its numbers. Outer nothing: no coordinate; inner nothing:
// outside the tiles.
std::optional<std::optional<Tile>> coordinateOfLine(const ObjLine& line) {
    if (!line.first) return std::nullopt;
    PlainUvLine plain;
    if (line.last && readPlainUvLine(line.text, plain)) return plain.tile;
    UvPair uv;
    if (readUvNumbers(line.words(), uv) > 0) return tileOf(uv);
    return std::nullopt;
}

void CoordinateCounter::line(const ObjLine& line) {
    if (const std::optional<std::optional<Tile>> coordinate = coordinateOfLine(line)) count(*coordinate);
}

// The coordinates of whole lines in pieces spread evenly over the source, each read from its
// first line start; a piece's last line may go on beyond it, so the reader is not finished.
std::optional<Tile> soleTileOfSamples(const Source& source) {
    TileGrid grid;
    CoordinateCounter counter{grid};
    std::vector<TileCounts> seen;
    for (std::size_t k = 0; k < samples && seen.size() <= 1; ++k) {
        // For a source of 3,200,000 bytes the pieces start at 0, 100,000, 200,000 and so on.
        const std::uint64_t first = source.size() / samples * k;
        std::string piece;
        const auto keep = [&](const char* begin, const char* end) { piece.append(begin, end); };
        if (!source.read(first, std::min(source.size(), first + sampleBytes), {}, {}, keep).ok()) return std::nullopt;
        // A piece not at the source's start begins mid-line, so its reading starts at the next
        // line; none there skips the piece.
        const char* start = k == 0 ? piece.data() : nextLineStart(piece.data(), piece.data() + piece.size());
        if (start == nullptr) continue;
        ObjReader reader(counter, kindBit(LineKind::TexCoord), false, k == 0);
        reader.feed(start, piece.data() + piece.size());
        // All pieces count into one grid, so seen holds every tile found so far.
        seen = grid.occupied();
    }
    if (seen.size() != 1) return std::nullopt;
    return seen.front().tile;
}

Result<TileGrid> scanTiles(const Source& source, std::size_t slices, const std::function<bool()>& stopRequested,
                           const std::function<void(const Event&)>& observer) {
    const std::vector<std::uint64_t> starts = slices > 1 ? sliceStarts(source, slices) : std::vector<std::uint64_t>{0};
    std::vector<TileGrid> grids(starts.size());
    std::vector<Result<void>> reads(starts.size());
    std::atomic<std::uint64_t> done{0};
    runOnThreads(starts.size(), [&](std::size_t k) {
        std::uint64_t sliceDone = 0;
        // Each slice adds what it read since its last report, e.g. 4096 then 8192 adds 4096 twice;
        // only slice 0 tells the observer, with the total of all slices.
        const auto onBlock = [&, k](std::uint64_t bytes) {
            const std::uint64_t total = done += bytes - sliceDone;
            sliceDone = bytes;
            if (k == 0 && observer) observer(Event{.kind = Event::Kind::Scanning, .bytesDone = total, .bytesTotal = source.size()});
        };
        reads[k] = scanSlice(source, starts[k], sliceEnd(starts, k, source), grids[k], stopRequested, onBlock);
    });
    // The first failed slice in order fails the whole scan, before any counts are added.
    for (Result<void>& read : reads) {
        if (!read.ok()) return {TileGrid{}, std::move(read.errors)};
    }
    for (std::size_t k = 1; k < grids.size(); ++k) grids[0].add(grids[k]);
    Result<TileGrid> result{std::move(grids[0])};
    result.errors = source.checkUnchanged().errors;
    return result;
}

// By hand rather than through the reader: the reader classifies every line before the first
// coordinate, about 18,000 instructions of a small call's 132,000 (a mesh of 12.6 KB), for what is
// only a guess that the scan then checks.
std::optional<Tile> firstTileOfText(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    for (std::size_t at = text.find("vt"); at != std::string_view::npos; at = text.find("vt", at + 2)) {
        std::size_t start = at;
        while (start > 0 && isBlank(text[start - 1])) --start;
        // "vt" counts only at a line's start, after blanks; it is not checked that a blank or line
        // end follows it.
        if (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') continue;
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        const std::string_view line = text.substr(at, end - at);
        PlainUvLine plain;
        if (readPlainUvLine(line, plain)) {
            // A plain line outside the tiles gives no guess, and the search goes on.
            if (plain.tile) return plain.tile;
            continue;
        }
        UvPair uv;
        if (line.size() > 2 && isBlank(line[2]) && readUvNumbers(line.data() + 2, line.data() + line.size(), uv) > 0) {
            if (const std::optional<Tile> tile = tileOf(uv)) return tile;
        }
    }
    return std::nullopt;
}

}  // namespace quorvane
