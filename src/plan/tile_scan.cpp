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

// The reader's consumer: counts each texture coordinate in its tile. A line too long to hold is
// read from its held part, its first piece.
struct CoordinateCounter {
    TileGrid& grid;

    void text(std::string_view) {}
    void line(const ObjLine& line) {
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
};

// A line end is looked for this far past where a part would start; a part whose line runs on
// further joins the part before it.
constexpr std::uint64_t partBoundarySearch = 64 * 1024;

// Where part k of count starts: 0 for the first, and for each other just after the first line
// feed past its share's start (a line feed always ends a line, alone or after a carriage
// return), so that every line lies in one part; where none is found near, the end of the
// source, which leaves the part empty and its lines to the part before.
std::uint64_t partStart(const Source& source, std::size_t k, std::size_t count) {
    if (k == 0) return 0;
    const std::uint64_t size = source.size();
    if (k == count) return size;
    const std::uint64_t nominal = size / count * k;
    std::optional<std::uint64_t> lineFeed;
    std::uint64_t at = nominal;
    const auto findLineFeed = [&](const char* begin, const char* end) {
        const void* found = lineFeed ? nullptr : std::memchr(begin, '\n', static_cast<std::size_t>(end - begin));
        if (found != nullptr) lineFeed = at + static_cast<std::uint64_t>(static_cast<const char*>(found) - begin);
        at += static_cast<std::uint64_t>(end - begin);
    };
    // What cannot be read here is read, and fails, with the part before.
    (void)source.read(nominal, std::min(size, nominal + partBoundarySearch), {}, {}, findLineFeed);
    return lineFeed ? *lineFeed + 1 : size;
}

// Part k of count: from its start up to the next part's, read on its own. Each part finds both
// where it starts and where the next one does, alike.
Result<void> scanPart(const Source& source, std::size_t k, std::size_t count, TileGrid& grid,
                      const std::function<bool()>& stopRequested, const std::function<void(std::uint64_t)>& onBlock) {
    std::uint64_t bounds[2] = {};
    for (std::size_t edge = 0; edge < 2; ++edge) bounds[edge] = partStart(source, k + edge, count);
    const std::uint64_t first = bounds[0];
    const std::uint64_t last = std::max(first, bounds[1]);
    CoordinateCounter counter{grid};
    ObjReader reader(counter, kindBit(LineKind::TexCoord), false, first == 0);
    Result<void> read = source.read(first, last, stopRequested, onBlock,
                                    [&](const char* begin, const char* end) { reader.feed(begin, end); });
    if (read.ok()) reader.finish();
    return read;
}

}  // namespace

Result<TileGrid> scanTiles(const Source& source, std::size_t parts, const std::function<bool()>& stopRequested,
                           const std::function<void(const Event&)>& observer) {
    std::vector<TileGrid> grids(std::max<std::size_t>(parts, 1));
    std::vector<Result<void>> reads(grids.size());
    std::atomic<std::uint64_t> done{0};
    runOnThreads(grids.size(), [&](std::size_t k) {
        std::uint64_t partDone = 0;
        const auto onBlock = [&, k](std::uint64_t bytes) {
            const std::uint64_t total = done += bytes - partDone;
            partDone = bytes;
            if (k == 0 && observer) observer(Event{.kind = Event::Kind::Scanning, .bytesDone = total, .bytesTotal = source.size()});
        };
        reads[k] = scanPart(source, k, grids.size(), grids[k], stopRequested, onBlock);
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
