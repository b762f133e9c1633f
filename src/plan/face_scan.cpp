#include "face_scan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "obj/element_line.h"
#include "obj/uv_numbers.h"
#include "obj/obj_reader.h"
#include "platform/large_blocks.h"

namespace quorvane {

namespace {

// Where elements that are no face of a tile are placed: the cell of noTile, past the grid.
const TileCell homeCell = cellOf(noTile);

// Every texture coordinate, in blocks that never move: a growing array copied all of them at
// each doubling, which measured as the largest cost of the scan on a 1 GB mesh. The first few
// thousand go in a small array of their own, so that a small mesh does not pay for a large block.
class CoordinateStore {
public:
    void add(UvPair uv) {
        if (size_ < firstCount) {
            first_.push_back(uv);
        } else {
            const std::uint64_t inBlocks = size_ - firstCount;
            if ((inBlocks & (blockSize - 1)) == 0) blocks_.push_back(newBlock());
            blocks_.back()[static_cast<std::size_t>(inBlocks & (blockSize - 1))] = uv;
        }
        ++size_;
    }
    UvPair operator[](std::uint64_t index) const {
        if (index < firstCount) return first_[static_cast<std::size_t>(index)];
        index -= firstCount;
        return blocks_[static_cast<std::size_t>(index / blockSize)][static_cast<std::size_t>(index & (blockSize - 1))];
    }
    std::uint64_t size() const { return size_; }

private:
    static constexpr std::uint64_t firstCount = 4096;
    static constexpr std::uint64_t blockSize = largeBlockBytes / sizeof(UvPair);
    static_assert((blockSize & (blockSize - 1)) == 0);
    using Block = std::unique_ptr<UvPair[], void (*)(void*)>;
    static Block newBlock() { return Block(static_cast<UvPair*>(allocateLargeBlock()), freeLargeBlock); }
    std::vector<UvPair> first_;
    std::vector<Block> blocks_;
    std::uint64_t size_ = 0;
};

ElementProblem problemOf(ElementProblem::Kind kind) { return {kind, ElementProblem::Of::TextureCoordinate, 0, 0}; }

// The reader's consumer: counts the coordinates, reads each element line, and judges its faces.
class FaceScanner {
public:
    FaceScanner(FaceScan& result, const FaceReportOptions& options, Mode mode)
        : result_(result), report_(result.report), options_(options), keepOwners_(mode != Mode::Coordinates),
          keepElements_(mode == Mode::Meshes) {}

    // Texture coordinates and faces; per-tile meshes need every other kind of line too.
    LineKinds wanted() const {
        if (keepElements_) return everyKind;
        return kindBit(LineKind::TexCoord) | kindBit(LineKind::Face) | kindBit(LineKind::Polyline);
    }

    void text(std::string_view) {}
    void line(const ObjLine& line);

    // Starts the second look, if the first pass deferred faces (they refer to a later line):
    // another pass over the text, in which only those are judged, with every line known. False
    // when there is none to take, or it was taken.
    bool startSecondLook();
    void finishReport();

private:
    void takeCoordinate(std::string_view text);
    void countCoordinate(UvPair uv);
    void readElement(const ObjLine& line);
    void startElement(LineKind kind);
    void endElement();
    void placeElsewhere();
    void place(TileCell cell);
    void defer();
    void noteBad(ElementProblem problem);
    bool deferredHere();
    std::optional<ElementProblem> resolve(std::vector<std::uint64_t>& indices, bool& refersForward) const;
    std::optional<ElementProblem> resolveOthers(bool& refersForward);
    std::optional<Tile> judge(const std::vector<std::uint64_t>& indices);
    void tellFace(Tile tile, bool spans, const std::vector<std::uint64_t>& indices);
    void countBad(ElementProblem problem);
    ListedFace listing(ListedFace::Kind kind, const std::vector<std::uint64_t>& indices, std::size_t corners) const;
    void list(ListedFace face);
    std::vector<Tile> tilesToWrite() const;
    void finishElements();

