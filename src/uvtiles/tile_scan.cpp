#include "messages.h"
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
        observer.say(messages::cannotOpen(sourcePath));
        result.failure = SplitFailure{SplitFailure::Step::OpenSource, sourcePath, error};
        return result;
    }
    observer.say(messages::openingFile(sourcePath));

    GridMarker marker{result.grid};
    ObjLineSplitter splitter(marker);
    std::function<void(std::uint64_t)> onBlock;
    if (observer.progress) {
        onBlock = [&](std::uint64_t done) {
            observer.progress({SplitProgress::Stage::Scanning, done, source.size(), 0, 0, 0});
        };
    }
    if (const auto error = streamSource(source, splitter, onBlock)) {
        observer.say(messages::cannotRead(sourcePath));
        result.failure = SplitFailure{SplitFailure::Step::ReadSource, sourcePath, error};
    }
    return result;
}

}  // namespace quorvane
