#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "messages.h"
#include "obj_lines.h"
#include "source_reader.h"
#include "split.h"

namespace quorvane {

namespace {

constexpr std::size_t outputBufferSize = 64 * 1024;
constexpr std::string_view zeroUvLine = "vt 0.000000 0.000000\n";
constexpr std::string_view zeroUvLineCrlf = "vt 0.000000 0.000000\r\n";

// One tile file being written under a temporary name; removed again unless committed.
class TileOutput {
public:
    TileOutput(Tile tile, std::string finalPath, std::size_t bufferSize)
        : tile_(tile), finalPath_(std::move(finalPath)), bufferSize_(bufferSize) {}
    TileOutput(const TileOutput&) = delete;
    TileOutput& operator=(const TileOutput&) = delete;
    ~TileOutput() { discard(); }

    Tile tile() const { return tile_; }

    // How many of the pass's texture-coordinate lines this file has been given.
    std::uint64_t settledLines = 0;
    const std::string& finalPath() const { return finalPath_; }

    std::error_code create(const std::string& sourcePath) {
        // Splitting a tile file into tiles must not replace the source it is reading.
        std::error_code ignored;
        if (std::filesystem::equivalent(sourcePath, finalPath_, ignored)) {
            return std::make_error_code(std::errc::file_exists);
        }
        if (auto error = checkReplaceable(finalPath_)) return error;
        buffer_.reset(new char[bufferSize_]);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = finalPath_ + ".part" + (attempt > 0 ? std::to_string(attempt) : "");
            const auto error = createNewFile(candidate, file_);
            if (error == std::errc::file_exists) continue;
            if (error) return error;
            tempPath_ = std::move(candidate);
            return {};
        }
        return std::make_error_code(std::errc::file_exists);
    }

    std::error_code write(const char* data, std::size_t size) {
        if (used_ + size <= bufferSize_) {
            std::copy_n(data, size, buffer_.get() + used_);
            used_ += size;
            return {};
        }
        if (auto error = flush()) return error;
        if (size >= bufferSize_) return file_.writeAll(data, size);
        std::copy_n(data, size, buffer_.get());
        used_ = size;
        return {};
    }

    std::error_code finishWriting() {
        if (auto error = flush()) return error;
        return file_.close();
    }

    std::error_code commit() {
        if (auto error = replaceFile(tempPath_, finalPath_)) return error;
        tempPath_.clear();
        return {};
    }

    void discard() {
        file_.close();
        if (!tempPath_.empty()) removeFile(tempPath_);
        tempPath_.clear();
    }

private:
    std::error_code flush() {
        const std::size_t size = std::exchange(used_, 0);
        return size > 0 ? file_.writeAll(buffer_.get(), size) : std::error_code{};
    }

    Tile tile_;
    std::string finalPath_;
    std::size_t bufferSize_;
    std::string tempPath_;
    File file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

// The tile files of one pass over the source. All get the same bytes except on texture
// coordinate lines. When one fails, it and every later one in the pass are dropped, while the
// earlier ones are finished: the result is what writing them one after another would leave.
class TileFileSet {
public:
    TileFileSet(LineEnds lineEnds, std::uint64_t sourceSize)
        : lineEnds_(lineEnds), bufferSize_(bufferSizeFor(sourceSize, outputBufferSize)) {}

    std::error_code add(Tile tile, std::string finalPath, const std::string& sourcePath) {
        auto output = std::make_unique<TileOutput>(tile, std::move(finalPath), bufferSize_);
        if (auto error = output->create(sourcePath)) return error;
        outputs_.push_back(std::move(output));
        cells_.push_back(cellOf(tile));
        live_ = outputs_.size();
        return {};
    }

    bool empty() const { return outputs_.empty(); }

    void passOn(const char* data, std::size_t size) {
        settleAllZeroLines();
        if (lineEnds_ == LineEnds::Crlf) {
            passOnWithCrlf(data, size);
        } else {
            writeToAll(data, size);
        }
    }

