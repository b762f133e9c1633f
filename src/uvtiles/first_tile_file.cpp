/*
 * Opens a single output under the first tile's placeholder name, writes into it, and hands the
 * output over when finished.
 */
#include "first_tile_file.h"

namespace quorvane {

std::unique_ptr<FirstTileFile> FirstTileFile::start(const SplitSource& source, const std::string& outputPrefix,
                                                    const SplitOptions& options) {
    auto file = std::make_unique<FirstTileFile>(source, options);
    const std::string placeholder = outputPrefix + options.names.fileName(firstTilePlaceholder);
    // A true result from add ends setup with no file returned.
    if (file->outputs_.add(firstTilePlaceholder, placeholder, source.path())) return nullptr;
    return file;
}

FirstTileFile::FirstTileFile(const SplitSource& source, const SplitOptions& options)
    : outputs_(source.size(), 1, options.syncToDisk),
      files_(outputs_, FileRange{0, 1}, options.lineEnds, nullptr, options.offsetCoordinates) {}

std::optional<PrewrittenTile> FirstTileFile::finish() {
    // endText runs before handOver, and only when something was placed.
    if (!placed_) return std::nullopt;  // no file to write: dropped with this
    files_.endText();
    return outputs_.handOver(0);
}

}  // namespace quorvane
