#include "face_scan.h"

#include <algorithm>
#include <atomic>

#include "face_slice.h"
#include "obj/obj_reader.h"
#include "platform/threads.h"
#include "obj/source_slices.h"

// On threads, the scan reads the source in line-aligned slices twice: the first reading of every
// slice takes its texture coordinates and counts its lines of each kind; the second, with every
// coordinate and count known, judges the slice's elements. An index counting back, or one naming a
// line of a later slice, is then resolved as in one reading of the whole text, and the slices'
// findings are added up in order: any number of slices gives what one gives. On one thread the
// source is one slice, read once, its lines counted and its elements judged together; elements
// that refer further down are judged in a second look.

namespace quorvane {

namespace {

// Progress over the readings of every slice: each byte counts once in each reading.
class ScanProgress {
public:
    ScanProgress(const Source& source, std::uint64_t readings, const std::function<void(const Event&)>& observer)
        : size_(source.size()), readings_(readings), observer_(observer) {}

    // The progress of a slice that worker reads; worker 0, the calling thread, tells the total of
    // all, so that the observer is called on one thread only.
    std::function<void(std::uint64_t)> forSlice(std::size_t worker) {
        if (!observer_) return {};
        return [this, worker, sliceDone = std::uint64_t{0}](std::uint64_t bytes) mutable {
            const std::uint64_t total = done_ += bytes - sliceDone;
            sliceDone = bytes;
            if (worker == 0) observer_(Event{.kind = Event::Kind::Scanning, .bytesDone = total / readings_, .bytesTotal = size_});
        };
    }

private:
    std::uint64_t size_;
    std::uint64_t readings_;
    const std::function<void(const Event&)>& observer_;
    std::atomic<std::uint64_t> done_{0};
};

// Slices for threads: many more than threads where the source is large, taken in turn by whichever
// thread is free, so that a thread whose slices are cheap (vertices only, say) does not wait
// for one whose slices hold every face: the cost of a line depends on its kind, and the kinds
// come in sections.
std::size_t slicesFor(const Source& source, std::size_t threads) {
    if (threads <= 1) return 1;
    constexpr std::uint64_t sliceBytes = 8 << 20;
    constexpr std::size_t slicesPerThread = 16;
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::min<std::uint64_t>(source.size() / sliceBytes, 1u << 20)), threads,
                                   threads * slicesPerThread);
}

// Runs work(k, worker) for every slice k on up to threads workers, each taking the next slice.
template <class Work>
void readSlices(std::size_t slices, std::size_t threads, Work work) {
    std::atomic<std::size_t> next{0};
    runOnThreads(std::min(slices, threads), [&](std::size_t worker) {
        for (std::size_t k = next++; k < slices; k = next++) work(k, worker);
    });
}

template <class Consumer>
Result<void> readSlice(const Source& source, std::uint64_t first, std::uint64_t last, Consumer& consumer,
                      const FaceScanOptions& options, const std::function<void(std::uint64_t)>& onBlock,
                      std::uint64_t* lines = nullptr) {
    ObjReader reader(consumer, consumer.wanted(), false, first == 0);
    Result<void> read = source.read(first, last, options.stopRequested, onBlock,
                                    [&](const char* begin, const char* end) { reader.feed(begin, end); });
    if (!read.ok()) return read;
    reader.finish();
    if (lines != nullptr) *lines = reader.nextLineNumber() - 1;
    return read;
}

// The first failure of the slices' reads, if any.
Result<void> firstFailure(std::vector<Result<void>>& reads) {
    for (Result<void>& read : reads) {
        if (!read.ok()) return std::move(read);
    }
    return {};
}

// Where each slice starts, from the counts of the slices before.
std::vector<SliceStart> startsOf(const std::vector<SliceLines>& slices) {
    std::vector<SliceStart> starts(slices.size());
    for (std::size_t k = 1; k < slices.size(); ++k) starts[k] = startAfter(starts[k - 1], slices[k - 1]);
    return starts;
}

// The earlier by line of two elements found bad, either of which may be missing.
std::optional<ListedFace> earlier(std::optional<ListedFace> a, std::optional<ListedFace> b) {
    if (!a) return b;
    if (!b) return a;
    return b->line < a->line ? b : a;
}