    // Every file but the coordinate's own gets a zero line. Zero lines are only counted here and
    // written in bulk when a file gets anything else.
    void texCoord(UvPair uv, bool crlf) {
        if (lineEnds_ == LineEnds::Crlf) {
            crlf = true;
            lastPassedOn_ = '\n';
        }
        if (crlf != zeroLinesCrlf_) {
            settleAllZeroLines();
            zeroLinesCrlf_ = crlf;
        }
        if (const auto tile = gridTileOf(uv)) {
            const std::size_t owner = outputOf(*tile);
            if (owner < live_) {
                char own[maxUvLineLength];
                settleZeroLines(owner);
                if (owner < live_) writeTo(owner, own, formatUvLine(uv, crlf, own));
                ++outputs_[owner]->settledLines;
            }
        }
        ++vtLines_;
    }

    // Closes every file and renames the whole ones into place; returns the first failure.
    std::optional<SplitFailure> finish(std::vector<std::string>& written) {
        settleAllZeroLines();
        for (std::size_t i = 0; i < outputs_.size(); ++i) {
            if (i < live_) {
                if (auto error = outputs_[i]->finishWriting()) fail(i, error);
            }
            if (i >= live_) outputs_[i]->discard();
        }
        for (std::size_t i = 0; i < outputs_.size(); ++i) {
            if (i < live_) {
                if (auto error = outputs_[i]->commit()) {
                    fail(i, error);
                } else {
                    written.push_back(outputs_[i]->finalPath());
                }
            }
            if (i >= live_) outputs_[i]->discard();
        }
        return failure_;
    }

    void abandon() {
        for (auto& output : outputs_) output->discard();
    }

private:
    void writeTo(std::size_t index, const char* data, std::size_t size) {
        if (auto error = outputs_[index]->write(data, size)) fail(index, error);
    }

    void writeToAll(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < live_; ++i) writeTo(i, data, size);
    }

    static std::int32_t cellOf(Tile tile) { return tile.u * tilesPerAxis + tile.v; }

    // The output for a tile, or outputs_.size(). Neighbouring coordinates mostly share a tile, so
    // the last answer is tried first; the tiles of a pass come by u, then v, as their cells do.
    std::size_t outputOf(Tile tile) {
        const std::int32_t cell = cellOf(tile);
        if (lastOwner_ < cells_.size() && cells_[lastOwner_] == cell) return lastOwner_;
        const auto found = std::lower_bound(cells_.begin(), cells_.end(), cell);
        if (found == cells_.end() || *found != cell) return cells_.size();
        lastOwner_ = static_cast<std::size_t>(found - cells_.begin());
        return lastOwner_;
    }

    // Writes the zero lines an output is owed, from a block of prepared ones.
    void settleZeroLines(std::size_t index) {
        std::uint64_t owed = vtLines_ - outputs_[index]->settledLines;
        outputs_[index]->settledLines = vtLines_;
        const std::string& block = zeroLinesCrlf_ ? zeroBlockCrlf_ : zeroBlock_;
        const std::size_t lineSize = block.size() / zeroBlockLines;
        while (owed > 0 && index < live_) {
            const std::size_t lines = static_cast<std::size_t>(std::min<std::uint64_t>(owed, zeroBlockLines));
            writeTo(index, block.data(), lines * lineSize);
            owed -= lines;
        }
    }

    void settleAllZeroLines() {
        for (std::size_t i = 0; i < live_; ++i) settleZeroLines(i);
    }

    // Puts a carriage return before every line feed that has none, a piece at a time.
    void passOnWithCrlf(const char* data, std::size_t size) {
        constexpr std::size_t piece = crlfScratchSize / 2;
        if (!crlfScratch_) crlfScratch_ = std::make_unique<char[]>(crlfScratchSize);
        for (const char* end = data + size; data < end;) {
            const char* pieceEnd = data + std::min<std::size_t>(piece, static_cast<std::size_t>(end - data));
            char* out = crlfScratch_.get();
            for (const char* p = data; p < pieceEnd;) {
                const void* found = std::memchr(p, '\n', static_cast<std::size_t>(pieceEnd - p));
                const char* lineFeed = found != nullptr ? static_cast<const char*>(found) : pieceEnd;
                out = std::copy(p, lineFeed, out);
                if (lineFeed > p) lastPassedOn_ = lineFeed[-1];
                if (lineFeed == pieceEnd) break;
                if (lastPassedOn_ != '\r') *out++ = '\r';
                *out++ = '\n';
                lastPassedOn_ = '\n';
                p = lineFeed + 1;
            }
            writeToAll(crlfScratch_.get(), static_cast<std::size_t>(out - crlfScratch_.get()));
            data = pieceEnd;
        }
    }

