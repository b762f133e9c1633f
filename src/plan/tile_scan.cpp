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

// Where each part of the source starts: the first at 0 and each other just after a line feed (a
// line feed always ends a line, alone or after a carriage return), so that every line lies in
// one part; at most count parts, of about equal size.
std::vector<std::uint64_t> partStarts(const Source& source, std::size_t count) {
    const std::uint64_t size = source.size();
    std::vector<std::uint64_t> starts{0};
    for (std::size_t k = 1; k < count; ++k) {
        const std::uint64_t nominal = size / count * k;
        if (nominal <= starts.back()) continue;
        std::optional<std::uint64_t> lineFeed;
        std::uint64_t at = nominal;
        const auto findLineFeed = [&](const char* begin, const char* end) {
            const void* found = lineFeed ? nullptr : std::memchr(begin, '\n', static_cast<std::size_t>(end - begin));
            if (found != nullptr) lineFeed = at + static_cast<std::uint64_t>(static_cast<const char*>(found) - begin);
            at += static_cast<std::uint64_t>(end - begin);
        };
        // A part that cannot be read here is read, and fails, with the part before it.
        (void)source.read(nominal, std::min(size, nominal + partBoundarySearch), {}, {}, findLineFeed);
        if (lineFeed && *lineFeed + 1 < size) starts.push_back(*lineFeed + 1);
    }
    return starts;
}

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
            if (k == 0 && observer) observer(Progress{Progress::Stage::Scanning, total, source.size(), 0, 0, 0});
        };
        const std::uint64_t last = k + 1 < starts.size() ? starts[k + 1] : source.size();
        reads[k] = scanPart(source, starts[k], last, grids[k], stopRequested, onBlock);
    });
    Result<TileGrid> result;
    for (Result<void>& read : reads) {
        if (!read.ok()) return {TileGrid{}, std::move(read.errors)};
    }
    for (std::size_t k = 1; k < grids.size(); ++k) grids[0].add(grids[k]);
    result.value = std::move(grids[0]);
    result.errors = source.checkUnchanged().errors;
    return result;
}

}  // namespace quorvane