    FaceScan& result_;
    FaceReport& report_;
    const FaceReportOptions& options_;
    const bool keepOwners_;    // which tiles' faces use each coordinate
    const bool keepElements_;  // and everything per-tile meshes need
    TileGrid grid_;
    CoordinateStore coordinates_;
    std::vector<std::uint64_t> deferred_;          // lines of faces that refer to a later line
    std::vector<std::uint64_t> deferredElements_;  // keepElements_: their numbers among the elements
    std::size_t nextDeferred_ = 0;
    bool secondLook_ = false;

    LineKind elementKind_ = LineKind::Face;
    ElementLine element_;
    std::vector<std::uint64_t> indices_;
    std::uint64_t line_ = 0;
    std::uint64_t coordinatesSoFar_ = 0;
    // keepElements_: the other lines counted so far, and the groups the next element is in.
    static constexpr std::uint64_t noGroup = ~std::uint64_t{0};
    std::uint64_t verticesSoFar_ = 0;
    std::uint64_t normalsSoFar_ = 0;
    std::uint64_t vertexCount_ = 0;  // in the whole text, once the first pass is over
    std::uint64_t normalCount_ = 0;
    std::uint64_t elementsSoFar_ = 0;
    std::uint64_t elementNumber_ = 0;
    std::uint64_t groupsSoFar_ = 0;
    std::uint64_t currentObject_ = noGroup;
    std::uint64_t currentGroup_ = noGroup;
    std::vector<ListedFace> secondListed_;
    std::vector<UvPair> faceCoordinates_;  // onFace: the face being told
};

void FaceScanner::line(const ObjLine& line) {
    line_ = line.number;
    switch (line.kind) {
    case LineKind::TexCoord:
        if (line.first) takeCoordinate(line.text);
        return;
    case LineKind::Face:
    case LineKind::Polyline:
    case LineKind::Point: readElement(line); return;
    case LineKind::Vertex:
        if (line.first) ++verticesSoFar_;
        return;
    case LineKind::Normal:
        if (line.first) ++normalsSoFar_;
        return;
    case LineKind::Object:
        if (!line.first) return;
        currentObject_ = groupsSoFar_++;
        currentGroup_ = noGroup;  // a group ends with its object
        return;
    case LineKind::Group:
        if (line.first) currentGroup_ = groupsSoFar_++;
        return;
    case LineKind::Other: return;
    }
}

// A "vt" line is a coordinate when a number follows; a long one's are read from its first piece.
void FaceScanner::takeCoordinate(std::string_view text) {
    UvPair uv;
    if (readUvNumbers(text.data() + 2, text.data() + text.size(), uv) == 0) return;
    if (!secondLook_) countCoordinate(uv);
    ++coordinatesSoFar_;
}

void FaceScanner::countCoordinate(UvPair uv) {
    coordinates_.add(uv);
    ++report_.coordinates;
    // As tileOf and a test for whole values would, with each floor taken once: this runs for
    // every coordinate.
    const double belowU = std::floor(static_cast<double>(uv.u));
    const double belowV = std::floor(static_cast<double>(uv.v));
    if (!(belowU >= 0.0 && belowU < tilesPerAxis && belowV >= 0.0 && belowV < tilesPerAxis)) {
        ++report_.coordinatesOutside;
        return;
    }
    TileCounts& counts = grid_.at({static_cast<std::int32_t>(belowU), static_cast<std::int32_t>(belowV)});
    ++counts.coordinates;
    if (uv.u == belowU || uv.v == belowV) {
        ++counts.onBorder;
        ++report_.coordinatesOnBorder;
    }
}

// An element line, whole, or in pieces when it is too long to be held.
void FaceScanner::readElement(const ObjLine& line) {
    std::string_view corners = line.text;
    if (line.first) {
        startElement(line.kind);
        corners.remove_prefix(1);  // its keyword
    }
    if (line.first && line.last) {
        element_.readWhole(corners);
    } else {
        element_.feed(corners);
    }
    if (line.last) endElement();
}

bool FaceScanner::startSecondLook() {
    if (secondLook_ || deferred_.empty()) return false;
    secondLook_ = true;
    coordinatesSoFar_ = 0;
    vertexCount_ = verticesSoFar_;
    normalCount_ = normalsSoFar_;
    verticesSoFar_ = 0;
    normalsSoFar_ = 0;
    elementsSoFar_ = 0;
    groupsSoFar_ = 0;
    currentObject_ = noGroup;
    currentGroup_ = noGroup;
    nextDeferred_ = 0;
    return true;
}

void FaceScanner::startElement(LineKind kind) {
    elementKind_ = kind;
    element_.start(kind == LineKind::Face, keepElements_);
    if (!keepElements_) return;
    elementNumber_ = elementsSoFar_++;
    if (!secondLook_) result_.elements.elementCells.push_back(homeCell);
}

void FaceScanner::endElement() {
    using Kind = ElementProblem::Kind;
    element_.end();
    if (secondLook_ && !deferredHere()) return;
    const bool textured = !element_.textureIndices().empty();
    if (elementKind_ == LineKind::Point || (!element_.isFace() && !textured)) return placeElsewhere();  // no face
    if (!secondLook_) ++report_.faces;
    if (element_.unreadable()) return countBad(problemOf(Kind::UnreadableCorner));
    if (element_.corners() == 0) return countBad(problemOf(Kind::NoCorners));
    if (element_.tooMany()) return countBad(problemOf(Kind::TooManyCorners));
    if (element_.untexturedCorners() == element_.corners()) {
        if (!secondLook_) ++report_.untexturedFaces;
        return placeElsewhere();
    }
    if (element_.untexturedCorners() > 0) return countBad(problemOf(Kind::MixedCorners));
    bool refersForward = false;
    if (auto problem = resolve(indices_, refersForward)) return countBad(*problem);
    if (auto problem = resolveOthers(refersForward)) return countBad(*problem);
    if (refersForward) return defer();
    if (const auto tile = judge(indices_)) {
        place(cellOf(*tile));
    } else if (keepElements_) {
        place(homeCell);
    }
}

// An element that is no face of a tile (untextured, a point, or a face outside the tiles) goes
// to noTile's file.
void FaceScanner::placeElsewhere() {
    using Kind = ElementProblem::Kind;
    if (!keepElements_) return;
    if (element_.unreadable()) return noteBad(problemOf(Kind::UnreadableCorner));
    if (element_.corners() == 0) return noteBad(problemOf(Kind::NoCorners));
    if (element_.tooMany()) return noteBad(problemOf(Kind::TooManyCorners));
    if (element_.untexturedCorners() > 0 && element_.untexturedCorners() < element_.corners()) {
        return noteBad(problemOf(Kind::MixedCorners));
    }
    bool refersForward = false;
    if (auto problem = resolve(indices_, refersForward)) return noteBad(*problem);
    if (auto problem = resolveOthers(refersForward)) return noteBad(*problem);
    if (refersForward) return defer();
    place(homeCell);
}

// The element's texture coordinates (resolved in indices_), vertices, normals and groups are
// needed in the file of the tile at cell.
void FaceScanner::place(TileCell cell) {
    if (keepOwners_) {
        result_.coordinates.grow(coordinates_.size());
        for (const std::uint64_t index : indices_) result_.coordinates.add(index, cell);
    }
    if (!keepElements_) return;
    MeshElements& elements = result_.elements;
    elements.elementCells[static_cast<std::size_t>(elementNumber_)] = cell;
    const auto addAll = [&](LineOwners& owners, const std::vector<std::int64_t>& raw, std::uint64_t soFar,
                            std::uint64_t count) {
        owners.grow(secondLook_ ? count : soFar);
        for (const std::int64_t index : raw) {
            if (index == noIndex) continue;
            owners.add(static_cast<std::uint64_t>(index > 0 ? index - 1 : static_cast<std::int64_t>(soFar) + index), cell);
        }
    };
    addAll(elements.vertices, element_.vertexIndices(), verticesSoFar_, vertexCount_);
    addAll(elements.normals, element_.normalIndices(), normalsSoFar_, normalCount_);
    elements.groups.grow(groupsSoFar_);
    if (currentObject_ != noGroup) elements.groups.add(currentObject_, cell);
    if (currentGroup_ != noGroup) elements.groups.add(currentGroup_, cell);
}

void FaceScanner::defer() {
    deferred_.push_back(line_);
    if (keepElements_) deferredElements_.push_back(elementNumber_);
}

void FaceScanner::noteBad(ElementProblem problem) {
    MeshElements& elements = result_.elements;
    if (!keepElements_ || elements.badElement) return;
    ListedFace bad;
    bad.kind = ListedFace::Kind::Bad;
    bad.line = line_;
    bad.problem = problem;
    bad.corners = element_.corners();
    elements.badElement = std::move(bad);
}

// In the second look: whether this line's element is one the first pass deferred.
bool FaceScanner::deferredHere() {
    if (nextDeferred_ >= deferred_.size() || deferred_[nextDeferred_] != line_) return false;
    if (keepElements_) elementNumber_ = deferredElements_[nextDeferred_];
    ++nextDeferred_;
    return true;
}

// Turns the face's texture indices into coordinate indices from 0; returns what is wrong with
// them, if anything. In the first pass an index past the coordinates read so far refers forward.
std::optional<ElementProblem> FaceScanner::resolve(std::vector<std::uint64_t>& indices, bool& refersForward) const {
    using Kind = ElementProblem::Kind;
    constexpr auto of = ElementProblem::Of::TextureCoordinate;
    indices.clear();
    const auto known = static_cast<std::int64_t>(secondLook_ ? coordinates_.size() : coordinatesSoFar_);
    const auto soFar = static_cast<std::int64_t>(coordinatesSoFar_);
    for (const std::int64_t raw : element_.textureIndices()) {
        if (raw == 0) return ElementProblem{Kind::IndexZero, of, 0, 0};
        const std::int64_t index = raw > 0 ? raw - 1 : soFar + raw;
        if (index < 0) return ElementProblem{Kind::IndexBeforeFirst, of, raw, 0};
        if (index >= known) {
            if (!secondLook_) {
                refersForward = true;
                continue;
            }
            return ElementProblem{Kind::IndexPastLast, of, raw, coordinates_.size()};
        }
        indices.push_back(static_cast<std::uint64_t>(index));
    }
    return std::nullopt;
}

// Per-tile meshes: checks the element's vertex and normal indices as resolve does its texture
// indices; the first pass defers one that refers to a later line.
std::optional<ElementProblem> FaceScanner::resolveOthers(bool& refersForward) {
    using Kind = ElementProblem::Kind;
    if (!keepElements_) return std::nullopt;
    const auto check = [&](const std::vector<std::int64_t>& raw, std::uint64_t soFar, std::uint64_t count,
                           ElementProblem::Of of) -> std::optional<ElementProblem> {
        const auto known = static_cast<std::int64_t>(secondLook_ ? count : soFar);
        for (const std::int64_t index : raw) {
            if (index == noIndex) continue;
            if (index == 0) return ElementProblem{Kind::IndexZero, of, 0, 0};
            const std::int64_t at = index > 0 ? index - 1 : static_cast<std::int64_t>(soFar) + index;
            if (at < 0) return ElementProblem{Kind::IndexBeforeFirst, of, index, 0};
            if (at >= known) {
                if (!secondLook_) {
                    refersForward = true;
                    continue;
                }
                return ElementProblem{Kind::IndexPastLast, of, index, count};
            }
        }
        return std::nullopt;
    };
    if (auto problem = check(element_.vertexIndices(), verticesSoFar_, vertexCount_, ElementProblem::Of::Vertex)) {
        return problem;
    }
    return check(element_.normalIndices(), normalsSoFar_, normalCount_, ElementProblem::Of::Normal);
}

// The face's tile, or nothing when it lies outside the tiles; counts it.
std::optional<Tile> FaceScanner::judge(const std::vector<std::uint64_t>& indices) {
    float minU = std::numeric_limits<float>::infinity();
    float maxU = -minU;
    float minV = minU;
    float maxV = -minU;
    bool notANumber = false;
    for (const std::uint64_t index : indices) {
        const UvPair uv = coordinates_[index];
        notANumber = notANumber || std::isnan(uv.u) || std::isnan(uv.v);
        minU = std::min(minU, uv.u);
        maxU = std::max(maxU, uv.u);
        minV = std::min(minV, uv.v);
        maxV = std::max(maxV, uv.v);
    }
    // The centre in double, where the sum of two floats is exact.
    const double centreU = (static_cast<double>(minU) + static_cast<double>(maxU)) / 2.0;
    const double centreV = (static_cast<double>(minV) + static_cast<double>(maxV)) / 2.0;
    const double tileU = std::floor(centreU);
    const double tileV = std::floor(centreV);
    if (notANumber || !(tileU >= 0.0 && tileU < tilesPerAxis && tileV >= 0.0 && tileV < tilesPerAxis)) {
        ++report_.facesOutside;
        return std::nullopt;
    }
    const Tile tile{static_cast<std::int32_t>(tileU), static_cast<std::int32_t>(tileV)};
    TileCounts& counts = grid_.at(tile);
    ++counts.faces;
    const bool spans = minU < tileU || maxU > tileU + 1.0 || minV < tileV || maxV > tileV + 1.0;
    if (options_.onFace) tellFace(tile, spans, indices);
    if (!spans) return tile;
    ++counts.spanningFaces;
    ++report_.spanningFaces;
    list(listing(ListedFace::Kind::Spanning, indices, indices.size()));
    return tile;
}

void FaceScanner::tellFace(Tile tile, bool spans, const std::vector<std::uint64_t>& indices) {
    faceCoordinates_.clear();
    for (const std::uint64_t index : indices) faceCoordinates_.push_back(coordinates_[index]);
    options_.onFace(tile, spans, faceCoordinates_);
}

void FaceScanner::countBad(ElementProblem problem) {
    ++report_.badFaces;
    noteBad(problem);
    ListedFace face = listing(ListedFace::Kind::Bad, {}, element_.corners());
    face.problem = problem;
    list(std::move(face));
}

ListedFace FaceScanner::listing(ListedFace::Kind kind, const std::vector<std::uint64_t>& indices,
                                std::size_t corners) const {
    ListedFace face;
    face.kind = kind;
    face.line = line_;
    face.corners = corners;
    if (report_.listed.size() >= options_.listLimit) return face;
    std::vector<TileCell> cells;
    for (const std::uint64_t index : indices) {
        const UvPair uv = coordinates_[index];
        if (face.coordinates.size() < listedCorners) face.coordinates.push_back(uv);
        if (const auto tile = tileOf(uv)) cells.push_back(cellOf(*tile));
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (const TileCell cell : cells) face.tiles.push_back(tileOfCell(cell));
    return face;
}

void FaceScanner::list(ListedFace face) {
    // The second look's faces come after the first pass's, so both keep up to the limit and the
    // lists are merged by line at the end.
    if (secondLook_) {
        if (secondListed_.size() < options_.listLimit) secondListed_.push_back(std::move(face));
        return;
    }
    if (report_.listed.size() < options_.listLimit) report_.listed.push_back(std::move(face));
}

// The tiles of faces, and the tiles of coordinates that no face uses, by u then v.
std::vector<Tile> FaceScanner::tilesToWrite() const {
    std::vector<TileCell> cells;
    for (const TileCounts& counts : report_.tiles) {
        if (counts.faces > 0) cells.push_back(cellOf(counts.tile));
    }
    TileCell last = -1;
    for (std::uint64_t index = 0; index < coordinates_.size(); ++index) {
        if (result_.coordinates.used(index)) continue;
        const auto tile = tileOf(coordinates_[index]);
        if (tile && cellOf(*tile) != last) cells.push_back(last = cellOf(*tile));
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    std::vector<Tile> tiles;
    for (const TileCell cell : cells) tiles.push_back(tileOfCell(cell));
    return tiles;
}

void FaceScanner::finishReport() {
    std::vector<ListedFace>& listed = report_.listed;
    listed.insert(listed.end(), std::make_move_iterator(secondListed_.begin()),
                  std::make_move_iterator(secondListed_.end()));
    std::stable_sort(listed.begin(), listed.end(), [](const ListedFace& a, const ListedFace& b) { return a.line < b.line; });
    if (listed.size() > options_.listLimit) listed.resize(options_.listLimit);
    report_.tiles = grid_.occupied();
    if (keepElements_) {
        finishElements();
    } else if (keepOwners_) {
        result_.coordinates.grow(coordinates_.size());
        result_.coordinates.finish();
        result_.tiles = tilesToWrite();
    }
}

// The tiles of faces are the files, and noTile's when an element lies in no tile; each file's
// lines are numbered.
void FaceScanner::finishElements() {
    for (const TileCounts& counts : report_.tiles) {
        if (counts.faces > 0) result_.tiles.push_back(counts.tile);
    }
    MeshElements& elements = result_.elements;
    const auto isHome = [](TileCell cell) { return cell == homeCell; };
    if (std::any_of(elements.elementCells.begin(), elements.elementCells.end(), isHome)) result_.tiles.push_back(noTile);
    for (LineOwners* owners : {&result_.coordinates, &elements.vertices, &elements.normals, &elements.groups}) {
        owners->finish();
    }
    if (result_.tiles.empty()) return;  // no element: nothing is written
    std::vector<TileCell> cells;
    for (const Tile& tile : result_.tiles) cells.push_back(cellOf(tile));
    for (LineOwners* owners : {&result_.coordinates, &elements.vertices, &elements.normals}) {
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

// One pass of the scanner over the whole source, from its start; fails too when the source
// changed since it was opened.
Result<void> readPass(const Source& source, FaceScanner& scanner, const FaceReportOptions& options,
                      const std::function<void(std::uint64_t)>& onBlock) {
    ObjReader reader(scanner, scanner.wanted());
    Result<void> read = source.read(0, source.size(), options.stopRequested, onBlock,
                                    [&](const char* begin, const char* end) { reader.feed(begin, end); });
    if (!read.ok()) return read;
    reader.finish();
    return source.checkUnchanged();
}

}  // namespace

Result<FaceScan> scanFaces(const Source& source, const FaceReportOptions& options, Mode mode,
                           const std::function<void(const Event&)>& observer) {
    Result<FaceScan> result;
    FaceScanner scanner(result.value, options, mode);
    std::function<void(std::uint64_t)> onBlock;
    if (observer) {
        onBlock = [&](std::uint64_t done) { observer(Event{.kind = Event::Kind::Scanning, .bytesDone = done, .bytesTotal = source.size()}); };
    }
    // A second look, when the first deferred faces, at only those: they refer to a line further
    // down. It tells no progress of its own.
    for (bool look = true; look; look = scanner.startSecondLook()) {
        result.errors = readPass(source, scanner, options, onBlock).errors;
        if (!result.ok()) return result;
        onBlock = nullptr;
    }
    scanner.finishReport();
    if (mode == Mode::Meshes) result.errors = checkMeshElements(result.value.elements, source.path()).errors;
    return result;
}

}  // namespace quorvane
