#include "face_scan.h"

#include <algorithm>
#include <atomic>

#include "face_part.h"
#include "obj/obj_reader.h"
#include "platform/threads.h"
#include "obj/source_parts.h"

// On threads, the scan reads the source in line-aligned parts twice: the first reading of every
// part takes its texture coordinates and counts its lines of each kind; the second, with every
// coordinate and count known, judges the part's elements. An index counting back, or one naming a
// line of a later part, is then resolved as in one reading of the whole text, and the parts'
// findings are added up in order: any number of parts gives what one gives. On one thread the
// source is one part, read once, its lines counted and its elements judged together; elements
// that refer further down are judged in a second look.

namespace quorvane {

namespace {

// Progress over the readings of every part: each byte counts once in each reading.
class ScanProgress {
public:
    ScanProgress(const Source& source, std::uint64_t readings, const std::function<void(const Event&)>& observer)
        : size_(source.size()), readings_(readings), observer_(observer) {}

    // The progress of a part that worker reads; worker 0, the calling thread, tells the total of
    // all, so that the observer is called on one thread only.
    std::function<void(std::uint64_t)> forPart(std::size_t worker) {
        if (!observer_) return {};
        return [this, worker, partDone = std::uint64_t{0}](std::uint64_t bytes) mutable {
            const std::uint64_t total = done_ += bytes - partDone;
            partDone = bytes;
            if (worker == 0) observer_(Event{.kind = Event::Kind::Scanning, .bytesDone = total / readings_, .bytesTotal = size_});
        };
    }

private:
    std::uint64_t size_;
    std::uint64_t readings_;
    const std::function<void(const Event&)>& observer_;
    std::atomic<std::uint64_t> done_{0};
};

// Parts for threads: many more than threads where the source is large, taken in turn by whichever
// thread is free, so that a thread whose parts are cheap (vertices only, say) does not wait
// for one whose parts hold every face: the cost of a line depends on its kind, and the kinds
// come in sections.
std::size_t partsFor(const Source& source, std::size_t threads) {
    if (threads <= 1) return 1;
    constexpr std::uint64_t partBytes = 8 << 20;
    constexpr std::size_t partsPerThread = 16;
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::min<std::uint64_t>(source.size() / partBytes, 1u << 20)), threads,
                                   threads * partsPerThread);
}

// Runs work(k, worker) for every part k on up to threads workers, each taking the next part.
template <class Work>
void readParts(std::size_t parts, std::size_t threads, Work work) {
    std::atomic<std::size_t> next{0};
    runOnThreads(std::min(parts, threads), [&](std::size_t worker) {
        for (std::size_t k = next++; k < parts; k = next++) work(k, worker);
    });
}

template <class Consumer>
Result<void> readPart(const Source& source, std::uint64_t first, std::uint64_t last, Consumer& consumer,
                      const FaceReportOptions& options, const std::function<void(std::uint64_t)>& onBlock,
                      std::uint64_t* lines = nullptr) {
    ObjReader reader(consumer, consumer.wanted(), false, first == 0);
    Result<void> read = source.read(first, last, options.stopRequested, onBlock,
                                    [&](const char* begin, const char* end) { reader.feed(begin, end); });
    if (!read.ok()) return read;
    reader.finish();
    if (lines != nullptr) *lines = reader.nextLineNumber() - 1;
    return read;
}

// The first failure of the parts' reads, if any.
Result<void> firstFailure(std::vector<Result<void>>& reads) {
    for (Result<void>& read : reads) {
        if (!read.ok()) return std::move(read);
    }
    return {};
}

// Where each part starts, from the counts of the parts before.
std::vector<PartStart> startsOf(const std::vector<PartLines>& parts) {
    std::vector<PartStart> starts(parts.size());
    for (std::size_t k = 1; k < parts.size(); ++k) starts[k] = startAfter(starts[k - 1], parts[k - 1]);
    return starts;
}

// The earlier by line of two elements found bad, either of which may be missing.
std::optional<ListedFace> earlier(std::optional<ListedFace> a, std::optional<ListedFace> b) {
    if (!a) return b;
    if (!b) return a;
    return b->line < a->line ? b : a;
}

