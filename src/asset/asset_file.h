// The files of an asset, each written in full under a temporary name and then renamed: complete
// or absent, as a tile file is. Two files that name each other (a glTF and its buffer, an OBJ and
// its material library) are both written before either is renamed, the one named first: a
// failure before then leaves the older pair as it was.
#pragma once

#include <string>
#include <string_view>

#include "output/tile_output.h"

namespace quorvane {

// What a writer puts into a file; the first failure is kept and later bytes are dropped.
class AssetSink {
public:
    explicit AssetSink(TileOutput& output) : output_(output) {}
    void put(std::string_view bytes) {
        if (written_.ok()) written_ = output_.write(bytes.data(), bytes.size());
    }
    const Result<void>& written() const { return written_; }

private:
    TileOutput& output_;
    Result<void> written_;
};

// One file: made, filled with fill(AssetSink&) -> Result<void>, and completed; renamed by
// publish. Removed unless published.
class AssetFile {
public:
    explicit AssetFile(std::string path) : output_(std::move(path), bufferSize) {}

    template <class Fill>
    Result<void> write(const std::string& sourcePath, bool syncToDisk, Fill fill) {
        if (auto created = output_.create(sourcePath); !created.ok()) return created;
        AssetSink sink(output_);
        if (auto filled = fill(sink); !filled.ok()) return filled;
        if (!sink.written().ok()) return sink.written();
        if (auto ended = output_.endWriting(syncToDisk); !ended.ok()) return ended;
        if (syncToDisk) return output_.waitForDisk();
        return {};
    }
    Result<void> publish() { return output_.publish(); }

private:
    static constexpr std::size_t bufferSize = std::size_t{1} << 20;
    TileOutput output_;
};

template <class Fill>
Result<void> writeAssetFile(const std::string& path, const std::string& sourcePath, bool syncToDisk, Fill fill) {
    AssetFile file(path);
    if (auto written = file.write(sourcePath, syncToDisk, fill); !written.ok()) return written;
    return file.publish();
}

// The named file (a buffer, a material library) and the main file that names it.
template <class FillNamed, class FillMain>
Result<void> writeAssetFiles(const std::string& namedPath, const std::string& mainPath, const std::string& sourcePath,
                             bool syncToDisk, FillNamed fillNamed, FillMain fillMain) {
    AssetFile named(namedPath);
    AssetFile main(mainPath);
    if (auto written = named.write(sourcePath, syncToDisk, fillNamed); !written.ok()) return written;
    if (auto written = main.write(sourcePath, syncToDisk, fillMain); !written.ok()) return written;
    if (auto published = named.publish(); !published.ok()) return published;
    return main.publish();
}

}  // namespace quorvane
