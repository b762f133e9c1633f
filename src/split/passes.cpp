#include "passes.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "full_copies.h"
#include "obj/plain_uv_line.h"
#include "pass_files.h"
#include "tile_scan.h"
#include "platform/environment.h"
#include "platform/temporary_file.h"
#include "platform/threads.h"
#include "tile_meshes.h"

namespace quorvane {

namespace {

// Removes what a split killed before it could clean up left of these files, where this process
// has not yet done so (see removeStaleTemporaryFilesOnce). Earlier versions
// made the file of the first tile a split met under the temporary name of tile (0, 0), whatever
// its tile: such a file goes too.
void removeStaleTileFiles(const std::vector<TileFile>& files, std::string_view sourceName, const SplitOptions& options) {
    std::vector<std::string> names;
    for (const TileFile& file : files) names.emplace_back(fileNameOf(file.path));
    const std::string folder = folderOf(files.front().path);
    // The prefix may end in part of a name, which then begins every tile file's name.
    const std::string_view prefix = std::string_view(names.front()).substr(
        0, names.front().size() - options.names.fileName(files.front().tile, sourceName).size());
    names.push_back(std::string(prefix) + options.names.fileName({0, 0}, sourceName));
    removeStaleTemporaryFilesOnce(folder, names);
}

// One pass over the source, writing the files of tiles first..last of the plan.
class Pass {
public:
    Pass(const Source& source, const SplitPlan& plan, const SplitOptions& options, const RunOptions& run,
         std::size_t first, std::size_t last)
        : source_(source), plan_(plan), options_(options), run_(run), first_(first), last_(last),
          files_(source.size(), last - first, run.syncToDisk) {}

    // The files completed, and the failures.
    Result<std::size_t> run() {
        Result<std::size_t> result;
        result.errors = createFiles().errors;
        if (files_.empty()) return result;
        Result<void> written = writeFiles();
        if (!written.ok()) {
            files_.abandon();
            result.errors.push_back(std::move(written.errors.front()));
            return result;
        }
        Result<std::size_t> finished = files_.finish();
        result.value = finished.value;
        for (Error& error : finished.errors) result.errors.push_back(std::move(error));
        return result;
    }

private:
    bool stopAsked() const { return run_.stopRequested && run_.stopRequested(); }

    // Creates the pass's files in order, up to the first that cannot be created.
    Result<void> createFiles() {
        for (std::size_t i = first_; i < last_; ++i) {
            const TileFile& file = plan_.plan.files[i];
            if (options_.observer) options_.observer(Event{.kind = Event::Kind::TileFileStarted, .path = file.path});
            if (auto created = files_.add(file.tile, file.path, source_.path(), source_.fileId()); !created.ok()) {
                return created;
            }
        }
        return {};
    }

    // Every range of files written in a read of the source of its own, the first on this thread;
    // fails when a read failed or the source is no longer as the scan saw it.
    Result<void> writeFiles() {
        const std::size_t count = writersFor(files_.size());
        std::vector<Result<void>> reads(count);
        runOnThreads(count, [&](std::size_t k) { reads[k] = writeRange(rangeOf(k, count), k == 0); });
        for (Result<void>& read : reads) {
            if (!read.ok()) return read;
        }
        return source_.checkUnchanged();
    }

    // No more writers than it takes to give each the same number of files (the slowest writer's
    // files set the time); by default, no more than pay for themselves.
    std::size_t writersFor(std::size_t files) const {
        const ThreadBudget threads = plan_.threads;
        const std::size_t filesEach = (files + threads.most - 1) / threads.most;
        const std::size_t balanced = (files + filesEach - 1) / filesEach;
        if (threads.minBytesEach == 0) return balanced;
        return std::min(balanced, writersThatPay(files));
    }