// A slice's listed faces of both looks in one list, by line. Each look lists in line order, so
// one look's list is left as it is (sorting a long one would take a buffer of its size).
void mergeLooks(SliceElements& slice) {
    if (slice.secondListed.empty()) return;
    std::vector<ListedFace>& listed = slice.listed;
    listed.insert(listed.end(), std::make_move_iterator(slice.secondListed.begin()), std::make_move_iterator(slice.secondListed.end()));
    std::vector<ListedFace>().swap(slice.secondListed);
    std::stable_sort(listed.begin(), listed.end(), [](const ListedFace& a, const ListedFace& b) { return a.line < b.line; });
}

// How many faces the report lists: the first limit of every slice's.
std::size_t listedCount(const std::vector<SliceElements>& found, std::size_t limit) {
    std::size_t count = 0;
    for (const SliceElements& slice : found) count += slice.listed.size();
    return std::min(count, limit);
}

// A slice's listed faces after the slices' before it, with the line numbers of the whole text, up to
// count in all; the slice's list is released. Listed faces are held once, however many are listed:
// a slice that holds every one (the one slice of one thread) hands its list over, and otherwise the
// report's list is made at its final size.
void takeListed(std::vector<ListedFace>& listed, std::vector<ListedFace>& sliceListed, std::uint64_t linesBefore,
                std::size_t count) {
    sliceListed.erase(sliceListed.begin() + static_cast<std::ptrdiff_t>(std::min(sliceListed.size(), count - listed.size())),
                     sliceListed.end());
    for (ListedFace& face : sliceListed) face.line += linesBefore;
    if (sliceListed.size() == count) {
        listed = std::move(sliceListed);
    } else {
        listed.reserve(count);
        listed.insert(listed.end(), std::make_move_iterator(sliceListed.begin()), std::make_move_iterator(sliceListed.end()));
    }
    std::vector<ListedFace>().swap(sliceListed);
}

// The counts of every slice in the first's, and its listed faces and first bad element with the
// line numbers of the whole text.
void joinSlices(FaceScan& scan, std::vector<SliceLines>& lines, std::vector<SliceElements>& found,
               const FaceScanOptions& options) {
    FaceReport& report = scan.report;
    for (SliceElements& slice : found) mergeLooks(slice);
    const std::size_t toList = listedCount(found, options.listLimit);
    std::uint64_t linesBefore = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const FaceReport& counts = lines[k].counts;
        report.coordinates += counts.coordinates;
        report.coordinatesOutside += counts.coordinatesOutside;
        report.coordinatesOnBorder += counts.coordinatesOnBorder;
        report.faces += counts.faces;
        report.spanningFaces += counts.spanningFaces;
        report.badFaces += counts.badFaces;
        report.untexturedFaces += counts.untexturedFaces;
        report.facesOutside += counts.facesOutside;
        if (k > 0) lines[0].grid.add(lines[k].grid);
        SliceElements& slice = found[k];
        takeListed(report.listed, slice.listed, linesBefore, toList);
        if (!scan.elements.badElement) {
            scan.elements.badElement = earlier(std::move(slice.badElement), std::move(slice.secondBad));
            if (scan.elements.badElement) scan.elements.badElement->line += linesBefore;
        }
        scan.coordinates.takeMore(slice.moreCoordinates);
        scan.elements.vertices.takeMore(slice.moreVertices);
        scan.elements.normals.takeMore(slice.moreNormals);
        scan.elements.groups.takeMore(slice.moreGroups);
        linesBefore += slice.lines;
    }
    report.tiles = lines[0].grid.occupied();
}

