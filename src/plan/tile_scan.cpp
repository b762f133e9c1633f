#include "tile_scan.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

#include "obj/uv_numbers.h"
#include "obj/obj_reader.h"
#include "obj/plain_uv_line.h"
#include "platform/threads.h"

namespace quorvane {

namespace {

// A line end is looked for this far past where a part would start; a part whose line runs on
// further joins the part before it.
constexpr std::uint64_t partBoundarySearch = 64 * 1024;

// Where each part of the source starts: the first at 0 and each other at the first line start
// past its share's start, so that every line lies in one part; at most count parts, of about
// equal size, their starts increasing. A share with no line start near its start is no part: its
// lines go to the part before. Found once, before the parts are read, so that every part reads
// between the same bounds as its neighbours.
std::vector<std::uint64_t> partStarts(const Source& source, std::size_t count) {
    const std::uint64_t size = source.size();
    std::vector<std::uint64_t> starts{0};
    for (std::size_t k = 1; k < count; ++k) {
        const std::uint64_t nominal = size / count * k;
        if (nominal <= starts.back()) continue;
        std::optional<std::uint64_t> start;
        std::uint64_t at = nominal;
        const auto findLineStart = [&](const char* begin, const char* end) {
            const char* found = start ? nullptr : nextLineStart(begin, end);
            if (found != nullptr) start = at + static_cast<std::uint64_t>(found - begin);
            at += static_cast<std::uint64_t>(end - begin);
        };
        // What cannot be read here is read, and fails, with the part before.
        (void)source.read(nominal, std::min(size, nominal + partBoundarySearch), {}, {}, findLineStart);
        if (start && *start < size) starts.push_back(*start);
    }
    return starts;
}

constexpr std::size_t samples = 32;
constexpr std::uint64_t sampleBytes = 16 * 1024;

// The part first..last, read on its own.
Result<void> scanPart(const Source& source, std::uint64_t first, std::uint64_t last, TileGrid& grid,
                      const std::function<bool()>& stopRequested, const std::function<void(std::uint64_t)>& onBlock) {
    CoordinateCounter counter{grid};
    ObjReader reader(counter, kindBit(LineKind::TexCoord), false, first == 0);
    Result<void> read = source.read(first, last, stopRequested, onBlock,
                                    [&](const char* begin, const char* end) { reader.feed(begin, end); });
    if (read.ok()) reader.finish();
    return read;
}

}  // namespace

void CoordinateCounter::line(const ObjLine& line) {
    if (!line.first) return;
    PlainUvLine plain;
    if (line.last && readPlainUvLine(line.text, plain)) {
        grid.countCoordinates(plain.tile, 1);
        return;
    }
    UvPair uv;
    if (readUvNumbers(line.text.data() + 2, line.text.data() + line.text.size(), uv) > 0) {
        grid.countCoordinates(tileOf(uv), 1);
    }
}

// The coordinates of whole lines in pieces spread evenly over the source, each read from its
// first line start; a piece's last line may go on beyond it, so the reader is not finished.
std::optional<Tile> soleTileOfSamples(const Source& source) {
    TileGrid grid;
    CoordinateCounter counter{grid};
    std::vector<TileCounts> seen;
    for (std::size_t k = 0; k < samples && seen.size() <= 1; ++k) {
        const std::uint64_t first = source.size() / samples * k;
        std::string piece;
        const auto keep = [&](const char* begin, const char* end) { piece.append(begin, end); };
        if (!source.read(first, std::min(source.size(), first + sampleBytes), {}, {}, keep).ok()) return std::nullopt;
        const char* start = k == 0 ? piece.data() : nextLineStart(piece.data(), piece.data() + piece.size());
        if (start == nullptr) continue;
        ObjReader reader(counter, kindBit(LineKind::TexCoord), false, k == 0);
        reader.feed(start, piece.data() + piece.size());
        seen = grid.occupied();
    }
    if (seen.size() != 1) return std::nullopt;
    return seen.front().tile;
}

Result<TileGrid> scanTiles(const Source& source, std::size_t parts, const std::function<bool()>& stopRequested,
                           const std::function<void(const Event&)>& observer) {
    const std::vector<std::uint64_t> starts = parts > 1 ? partStarts(source, parts) : std::vector<std::uint64_t>{0};
    std::vector<TileGrid> grids(starts.size());
    std::vector<Result<void>> reads(starts.size());
    std::atomic<std::uint64_t> done{0};
    runOnThreads(starts.size(), [&](std::size_t k) {
        std::uint64_t partDone = 0;
        const auto onBlock = [&, k](std::uint64_t bytes) {
            const std::uint64_t total = done += bytes - partDone;
            partDone = bytes;
            if (k == 0 && observer) observer(Event{.kind = Event::Kind::Scanning, .bytesDone = total, .bytesTotal = source.size()});
        };
        const std::uint64_t last = k + 1 < starts.size() ? starts[k + 1] : source.size();
        reads[k] = scanPart(source, starts[k], last, grids[k], stopRequested, onBlock);
    });
    for (Result<void>& read : reads) {
        if (!read.ok()) return {TileGrid{}, std::move(read.errors)};
    }
    for (std::size_t k = 1; k < grids.size(); ++k) grids[0].add(grids[k]);
    Result<TileGrid> result{std::move(grids[0])};
    result.errors = source.checkUnchanged().errors;
    return result;
}

}  // namespace quorvane