    // Each writer reads and parses the whole source, which costs about twice the CPU of writing
    // one full copy of it (measured: 8 writers of 10 full copies took 2.1 times one writer's
    // CPU). A writer more pays where the files it takes over outweigh that read: at most 1.3
    // times one writer's CPU in all, so 1 + 3 (2 + files) / 20 writers for full copies, and one
    // for per-tile meshes, whose files together hold the source once. None without a core of
    // its own, nor for less than the bytes a thread is worth.
    std::size_t writersThatPay(std::size_t files) const {
        if (options_.mode == Mode::Meshes) return 1;
        const std::uint64_t affordable = source_.size() * files / plan_.threads.minBytesEach;
        const std::size_t paying = std::min<std::size_t>(1 + 3 * (2 + files) / 20, static_cast<std::size_t>(std::min<std::uint64_t>(affordable, 4096)));
        return paying > 1 ? std::min<std::size_t>(paying, idleCores()) : 1;
    }

    // The k-th of count ranges with as many files each.
    FileRange rangeOf(std::size_t k, std::size_t count) const {
        return {k * files_.size() / count, (k + 1) * files_.size() / count};
    }

    std::unique_ptr<TileWriter> writerFor(FileRange range) {
        if (options_.mode == Mode::Meshes) {
            return std::make_unique<TileMeshes>(files_, range, options_.form, plan_.faces, source_.path());
        }
        const LineOwners* owners = options_.mode == Mode::Faces ? &plan_.faces.coordinates : nullptr;
        return std::make_unique<FullCopies>(files_, range, options_.form, owners);
    }

    // Reads the source from its start into the range's files. Stops early, without failing,
    // once every file of the range is dropped. One range tells the progress.
    Result<void> writeRange(FileRange range, bool tellsProgress) {
        const std::unique_ptr<TileWriter> writer = writerFor(range);
        ObjReader reader(*writer, writer->wanted(), options_.form.crlf);
        const auto allDropped = [&] { return files_.live() <= range.first; };
        const std::function<bool()> stop = [&] { return stopAsked() || allDropped(); };
        std::function<void(std::uint64_t)> onBlock;
        if (options_.observer && tellsProgress) {
            onBlock = [&](std::uint64_t done) {
                options_.observer(Event{.kind = Event::Kind::Writing,
                                        .bytesDone = done,
                                        .bytesTotal = source_.size(),
                                        .firstTile = first_ + 1,
                                        .lastTile = last_,
                                        .tileCount = plan_.plan.files.size()});
            };
        }
        const auto take = [&](const char* begin, const char* end) { reader.feed(begin, end); };
        Result<void> read = plan_.held ? readHeld(stop, onBlock, take) : source_.read(0, source_.size(), stop, onBlock, take);
        if (!read.ok()) {
            const bool droppedAll = read.errors.front().cause == Errc::stopped && !stopAsked() && allDropped();
            return droppedAll ? Result<void>{} : read;
        }
        reader.finish();
        writer->endText();
        return read;
    }

    // The source as the scan read it whole, read as source_.read() reads the file.
    template <class Take>
    Result<void> readHeld(const std::function<bool()>& stop, const std::function<void(std::uint64_t)>& onBlock,
                          Take take) const {
        if (plan_.heldSize == 0) return {};
        if (stop && stop()) return failure(Error{Error::Step::ReadSource, source_.path(), Errc::stopped});
        take(plan_.held.get(), plan_.held.get() + plan_.heldSize);
        if (onBlock) onBlock(plan_.heldSize);
        return {};
    }

    const Source& source_;
    const SplitPlan& plan_;
    const SplitOptions& options_;
    const RunOptions& run_;
    std::size_t first_;
    std::size_t last_;
    PassFiles files_;
};

// The scan's counter and one tile's full copy, both taking the source's lines in one read. A
// line of plain decimals, the bulk of most meshes, is read once for both.
template <class Counter>
class ScanAndCopy {
public:
    ScanAndCopy(Counter& counter, FullCopies& copy) : counter_(counter), copy_(copy) {}

    void text(std::string_view bytes) { copy_.text(bytes); }
    bool passesAsText(const ObjLine& line) {
        offered_ = readPlainUvLine(line.text, plain_);
        if (!offered_ || !copy_.passesPlainAsText(line, plain_)) return false;
        counter_.count(plain_.tile);
        offered_ = false;
        return true;
    }
    void line(const ObjLine& line) {
        const bool offered = std::exchange(offered_, false);
        if (offered || (line.first && line.last && readPlainUvLine(line.text, plain_))) {
            counter_.count(plain_.tile);
            copy_.plainLine(line, plain_);
            return;
        }
        counter_.line(line);
        copy_.line(line);
    }

private:
    Counter& counter_;
    FullCopies& copy_;
    PlainUvLine plain_;     // of the line last offered or read
    bool offered_ = false;  // the line offered was of plain decimals, and comes next to line()
};

// Counts coordinates as the scan does, by the tile expected until another shows: a mesh of that
// one tile makes no grid of tiles to look through.
class SoleTileCounter {
public:
    explicit SoleTileCounter(Tile expected) : expected_(expected) {}