// A part's listed faces of both looks in one list, by line. Each look lists in line order, so
// one look's list is left as it is (sorting a long one would take a buffer of its size).
void mergeLooks(PartElements& part) {
    if (part.secondListed.empty()) return;
    std::vector<ListedFace>& listed = part.listed;
    listed.insert(listed.end(), std::make_move_iterator(part.secondListed.begin()), std::make_move_iterator(part.secondListed.end()));
    std::vector<ListedFace>().swap(part.secondListed);
    std::stable_sort(listed.begin(), listed.end(), [](const ListedFace& a, const ListedFace& b) { return a.line < b.line; });
}

// How many faces the report lists: the first limit of every part's.
std::size_t listedCount(const std::vector<PartElements>& found, std::size_t limit) {
    std::size_t count = 0;
    for (const PartElements& part : found) count += part.listed.size();
    return std::min(count, limit);
}

// A part's listed faces after the parts' before it, with the line numbers of the whole text, up to
// count in all; the part's list is released. Listed faces are held once, however many are listed:
// a part that holds every one (the one part of one thread) hands its list over, and otherwise the
// report's list is made at its final size.
void takeListed(std::vector<ListedFace>& listed, std::vector<ListedFace>& partListed, std::uint64_t linesBefore,
                std::size_t count) {
    partListed.erase(partListed.begin() + static_cast<std::ptrdiff_t>(std::min(partListed.size(), count - listed.size())),
                     partListed.end());
    for (ListedFace& face : partListed) face.line += linesBefore;
    if (partListed.size() == count) {
        listed = std::move(partListed);
    } else {
        listed.reserve(count);
        listed.insert(listed.end(), std::make_move_iterator(partListed.begin()), std::make_move_iterator(partListed.end()));
    }
    std::vector<ListedFace>().swap(partListed);
}