    void fail(std::size_t index, std::error_code error) {
        if (index >= live_) return;
        live_ = index;
        failure_ = SplitFailure{SplitFailure::Step::WriteTile, outputs_[index]->finalPath(), error};
    }

    static constexpr std::size_t crlfScratchSize = 64 * 1024;
    static constexpr std::size_t zeroBlockLines = 4096;  // a long run of them goes out in direct writes

    static std::string repeated(std::string_view line) {
        std::string block;
        for (std::size_t i = 0; i < zeroBlockLines; ++i) block += line;
        return block;
    }

    const std::string zeroBlock_ = repeated(zeroUvLine);
    const std::string zeroBlockCrlf_ = repeated(zeroUvLineCrlf);
    std::uint64_t vtLines_ = 0;  // texture-coordinate lines seen in this pass
    bool zeroLinesCrlf_ = false;  // the line end of the zero lines counted but not yet written

    LineEnds lineEnds_;
    std::size_t bufferSize_;  // of each tile file
    std::unique_ptr<char[]> crlfScratch_;  // LineEnds::Crlf only
    char lastPassedOn_ = 0;
    std::vector<std::unique_ptr<TileOutput>> outputs_;
    std::vector<std::int32_t> cells_;  // each output's tile as a grid cell, in the same order
    std::size_t lastOwner_ = 0;
    std::size_t live_ = 0;  // outputs below this index are still being written
    std::optional<SplitFailure> failure_;
};

struct PassTiles {
    std::size_t first;  // index into the call's tiles
    std::size_t last;   // one past the end
};

// Writes the tiles first..last in one pass over the source.
std::optional<SplitFailure> writeOnePass(const std::string& sourcePath, const std::string& outputPrefix,
                                         const std::vector<Tile>& tiles, PassTiles pass,
                                         TileFileFormat format, const SplitObserver& observer,
                                         std::vector<std::string>& written) {
    // "writing: " comes before the source is opened, as when each tile file reads it anew.
    const std::string firstPath = outputPrefix + tileFileName(tiles[pass.first], format.naming);
    observer.say(messages::writing(firstPath));
    File source;
    if (auto error = openForReading(sourcePath, source)) {
        observer.say(messages::cannotOpen(sourcePath));
        return SplitFailure{SplitFailure::Step::OpenSource, sourcePath, error};
    }
    TileFileSet files(format.lineEnds, source.size());
    std::optional<SplitFailure> createFailure;
    for (std::size_t i = pass.first; i < pass.last; ++i) {
        std::string path = i == pass.first ? firstPath : outputPrefix + tileFileName(tiles[i], format.naming);
        if (i > pass.first) observer.say(messages::writing(path));
        if (auto error = files.add(tiles[i], path, sourcePath)) {
            observer.say(messages::cannotOpen(path));
            createFailure = SplitFailure{SplitFailure::Step::CreateTile, std::move(path), error};
            break;
        }
    }
    if (files.empty()) return createFailure;

    ObjLineSplitter splitter(files);
    std::function<void(std::uint64_t)> onBlock;
    if (observer.progress) {
        onBlock = [&](std::uint64_t done) {
            observer.progress({SplitProgress::Stage::Writing, done, source.size(), pass.first + 1,
                               pass.last, tiles.size()});
        };
    }
    if (auto error = streamSource(source, splitter, onBlock)) {
        files.abandon();
        observer.say(messages::cannotRead(sourcePath));
        return SplitFailure{SplitFailure::Step::ReadSource, sourcePath, error};
    }
    if (auto failure = files.finish(written)) {
        observer.say(messages::cannotWrite(failure->path));
        return failure;
    }
    return createFailure;
}

}  // namespace

WriteResult writeTileFiles(const std::string& sourcePath, const std::string& outputPrefix,
                           const std::vector<Tile>& tiles, TileFileFormat format,
                           const SplitObserver& observer) {
    WriteResult result;
    for (std::size_t first = 0; first < tiles.size() && !result.failure; first += maxOpenTileFiles) {
        const PassTiles pass{first, std::min(first + maxOpenTileFiles, tiles.size())};
        result.failure = writeOnePass(sourcePath, outputPrefix, tiles, pass, format, observer,
                                      result.writtenFiles);
    }
    return result;
}

}  // namespace quorvane