    void count(std::optional<Tile> tile) {
        if (tile && *tile == expected_) {
            ++inExpected_;
        } else if (!tile) {
            ++outside_;
        } else {
            if (!others_) others_ = std::make_unique<TileGrid>();
            others_->countCoordinates(tile, 1);
        }
    }
    void text(std::string_view) {}
    void line(const ObjLine& line) {
        if (const std::optional<std::optional<Tile>> coordinate = coordinateOfLine(line)) count(*coordinate);
    }

    bool soleTile() const { return others_ == nullptr; }
    std::uint64_t inExpected() const { return inExpected_; }
    std::uint64_t outside() const { return outside_; }
    // Every count, once another tile showed.
    const TileGrid& grid() {
        if (!others_) others_ = std::make_unique<TileGrid>();
        if (inExpected_ > 0) others_->countCoordinates(expected_, std::exchange(inExpected_, 0));
        if (outside_ > 0) others_->countCoordinates(std::nullopt, std::exchange(outside_, 0));
        return *others_;
    }

private:
    Tile expected_;
    std::uint64_t inExpected_ = 0;
    std::uint64_t outside_ = 0;
    std::unique_ptr<TileGrid> others_;
};

// Tells the observer of the scan's progress.
std::function<void(std::uint64_t)> scanProgress(const Source& source, const SplitOptions& options) {
    if (!options.observer) return {};
    return [&source, &options](std::uint64_t done) {
        options.observer(Event{.kind = Event::Kind::Scanning, .bytesDone = done, .bytesTotal = source.size()});
    };
}

// The prepared file of a plan of one file, made and completed as a pass of that one file would
// make and complete it, its text already written.
Result<std::size_t> writePrepared(const Source& source, const SplitPlan& plan, const SplitOptions& options,
                                  const RunOptions& run) {
    const TileFile& file = plan.plan.files.front();
    if (options.observer) options.observer(Event{.kind = Event::Kind::TileFileStarted, .path = file.path});
    PassFiles& files = plan.prepared->files;
    if (Result<void> created = files.createPrepared(source.path(), source.fileId()); !created.ok()) {
        files.abandon();
        return {0, std::move(created.errors)};
    }
    // Where the pass would have read the source: a stop asked for now is heard there.
    if (run.stopRequested && run.stopRequested()) {
        files.abandon();
        return failure<std::size_t>(Error{Error::Step::ReadSource, source.path(), Errc::stopped});
    }
    if (options.observer) {
        options.observer(Event{.kind = Event::Kind::Writing,
                               .bytesDone = source.size(),
                               .bytesTotal = source.size(),
                               .firstTile = 1,
                               .lastTile = 1,
                               .tileCount = 1});
    }
    return files.finish();
}

}  // namespace

Result<SplitPlan> scanSmallSource(const Source& source, const std::string& outputPrefix, const SplitOptions& options,
                                  const RunOptions& run) {
    if (auto checked = checkTileNames(source, outputPrefix, options); !checked.ok()) {
        return {SplitPlan{}, std::move(checked.errors)};
    }
    const auto size = static_cast<std::size_t>(source.size());
    std::unique_ptr<char[]> held(new char[size]);
    Result<void> read = source.readInto(held.get(), 0, size, run.stopRequested, scanProgress(source, options));
    if (read.ok()) read = source.checkUnchanged();
    if (!read.ok()) return {SplitPlan{}, std::move(read.errors)};
    const std::string_view text(held.get(), size);

    Result<SplitPlan> planned;
    if (const std::optional<Tile> expected = firstTileOfText(text)) {
        auto prepared = std::make_unique<PreparedTileFile>(source.size(), run.syncToDisk);
        prepared->files.addPrepared(*expected, outputPrefix + options.names.fileName(*expected, source.name()));
        SoleTileCounter counter(*expected);
        FullCopies copy(prepared->files, {0, 1}, options.form, nullptr);
        ScanAndCopy<SoleTileCounter> both(counter, copy);
        ObjReader reader(both, copy.wanted(), options.form.crlf);
        reader.feed(text.data(), text.data() + text.size());
        reader.finish();
        copy.endText();
        if (counter.soleTile()) {
            planned.value = planOfTile(*expected, counter.inExpected(), counter.outside(), source, outputPrefix, options, run);
            // The copy fits its buffer, and is the file of the plan's one tile.
            if (counter.inExpected() > 0 && prepared->files.live() == 1) planned.value.prepared = std::move(prepared);
        } else {
            planned.value = planOfTiles(counter.grid(), source, outputPrefix, options, run);
        }
    } else {
        TileGrid grid;
        CoordinateCounter counter{grid};
        ObjReader reader(counter, kindBit(LineKind::TexCoord), false);
        reader.feed(text.data(), text.data() + text.size());
        reader.finish();
        planned.value = planOfTiles(grid, source, outputPrefix, options, run);
    }
    if (!planned.value.prepared) {
        planned.value.held = std::move(held);
        planned.value.heldSize = size;
    }
    return planned;
}

Result<SplitPlan> scanWritingTile(const Source& source, const std::string& outputPrefix, const SplitOptions& options,
                                  const RunOptions& run, Tile tile) {
    PassFiles files(source.size(), 1, run.syncToDisk);
    const std::string path = outputPrefix + options.names.fileName(tile, source.name());
    if (options.beforeWriting) {
        if (Result<void> approved = options.beforeWriting(Plan{.files = {{tile, 0, path, false}}, .coordinatesOutside = 0, .cut = {}}); !approved.ok()) {
            return {SplitPlan{}, std::move(approved.errors)};
        }
    }
    if (!files.add(tile, path, source.path(), source.fileId()).ok()) return planSplit(source, outputPrefix, options, run);
    TileGrid grid;
    CoordinateCounter counter{grid};
    FullCopies copy(files, {0, 1}, options.form, nullptr);
    ScanAndCopy<CoordinateCounter> both(counter, copy);
    ObjReader reader(both, copy.wanted(), options.form.crlf);
    Result<void> read = source.read(0, source.size(), run.stopRequested, scanProgress(source, options),
                                    [&](const char* begin, const char* end) { reader.feed(begin, end); });
    if (read.ok()) {
        reader.finish();
        copy.endText();
        read = source.checkUnchanged();
    }
    if (!read.ok()) {
        files.abandon();
        return {SplitPlan{}, std::move(read.errors)};
    }
    Result<SplitPlan> planned{planOfTiles(grid, source, outputPrefix, options, run)};
    std::vector<TileFile>& planFiles = planned.value.plan.files;
    if (planFiles.size() != 1 || planFiles.front().tile != tile) {
        files.abandon();
        return planned;
    }
    removeStaleTileFiles(planFiles, source.name(), options);
    if (options.observer) options.observer(Event{.kind = Event::Kind::TileFileStarted, .path = path});
    Result<std::size_t> finished = files.finish();
    planFiles.front().written = finished.value == 1;
    planned.errors = std::move(finished.errors);
    return planned;
}

Result<std::size_t> writeTileFiles(const Source& source, const SplitPlan& plan, const SplitOptions& options,
                                   const RunOptions& run) {
    Result<std::size_t> result{0};
    const std::vector<TileFile>& files = plan.plan.files;
    if (files.empty()) return result;
    removeStaleTileFiles(files, source.name(), options);
    if (plan.prepared) return writePrepared(source, plan, options, run);
    const std::size_t perPass = options.filesAtOnce == 0 ? defaultFilesAtOnce : options.filesAtOnce;
    for (std::size_t first = 0; first < files.size() && result.ok(); first += perPass) {
        Result<std::size_t> pass = Pass(source, plan, options, run, first, std::min(first + perPass, files.size())).run();
        result.value += pass.value;
        for (Error& error : pass.errors) result.errors.push_back(std::move(error));
    }
    return result;
}

}  // namespace quorvane