// The counts of every part in the first's, and its listed faces and first bad element with the
// line numbers of the whole text.
void joinParts(FaceScan& scan, std::vector<PartLines>& lines, std::vector<PartElements>& found,
               const FaceReportOptions& options) {
    FaceReport& report = scan.report;
    for (PartElements& part : found) mergeLooks(part);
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
        PartElements& part = found[k];
        takeListed(report.listed, part.listed, linesBefore, toList);
        if (!scan.elements.badElement) {
            scan.elements.badElement = earlier(std::move(part.badElement), std::move(part.secondBad));
            if (scan.elements.badElement) scan.elements.badElement->line += linesBefore;
        }
        scan.coordinates.takeMore(part.moreCoordinates);
        scan.elements.vertices.takeMore(part.moreVertices);
        scan.elements.normals.takeMore(part.moreNormals);
        scan.elements.groups.takeMore(part.moreGroups);
        linesBefore += part.lines;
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
    std::size_t part = 0;
    for (std::uint64_t index = 0; index < coordinates.size(); ++index) {
        if (scan.coordinates.used(index)) continue;
        const auto tile = tileOf(coordinates.at(index, part));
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

// The lines a first reading of a part counted, and the elements it judged (or deferred), read
// together: one reading of a source that is one part.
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

ScanShared sharedOf(const FaceReportOptions& options, Mode mode, const Coordinates& coordinates, const PartStart& end,
                    bool countsFinal, FaceScan& scan) {
    return ScanShared{options,   mode != Mode::Coordinates, mode == Mode::Meshes, coordinates, end.vertex, end.normal,
                      end.group, countsFinal,               scan};
}

// A source in one part, on one thread: read once, its lines counted and its elements judged
// together; those that refer to a line further down are judged in a second reading, if any.
Result<void> scanInOneReading(const Source& source, const FaceReportOptions& options, Mode mode,
                              const std::function<void(const Event&)>& observer, std::vector<PartLines>& lines,
                              std::vector<PartElements>& found, FaceScan& scan) {
    ScanProgress progress(source, 1, observer);
    const std::vector<PartStart> starts(1);
    {
        const Coordinates counted(lines);  // counts as they grow: see ElementJudge::resolve
        const ScanShared shared = sharedOf(options, mode, counted, starts[0], false, scan);
        LineCounter counter(lines[0], mode == Mode::Meshes);
        ElementJudge judge(shared, starts[0], lines[0], found[0]);
        CountAndJudge both(counter, judge);
        if (Result<void> read = readPart(source, 0, source.size(), both, options, progress.forPart(0), &found[0].lines); !read.ok()) {
            return read;
        }
    }
    const Coordinates coordinates(lines);
    const PartStart end = startAfter(starts.back(), lines.back());
    growOwners(scan, end, mode != Mode::Coordinates, mode == Mode::Meshes);
    if (found[0].deferred.empty()) return {};
    const ScanShared shared = sharedOf(options, mode, coordinates, end, true, scan);
    ElementJudge judge(shared, starts[0], lines[0], found[0], true);
    if (Result<void> read = readPart(source, 0, source.size(), judge, options, {}); !read.ok()) return read;
    if (!judge.readAsCounted()) found[0].readOtherwise = true;
    return {};
}

// A source in several parts, on threads: a first reading of each counts its lines, a second
// judges its elements with every line counted.
Result<void> scanInParts(const Source& source, const FaceReportOptions& options, Mode mode, std::size_t threads,
                         const std::vector<std::uint64_t>& bounds, const std::function<void(const Event&)>& observer,
                         std::vector<PartLines>& lines, std::vector<PartElements>& found, FaceScan& scan) {
    const std::size_t count = bounds.size();
    ScanProgress progress(source, 2, observer);
    std::vector<Result<void>> reads(count);
    readParts(count, threads, [&](std::size_t k, std::size_t worker) {
        LineCounter counter(lines[k], mode == Mode::Meshes);
        reads[k] = readPart(source, bounds[k], partEnd(bounds, k, source), counter, options, progress.forPart(worker));
    });
    if (Result<void> read = firstFailure(reads); !read.ok()) return read;
    const Coordinates coordinates(lines);
    const std::vector<PartStart> starts = startsOf(lines);
    const PartStart end = startAfter(starts.back(), lines.back());
    growOwners(scan, end, mode != Mode::Coordinates, mode == Mode::Meshes);
    const ScanShared shared = sharedOf(options, mode, coordinates, end, true, scan);
    readParts(count, threads, [&](std::size_t k, std::size_t worker) {
        ElementJudge judge(shared, starts[k], lines[k], found[k]);
        reads[k] = readPart(source, bounds[k], partEnd(bounds, k, source), judge, options, progress.forPart(worker), &found[k].lines);
        if (!judge.readAsCounted()) found[k].readOtherwise = true;
    });
    return firstFailure(reads);
}

}  // namespace

Result<FaceScan> scanFaces(const Source& source, const FaceReportOptions& options, Mode mode, std::size_t threads,
                           const std::function<void(const Event&)>& observer) {
    // Faces are told in their order, which one reading keeps.
    if (options.onFace) threads = 1;
    const std::vector<std::uint64_t> bounds = threads > 1 ? partStarts(source, partsFor(source, threads)) : std::vector<std::uint64_t>{0};
    std::vector<PartLines> lines(bounds.size());
    std::vector<PartElements> found(bounds.size());
    Result<FaceScan> result;
    FaceScan& scan = result.value;
    const Result<void> read = bounds.size() == 1 ? scanInOneReading(source, options, mode, observer, lines, found, scan)
                                                 : scanInParts(source, options, mode, threads, bounds, observer, lines, found, scan);
    if (!read.ok()) return {FaceScan{}, read.errors};
    if (Result<void> unchanged = source.checkUnchanged(); !unchanged.ok()) return {FaceScan{}, std::move(unchanged.errors)};
    if (std::any_of(found.begin(), found.end(), [](const PartElements& part) { return part.readOtherwise; })) {
        return {FaceScan{}, {Error{Error::Step::ReadSource, source.path(), Errc::sourceChanged}}};
    }
    joinParts(scan, lines, found, options);
    if (mode == Mode::Meshes) {
        finishElements(scan);
        result.errors = checkMeshElements(scan.elements, source.path()).errors;
    } else if (mode == Mode::Faces) {
        scan.coordinates.finish();
        scan.tiles = tilesToWrite(scan, Coordinates(lines));
    }
    return result;
}

// The face scan reads a source in parts twice where one thread reads it once: measured on 100 MB,
// 2 threads took 1.3 times the CPU of one for 0.8 times its wall time, 4 threads 1.55 times
// for 0.65. A thread for every 32 MiB keeps a part's extra reading small beside what it saves.
std::size_t faceScanThreads(const Source& source, ThreadBudget threads) {
    constexpr std::uint64_t minBytesPerFaceThread = std::uint64_t{32} << 20;
    if (threads.minBytesEach == 0) return threads.most;
    return scanThreads(source, {threads.most, std::max(threads.minBytesEach, minBytesPerFaceThread)});
}

}  // namespace quorvane
