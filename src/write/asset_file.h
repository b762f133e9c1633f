// One file of an asset, written in full under a temporary name and then renamed: complete or
// absent, as a tile file is.
#pragma once

#include <string>
#include <string_view>

#include "tile_output.h"

namespace quorvane {

// What a writer puts into the file; the first failure is kept and later bytes are dropped.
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

// Writes the file at path with fill(AssetSink&) -> Result<void>. Nothing takes the path unless
// every step succeeds.
template <class Fill>
Result<void> writeAssetFile(const std::string& path, const std::string& sourcePath, bool syncToDisk, Fill fill) {
    constexpr std::size_t bufferSize = std::size_t{1} << 20;
    TileOutput output(path, bufferSize);
    if (auto created = output.create(sourcePath); !created.ok()) return created;
    AssetSink sink(output);
    if (auto filled = fill(sink); !filled.ok()) return filled;
    if (!sink.written().ok()) return sink.written();
    if (auto ended = output.endWriting(syncToDisk); !ended.ok()) return ended;
    if (syncToDisk) {
        if (auto synced = output.waitForDisk(); !synced.ok()) return synced;
    }
    return output.publish();
}

}  // namespace quorvane