// The tiles of faces, and the tiles of coordinates that no face uses, by u then v.
std::vector<Tile> tilesToWrite(const FaceScan& scan, const Coordinates& coordinates) {
    std::vector<TileCell> cells;
    for (const TileCounts& counts : scan.report.tiles) {
        if (counts.faces > 0) cells.push_back(cellOf(counts.tile));
    }
    TileCell last = -1;
    std::size_t slice = 0;
    for (std::uint64_t index = 0; index < coordinates.size(); ++index) {
        if (scan.coordinates.used(index)) continue;
        const auto tile = tileOf(coordinates.at(index, slice));
        if (tile && cellOf(*tile) != last) cells.push_back(last = cellOf(*tile));
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    std::vector<Tile> tiles;
    for (const TileCell cell : cells) tiles.push_back(tileOfCell(cell));
    return tiles;
}

// The tiles of faces are the files, and noTile's when an element lies in no tile; each file's
// lines are numbered.
void finishElements(FaceScan& scan) {
    for (const TileCounts& counts : scan.report.tiles) {
        if (counts.faces > 0) scan.tiles.push_back(counts.tile);
    }
    MeshElements& elements = scan.elements;
    const auto isHome = [](TileCell cell) { return cell == homeCell; };
    if (std::any_of(elements.elementCells.begin(), elements.elementCells.end(), isHome)) scan.tiles.push_back(noTile);
    for (LineOwners* owners : {&scan.coordinates, &elements.vertices, &elements.normals, &elements.groups}) owners->finish();
    if (scan.tiles.empty()) return;  // no element: nothing is written
    std::vector<TileCell> cells;
    for (const Tile& tile : scan.tiles) cells.push_back(cellOf(tile));
    for (LineOwners* owners : {&scan.coordinates, &elements.vertices, &elements.normals}) {
        if (!owners->numberByTile(cells)) elements.tooManyForOneTile = true;
    }
}

// Per-tile meshes cannot renumber what they cannot read.
Result<void> checkMeshElements(const MeshElements& elements, const std::string& sourcePath) {
    if (elements.badElement) {
        const ListedFace& bad = *elements.badElement;
        return failure(Error{Error::Step::ReadSource, sourcePath, Errc::badElement, bad.line, bad.problem});
    }
    if (elements.tooManyForOneTile) return failure(Error{Error::Step::ReadSource, sourcePath, Errc::tooManyElements});
    return {};
}

// The lines a first reading of a slice counted, and the elements it judged (or deferred), read
// together: one reading of a source that is one slice.
class CountAndJudge {
public:
    CountAndJudge(LineCounter& counter, ElementJudge& judge) : counter_(counter), judge_(judge) {}
    LineKinds wanted() const { return counter_.wanted() | judge_.wanted(); }
    void text(std::string_view) {}
    void line(const ObjLine& line) {
        counter_.line(line);  // first, so that a coordinate is there for the faces after it
        judge_.line(line);
    }

private:
    LineCounter& counter_;
    ElementJudge& judge_;
};

ScanShared sharedOf(const FaceScanOptions& options, const Coordinates& coordinates, const SliceStart& end,
                    bool countsFinal, FaceScan& scan) {
    const bool keepOwners = options.keeps != ScanKeeps::Report;
    const bool keepElements = options.keeps == ScanKeeps::Elements;
    const bool alone = coordinates.slices() == 1;  // one slice is read on one thread
    return ScanShared{options, keepOwners, keepElements, coordinates, end.vertex, end.normal, end.group, countsFinal, scan, alone};
}

// A source in one slice, on one thread: read once, its lines counted and its elements judged
// together; those that refer to a line further down are judged in a second reading, if any.
Result<void> scanInOneReading(const Source& source, const FaceScanOptions& options,
                              const std::function<void(const Event&)>& observer, std::vector<SliceLines>& lines,
                              std::vector<SliceElements>& found, FaceScan& scan) {
    ScanProgress progress(source, 1, observer);
    const std::vector<SliceStart> starts(1);
    {
        const Coordinates counted(lines);  // counts as they grow: see ElementJudge::resolve
        const ScanShared shared = sharedOf(options, counted, starts[0], false, scan);
        LineCounter counter(lines[0], options.keeps == ScanKeeps::Elements);
        ElementJudge judge(shared, starts[0], lines[0], found[0]);
        CountAndJudge both(counter, judge);
        if (Result<void> read = readSlice(source, 0, source.size(), both, options, progress.forSlice(0), &found[0].lines); !read.ok()) {
            return read;
        }
    }
    const Coordinates coordinates(lines);
    const SliceStart end = startAfter(starts.back(), lines.back());
    growOwners(scan, end, options.keeps != ScanKeeps::Report, options.keeps == ScanKeeps::Elements);
    if (found[0].deferred.empty()) return {};
    const ScanShared shared = sharedOf(options, coordinates, end, true, scan);
    ElementJudge judge(shared, starts[0], lines[0], found[0], true);
    if (Result<void> read = readSlice(source, 0, source.size(), judge, options, {}); !read.ok()) return read;
    if (!judge.readAsCounted()) found[0].readOtherwise = true;
    return {};
}

// A source in several slices, on threads: a first reading of each counts its lines, a second
// judges its elements with every line counted.
Result<void> scanInSlices(const Source& source, const FaceScanOptions& options, std::size_t threads,
                         const std::vector<std::uint64_t>& bounds, const std::function<void(const Event&)>& observer,
                         std::vector<SliceLines>& lines, std::vector<SliceElements>& found, FaceScan& scan) {
    const std::size_t count = bounds.size();
    ScanProgress progress(source, 2, observer);
    std::vector<Result<void>> reads(count);
    readSlices(count, threads, [&](std::size_t k, std::size_t worker) {
        LineCounter counter(lines[k], options.keeps == ScanKeeps::Elements);
        reads[k] = readSlice(source, bounds[k], sliceEnd(bounds, k, source), counter, options, progress.forSlice(worker));
    });
    if (Result<void> read = firstFailure(reads); !read.ok()) return read;
    const Coordinates coordinates(lines);
    const std::vector<SliceStart> starts = startsOf(lines);
    const SliceStart end = startAfter(starts.back(), lines.back());
    growOwners(scan, end, options.keeps != ScanKeeps::Report, options.keeps == ScanKeeps::Elements);
    const ScanShared shared = sharedOf(options, coordinates, end, true, scan);
    readSlices(count, threads, [&](std::size_t k, std::size_t worker) {
        ElementJudge judge(shared, starts[k], lines[k], found[k]);
        reads[k] = readSlice(source, bounds[k], sliceEnd(bounds, k, source), judge, options, progress.forSlice(worker), &found[k].lines);
        if (!judge.readAsCounted()) found[k].readOtherwise = true;
    });
    return firstFailure(reads);
}

}  // namespace

