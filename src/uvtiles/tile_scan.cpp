#include "obj_lines.h"
#include "source_reader.h"
#include "split_steps.h"

namespace quorvane {

namespace {

struct GridMarker {
    TileGrid& grid;
    void passOn(const char*, std::size_t) {}
    void texCoord(UvPair uv, LineEnd) { grid.mark(uv); }
};

}  // namespace

ScanResult scanSource(SplitSource& source, const std::function<bool()>& stopRequested, const SplitObserver& observer) {
    ScanResult result;
    GridMarker marker{result.grid};
    ObjLineSplitter splitter(marker);
    const SourcePass pass = scanningPass(source, stopRequested, observer);
    std::uint64_t bytesRead = 0;
    if (const auto error = streamSource(source.file(), splitter, pass, bytesRead)) {
        result.failure = source.readFailure(error);
        return result;
    }
    result.failure = source.endScan(bytesRead);
    return result;
}

ScanResult readUvTiles(const std::string& sourcePath, const SplitObserver& observer) {
    SplitSource source;
    if (auto failure = source.open(sourcePath)) return {TileGrid{}, std::move(failure)};
    if (observer) observer(SourceOpened{sourcePath});
    return scanSource(source, {}, observer);
}

}  // namespace quorvane
