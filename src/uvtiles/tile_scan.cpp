#include "obj_lines.h"
#include "source_reader.h"
#include "split.h"

namespace quorvane {

namespace {

struct GridMarker {
    TileGrid& grid;
    void passOn(const char*, std::size_t) {}
    void texCoord(UvPair uv, bool) { grid.mark(uv); }
};

}  // namespace

ScanResult readUvTiles(const std::string& sourcePath, const SplitObserver& observer) {
    ScanResult result;
    File source;
    if (const auto error = openForReading(sourcePath, source)) {
        result.failure = SplitFailure{SplitFailure::Step::OpenSource, sourcePath, error};
        return result;
    }
    if (observer) observer(SourceOpened{sourcePath});

    GridMarker marker{result.grid};
    ObjLineSplitter splitter(marker);
    std::function<void(std::uint64_t)> onBlock;
    if (observer) {
        onBlock = [&](std::uint64_t done) {
            observer(SplitProgress{SplitProgress::Stage::Scanning, done, source.size(), 0, 0, 0});
        };
    }
    if (const auto error = streamSource(source, splitter, onBlock)) {
        result.failure = SplitFailure{SplitFailure::Step::ReadSource, sourcePath, error};
    }
    return result;
}

}  // namespace quorvane
