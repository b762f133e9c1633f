#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "first_tile_file.h"
#include "obj_lines.h"
#include "source_reader.h"
#include "split_steps.h"

namespace quorvane {

namespace {

struct GridMarker {
    TileGrid& grid;
    void passOn(const char*, std::size_t) {}
    void texCoord(UvPair uv, LineEnd) { grid.mark(uv); }
    void coordinatesOfTile(std::uint64_t count, std::optional<Tile> tile) { grid.mark(tile, count); }
};

// A line end is looked for this far past where a part would start; a part whose line runs on
// further joins the part before it.
constexpr std::size_t partBoundarySearch = 64 * 1024;

// Where each part of the source starts, the first at 0 and each other just after a line feed
// (a line feed always ends a line, alone or after a carriage return), so that every line lies
// in one part; at most count parts, of about equal size.
std::vector<std::uint64_t> partStarts(const File& file, std::uint64_t size, std::size_t count) {
    std::vector<std::uint64_t> starts{0};
    const std::unique_ptr<char[]> block(new char[partBoundarySearch]);
    for (std::size_t k = 1; k < count; ++k) {
        const std::uint64_t nominal = size / count * k;
        if (nominal <= starts.back()) continue;
        std::error_code error;
        const std::size_t read = file.readAt(block.get(), partBoundarySearch, nominal, error);
        const void* lineFeed = error ? nullptr : std::memchr(block.get(), '\n', read);
        if (lineFeed == nullptr) continue;
        const std::uint64_t start = nominal + static_cast<std::uint64_t>(static_cast<const char*>(lineFeed) - block.get()) + 1;
        if (start < size) starts.push_back(start);
    }
    return starts;
}

// Looks at a few places of a source for coordinates of more than one tile.
struct TileProbe {
    std::optional<Tile> seen;
    bool several = false;
    void passOn(const char*, std::size_t) {}
    void texCoord(UvPair uv, LineEnd) { note(gridTileOf(uv)); }
    void coordinatesOfTile(std::uint64_t, std::optional<Tile> tile) { note(tile); }
    void note(std::optional<Tile> tile) {
        if (!tile) return;
        if (!seen) seen = tile;
        several = several || *seen != *tile;
    }
};

constexpr std::size_t tileProbes = 32;
constexpr std::size_t tileProbeBytes = 16 * 1024;

// Whether the lines at evenly spaced places of the source have coordinates of several tiles;
// true too when they cannot be read.
bool probesFindSeveralTiles(const File& file, std::uint64_t size) {
    TileProbe probe;
    const std::unique_ptr<char[]> block(new char[tileProbeBytes]);
    for (std::size_t k = 0; k < tileProbes && !probe.several; ++k) {
        const std::uint64_t at = size / tileProbes * k;
        std::error_code error;
        const std::size_t read = file.readAt(block.get(), tileProbeBytes, at, error);
        if (error) return true;
        const char* begin = block.get();
        const char* end = begin + read;
        if (k > 0) {  // from the first line that starts in the block
            const void* lineFeed = std::memchr(begin, '\n', read);
            if (lineFeed == nullptr) continue;
            begin = static_cast<const char*>(lineFeed) + 1;
        }
        ObjLineSplitter splitter(probe, defaultMaxHeldVtBytes, at + static_cast<std::uint64_t>(begin - block.get()));
        splitter.feed(begin, end);  // not finished: the block's last line may go on beyond it
    }
    return probe.several;
}

// Reads the part first..last of the source into the handler.
template <class Handler>
std::error_code scanPart(SplitSource& source, std::uint64_t first, std::uint64_t last, Handler& handler,
                         const SourcePass& pass) {
    ObjLineSplitter splitter(handler, defaultMaxHeldVtBytes, first);
    SourcePass part = pass;
    part.expectedSize = last - first;
    part.exactSize = true;
    PositionalReader reader(source.file(), first);
    std::uint64_t bytesRead = 0;
    return streamSource(reader, splitter, part, bytesRead);
}

// The scan in parts, one a thread (one part: on the calling thread alone); the calling thread
// tells the progress of them all. Each part reads exactly its bytes: a file that grew or shrank
// meanwhile fails at the end, by its size.
ScanResult scanInParts(SplitSource& source, std::vector<std::uint64_t> starts, const SourcePass& pass) {
    ScanResult result;
    const std::uint64_t size = source.size();
    std::vector<TileGrid> grids(starts.size());
    std::atomic<std::uint64_t> done{0};
    const std::vector<std::error_code> errors = runOnThreads(starts.size(), [&](std::size_t k) {
        SourcePass part = pass;
        std::uint64_t partDone = 0;
        part.onBlock = [&, k](std::uint64_t bytes) {
            const std::uint64_t total = done += bytes - partDone;
            partDone = bytes;
            if (k == 0 && pass.onBlock) pass.onBlock(total);
        };
        GridMarker marker{grids[k]};
        return scanPart(source, starts[k], k + 1 < starts.size() ? starts[k + 1] : size, marker, part);
    });
    for (const std::error_code& error : errors) {
        if (error) {
            result.failure = source.readFailure(error);
            return result;
        }
    }
    for (const TileGrid& grid : grids) result.grid.add(grid);
    result.failure = source.endScan(size);
    return result;
}

// The scan in one part that also writes the first tile's file.
ScanResult scanWriting(SplitSource& source, FirstTileFile& writer, const SourcePass& pass,
                       std::optional<PrewrittenTile>& firstTile) {
    ScanResult result;
    if (const std::error_code error = scanPart(source, 0, source.size(), writer, pass)) {
        result.failure = source.readFailure(error);
        return result;
    }
    firstTile = writer.finish();
    result.grid = writer.takeGrid();
    result.failure = source.endScan(source.size());
    return result;
}

std::size_t partCount(const SplitSource& source, ThreadBudget threads) {
    if (threads.minBytesEach == 0) return threads.most;
    return static_cast<std::size_t>(std::min<std::uint64_t>(threads.most, source.size() / threads.minBytesEach));
}

std::vector<std::uint64_t> scanParts(SplitSource& source, ThreadBudget threads) {
    const std::size_t parts = partCount(source, threads);
    if (parts <= 1) return {0};
    return partStarts(source.file(), source.size(), parts);
}

}  // namespace

ScanResult scanSource(SplitSource& source, const std::function<bool()>& stopRequested, const SplitObserver& observer,
                      ThreadBudget threads) {
    const SourcePass pass = scanningPass(source, stopRequested, observer);
    return scanInParts(source, scanParts(source, threads), pass);
}

ScanResult scanWritingFirstTile(SplitSource& source, const std::string& outputPrefix, const SplitOptions& options,
                                const SplitObserver& observer, std::optional<PrewrittenTile>& firstTile) {
    const SourcePass pass = scanningPass(source, options.stopRequested, observer);
    const ThreadBudget threads = threadBudgetFor(options);
    // Several tiles are found sooner in parts, so that their writers start sooner; one tile is
    // written soonest as the scan goes. Unless the caller asked for a number of threads, a look
    // at a few places of the source picks the one or the other.
    const bool countAsked = threads.minBytesEach == 0;
    if (partCount(source, threads) > 1 && (countAsked || probesFindSeveralTiles(source.file(), source.size()))) {
        std::vector<std::uint64_t> starts = scanParts(source, threads);
        if (starts.size() > 1) return scanInParts(source, std::move(starts), pass);
    }
    const std::unique_ptr<FirstTileFile> writer = FirstTileFile::start(source, outputPrefix, options);
    if (!writer) return scanInParts(source, {0}, pass);
    return scanWriting(source, *writer, pass, firstTile);
}

ScanResult readUvTiles(const std::string& sourcePath, const SplitObserver& observer) {
    SplitSource source;
    if (auto failure = source.open(sourcePath)) return {TileGrid{}, std::move(failure)};
    if (observer) observer(SourceOpened{sourcePath});
    return scanSource(source, {}, observer);
}

}  // namespace quorvane