Result<FaceScan> scanFaces(const Source& source, const FaceScanOptions& options, std::size_t threads,
                           const std::function<void(const Event&)>& observer) {
    // Faces are told in their order, which one reading keeps.
    if (options.onFace) threads = 1;
    const std::vector<std::uint64_t> bounds = threads > 1 ? sliceStarts(source, slicesFor(source, threads)) : std::vector<std::uint64_t>{0};
    std::vector<SliceLines> lines(bounds.size());
    std::vector<SliceElements> found(bounds.size());
    Result<FaceScan> result;
    FaceScan& scan = result.value;
    const Result<void> read = bounds.size() == 1 ? scanInOneReading(source, options, observer, lines, found, scan)
                                                 : scanInSlices(source, options, threads, bounds, observer, lines, found, scan);
    if (!read.ok()) return {FaceScan{}, read.errors};
    if (Result<void> unchanged = source.checkUnchanged(); !unchanged.ok()) return {FaceScan{}, std::move(unchanged.errors)};
    if (std::any_of(found.begin(), found.end(), [](const SliceElements& slice) { return slice.readOtherwise; })) {
        return {FaceScan{}, {Error{Error::Step::ReadSource, source.path(), Errc::sourceChanged}}};
    }
    joinSlices(scan, lines, found, options);
    if (options.keeps == ScanKeeps::Elements) {
        finishElements(scan);
        result.errors = checkMeshElements(scan.elements, source.path()).errors;
    } else if (options.keeps == ScanKeeps::LineOwners) {
        scan.coordinates.finish();
        scan.tiles = tilesToWrite(scan, Coordinates(lines));
    }
    return result;
}

// The face scan reads a source in slices twice where one thread reads it once: measured on 100 MB,
// 2 threads took 1.3 times the CPU of one for 0.8 times its wall time, 4 threads 1.55 times
// for 0.65. A thread for every 32 MiB keeps a slice's extra reading small beside what it saves.
std::size_t faceScanThreads(const Source& source, ThreadBudget threads) {
    constexpr std::uint64_t minBytesPerFaceThread = std::uint64_t{32} << 20;
    if (threads.minBytesEach == 0) return threads.most;
    return scanThreads(source, {threads.most, std::max(threads.minBytesEach, minBytesPerFaceThread)});
}

}  // namespace quorvane
