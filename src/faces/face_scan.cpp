#include "face_scan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/large_blocks.h"
#include "uvtiles/obj_lines.h"
#include "uvtiles/source_reader.h"
#include "uvtiles/split_source.h"

namespace quorvane {

namespace {

bool isBlank(char c) { return ElementLine::isBlank(c); }

// Where elements that are no face of a tile are placed until the first tile is known: a cell
// past the grid.
constexpr TileCell homeCell = tilesPerAxis * tilesPerAxis;

struct TileTally {
    std::uint64_t coordinates = 0;
    std::uint64_t onBorder = 0;
    std::uint64_t faces = 0;
    std::uint64_t spanningFaces = 0;
};

// Counts by tile, a column of 512 tiles made when a tile of that u is first counted: a mesh
// occupies few of the 512 x 512 tiles, and a small mesh should not pay for all of them.
class TileTallies {
public:
    TileTallies() : columns_(tilesPerAxis) {}

    TileTally& at(Tile tile) {
        auto& column = columns_[static_cast<std::size_t>(tile.u)];
        if (!column) column = std::make_unique<TileTally[]>(tilesPerAxis);
        return column[static_cast<std::size_t>(tile.v)];
    }
    // Calls visit(tile, tally) for every tile of a made column, by u then v.
    template <class Visit>
    void forEach(Visit visit) const {
        for (TileIndex u = 0; u < tilesPerAxis; ++u) {
            const auto& column = columns_[static_cast<std::size_t>(u)];
            if (!column) continue;
            for (TileIndex v = 0; v < tilesPerAxis; ++v) visit(Tile{u, v}, column[static_cast<std::size_t>(v)]);
        }
    }

private:
    std::vector<std::unique_ptr<TileTally[]>> columns_;
};

// Every texture coordinate, in blocks that never move: a growing array copied all of them at
// each doubling, which measured as the largest cost of the scan on a 1 GB mesh. The first few
// thousand go in a small array of their own, so that a small mesh does not pay for a large block.
class CoordinateStore {
public:
    void push_back(UvPair uv) {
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
    struct FreeBlock {
        void operator()(UvPair* block) const { freeLargeBlock(block); }
    };
    static std::unique_ptr<UvPair[], FreeBlock> newBlock() {
        return std::unique_ptr<UvPair[], FreeBlock>(static_cast<UvPair*>(allocateLargeBlock()));
    }
    std::vector<UvPair> first_;
    std::vector<std::unique_ptr<UvPair[], FreeBlock>> blocks_;
    std::uint64_t size_ = 0;
};

}  // namespace

// The handler of the line splitter for the face scan: coordinates come parsed, as the split
// reads them; every other line comes as bytes, in which it finds "f" and "l" lines.
class FaceScanner {
public:
    FaceScanner(FaceScanResult& result, const FaceScanOptions& options)
        : result_(result), report_(result.report), options_(options) {}

    // The second look: another pass over the text, in which only the faces that the first
    // deferred (they refer to a later coordinate) are judged, with every coordinate known.
    void startSecondLook() {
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
        line_ = 1;
        state_ = State::LineStart;
        pendingCr_ = false;
        bomBytes_ = 0;
        nextDeferred_ = 0;
    }
    bool hasDeferredFaces() const { return !deferred_.empty(); }

    void passOn(const char* p, std::size_t size) {
        const char* end = p + size;
        // Most texts have no carriage return at all: then a line's end is one memchr away.
        runHasCr_ = std::memchr(p, '\r', size) != nullptr;
        while (p < end) {
            switch (state_) {
            case State::LineStart: p = atLineStart(p, end); break;
            case State::Keyword: p = afterKeyword(p, end); break;
            case State::Element: p = inElement(p, end); break;
            case State::Skip: p = skipLine(p, end); break;
            }
        }
    }

    void texCoord(UvPair uv, LineEnd) {
        // Whatever was held of this line (a byte-order mark, a long indentation) is part of it.
        state_ = State::LineStart;
        pendingCr_ = false;
        if (!secondLook_) addCoordinate(uv);
        ++coordinatesSoFar_;
        ++line_;
        bomBytes_ = 3;
    }

    // The end of the text: a last line without a line end.
    void finishText() {
        if (state_ == State::Element) endElement();
        state_ = State::LineStart;
    }

    void finishReport();

private:
    enum class State { LineStart, Keyword, Element, Skip };

    // A line end byte at p: counts the line, unless it is the line feed of a CR LF.
    const char* takeLineEnd(const char* p) {
        if (*p == '\n' && pendingCr_) {
            pendingCr_ = false;
            return p + 1;
        }
        pendingCr_ = *p == '\r';
        ++line_;
        return p + 1;
    }

    const char* atLineStart(const char* p, const char* end) {
        while (p < end) {
            const char c = *p;
            if (c == '\n' || c == '\r') {
                p = takeLineEnd(p);
                continue;
            }
            pendingCr_ = false;
            if (isByteOrderMarkByte(c)) {
                ++bomBytes_;
                ++p;
                continue;
            }
            bomBytes_ = 3;
            if (isBlank(c)) {
                ++p;
                continue;
            }
            if (c == 'f' || c == 'l' || (options_.keepElements && isOtherKeyword(c))) {
                keyword_ = c;
                state_ = State::Keyword;
                return p + 1;
            }
            state_ = State::Skip;
            return p;
        }
        return p;
    }

    // The next byte of a UTF-8 byte-order mark at the very start of the text.
    bool isByteOrderMarkByte(char c) const { return bomBytes_ < 3 && c == "\xEF\xBB\xBF"[bomBytes_]; }

    // The letters, besides "f" and "l", that start the lines per-tile meshes need to know: "v",
    // "vn", "p", "o" and "g".
    static bool isOtherKeyword(char c) { return c == 'v' || c == 'p' || c == 'o' || c == 'g'; }

    const char* afterKeyword(const char* p, const char* end) {
        const char c = *p;
        if (keyword_ == 'v' && c == 'n') {
            keyword_ = 'n';  // "vn"
            return p + 1;
        }
        if (!(isBlank(c) || c == '\n' || c == '\r')) {
            state_ = State::Skip;
            return p;
        }
        if (keyword_ != 'f' && keyword_ != 'l' && keyword_ != 'p') {
            countLine();
            state_ = State::Skip;
            return p;
        }
        startElement();
        // The common case: the whole line is in this block, and is read in one go.
        const char* lineEnd = findLineEnd(p, end);
        if (lineEnd < end) {
            element_.readWhole(p, lineEnd);
            endElement();
            state_ = State::LineStart;
            return takeLineEnd(lineEnd);
        }
        state_ = State::Element;
        return p;
    }

    // The first line end byte in p..end, or end.
    const char* findLineEnd(const char* p, const char* end) const {
        const void* lineFeed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* stop = lineFeed != nullptr ? static_cast<const char*>(lineFeed) : end;
        if (!runHasCr_) return stop;
        const void* carriageReturn = std::memchr(p, '\r', static_cast<std::size_t>(stop - p));
        return carriageReturn != nullptr ? static_cast<const char*>(carriageReturn) : stop;
    }

    const char* inElement(const char* p, const char* end) {
        while (p < end) {
            const char c = *p;
            if (c == '\n' || c == '\r') {
                endElement();
                state_ = State::LineStart;
                return takeLineEnd(p);
            }
            element_.feed(c);
            ++p;
        }
        return p;
    }

    const char* skipLine(const char* p, const char* end) {
        bomBytes_ = 3;
        const char* stop = findLineEnd(p, end);
        if (stop == end) return end;
        state_ = State::LineStart;
        pendingCr_ = false;
        return takeLineEnd(stop);
    }

    void addCoordinate(UvPair uv) {
        coordinates_.push_back(uv);
        ++report_.coordinates;
        // As gridTileOf and a test for whole values would, with each floor taken once: this runs
        // for every coordinate.
        const double belowU = std::floor(static_cast<double>(uv.u));
        const double belowV = std::floor(static_cast<double>(uv.v));
        if (!(belowU >= 0.0 && belowU < tilesPerAxis && belowV >= 0.0 && belowV < tilesPerAxis)) {
            ++report_.coordinatesOutside;
            return;
        }
        TileTally& tally = tallies_.at({static_cast<TileIndex>(belowU), static_cast<TileIndex>(belowV)});
        ++tally.coordinates;
        if (uv.u == belowU || uv.v == belowV) {
            ++tally.onBorder;
            ++report_.coordinatesOnBorder;
        }
    }

    void countLine();
    void startElement();
    void endElement();
    void placeElsewhere();
    void place(TileCell cell);
    void defer();
    void noteBad(const std::string& problem);
    bool deferredHere();
    std::optional<std::string> resolveOthers(bool& refersForward);
    void finishElements();
    std::optional<std::string> resolve(std::vector<std::uint64_t>& indices, bool& refersForward) const;
    std::optional<Tile> judge(const std::vector<std::uint64_t>& indices);
    void list(ListedFace face);
    ListedFace listing(ListedFace::Kind kind, const std::vector<std::uint64_t>& indices, std::size_t corners) const;
    void countBad(std::string problem, const std::vector<std::uint64_t>& indices);
    void tellFace(Tile tile, bool spans, const std::vector<std::uint64_t>& indices);
    std::vector<Tile> tilesToWrite() const;

    FaceScanResult& result_;
    FaceReport& report_;
    const FaceScanOptions& options_;
    TileTallies tallies_;
    CoordinateStore coordinates_;
    std::vector<std::uint64_t> deferred_;  // lines of faces that refer to a later coordinate
    std::vector<std::uint64_t> deferredElements_;  // keepElements: their numbers among the elements
    std::size_t nextDeferred_ = 0;
    bool secondLook_ = false;

    State state_ = State::LineStart;
    char keyword_ = 'f';
    ElementLine element_;
    std::vector<std::uint64_t> indices_;
    std::uint64_t line_ = 1;
    std::uint64_t coordinatesSoFar_ = 0;
    // keepElements: the other lines counted so far, and the groups the next element is in.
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
    std::vector<std::uint64_t> otherIndices_;
    bool pendingCr_ = false;
    bool runHasCr_ = true;  // the run given to passOn holds a carriage return
    int bomBytes_ = 0;  // of a byte-order mark read at the text's start; 3 once past it
    std::vector<ListedFace> secondListed_;
    std::vector<UvPair> faceCoordinates_;  // onFace: the face being told
};

// A "v", "vn", "o" or "g" line, for per-tile meshes.
void FaceScanner::countLine() {
    switch (keyword_) {
    case 'v': ++verticesSoFar_; break;
    case 'n': ++normalsSoFar_; break;
    case 'o':
        currentObject_ = groupsSoFar_++;
        currentGroup_ = noGroup;  // a group ends with its object
        break;
    case 'g': currentGroup_ = groupsSoFar_++; break;
    default: break;
    }
}

void FaceScanner::startElement() {
    element_.start(keyword_ == 'f', options_.keepElements);
    if (!options_.keepElements) return;
    elementNumber_ = elementsSoFar_++;
    if (!secondLook_) result_.elements.elementCells.push_back(homeCell);
}

void FaceScanner::endElement() {
    element_.end();
    if (secondLook_ && !deferredHere()) return;
    const bool textured = !element_.textureIndices().empty();
    if (keyword_ == 'p' || (!element_.isFace() && !textured)) return placeElsewhere();  // no face
    if (!secondLook_) ++report_.faces;
    if (element_.unreadable()) return countBad("a corner that is not v, v/vt, v/vt/vn or v//vn", {});
    if (element_.corners() == 0) return countBad("no corners", {});
    if (element_.tooMany()) return countBad("more corners than can be held", {});
    if (element_.untexturedCorners() == element_.corners()) {
        if (!secondLook_) ++report_.untexturedFaces;
        return placeElsewhere();
    }
    if (element_.untexturedCorners() > 0) return countBad("corners with and without texture indices", {});
    bool refersForward = false;
    if (auto problem = resolve(indices_, refersForward)) return countBad(std::move(*problem), {});
    if (auto problem = resolveOthers(refersForward)) return countBad(std::move(*problem), {});
    if (refersForward) return defer();
    if (const auto tile = judge(indices_)) {
        place(cellOf(*tile));
    } else if (options_.keepElements) {
        place(homeCell);
    }
}

// An element that is no face of a tile (untextured, a point, or a face outside the tiles) goes
// to the first tile's file, which is known only at the end.
void FaceScanner::placeElsewhere() {
    if (!options_.keepElements) return;
    if (element_.unreadable()) return noteBad("a corner that is not v, v/vt, v/vt/vn or v//vn");
    if (element_.corners() == 0) return noteBad("no corners");
    if (element_.tooMany()) return noteBad("more corners than can be held");
    if (element_.untexturedCorners() > 0 && element_.untexturedCorners() < element_.corners()) {
        return noteBad("corners with and without texture indices");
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
    if (options_.keepOwners || options_.keepElements) {
        result_.owners.grow(coordinates_.size());
        for (const std::uint64_t index : indices_) result_.owners.add(index, cell);
    }
    if (!options_.keepElements) return;
    MeshElements& elements = result_.elements;
    elements.elementCells[static_cast<std::size_t>(elementNumber_)] = cell;
    const auto addAll = [&](CoordinateOwners& owners, const std::vector<std::int64_t>& raw, std::uint64_t soFar,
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
    if (options_.keepElements) deferredElements_.push_back(elementNumber_);
}

void FaceScanner::noteBad(const std::string& problem) {
    MeshElements& elements = result_.elements;
    if (!options_.keepElements || elements.badElement) return;
    ListedFace bad;
    bad.kind = ListedFace::Kind::Bad;
    bad.line = line_;
    bad.problem = problem;
    bad.corners = element_.corners();
    elements.badElement = std::move(bad);
}

// In the second look: whether this line's face is one the first pass deferred.
bool FaceScanner::deferredHere() {
    if (nextDeferred_ >= deferred_.size() || deferred_[nextDeferred_] != line_) return false;
    if (options_.keepElements) elementNumber_ = deferredElements_[nextDeferred_];
    ++nextDeferred_;
    return true;
}

// Turns the face's texture indices into coordinate indices from 0; returns what is wrong with
// them, if anything. In the first pass an index past the coordinates read so far refers forward.
std::optional<std::string> FaceScanner::resolve(std::vector<std::uint64_t>& indices, bool& refersForward) const {
    indices.clear();
    const auto known = static_cast<std::int64_t>(secondLook_ ? coordinates_.size() : coordinatesSoFar_);
    const auto soFar = static_cast<std::int64_t>(coordinatesSoFar_);
    for (const std::int64_t raw : element_.textureIndices()) {
        if (raw == 0) return std::string("texture index 0");
        const std::int64_t index = raw > 0 ? raw - 1 : soFar + raw;
        if (index < 0) return "texture index " + std::to_string(raw) + " before the first coordinate";
        if (index >= known) {
            if (!secondLook_) {
                refersForward = true;
                continue;
            }
            return "texture index " + std::to_string(raw) + " past the last coordinate (" +
                   std::to_string(coordinates_.size()) + ")";
        }
        indices.push_back(static_cast<std::uint64_t>(index));
    }
    return std::nullopt;
}

// keepElements: checks the element's vertex and normal indices as resolve does its texture
// indices; the first pass defers one that refers to a later line.
std::optional<std::string> FaceScanner::resolveOthers(bool& refersForward) {
    if (!options_.keepElements) return std::nullopt;
    const auto check = [&](const std::vector<std::int64_t>& raw, std::uint64_t soFar, std::uint64_t count,
                           const char* what, const char* plural) -> std::optional<std::string> {
        const auto known = static_cast<std::int64_t>(secondLook_ ? count : soFar);
        for (const std::int64_t index : raw) {
            if (index == noIndex) continue;
            if (index == 0) return std::string(what) + " index 0";
            const std::int64_t at = index > 0 ? index - 1 : static_cast<std::int64_t>(soFar) + index;
            if (at < 0) return std::string(what) + " index " + std::to_string(index) + " before the first " + what;
            if (at >= known) {
                if (!secondLook_) {
                    refersForward = true;
                    continue;
                }
                return std::string(what) + " index " + std::to_string(index) + " past the last " + what + " (" +
                       std::to_string(count) + " " + plural + ")";
            }
        }
        return std::nullopt;
    };
    if (auto problem = check(element_.vertexIndices(), verticesSoFar_, vertexCount_, "vertex", "vertices")) return problem;
    return check(element_.normalIndices(), normalsSoFar_, normalCount_, "normal", "normals");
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
    const Tile tile{static_cast<TileIndex>(tileU), static_cast<TileIndex>(tileV)};
    TileTally& tally = tallies_.at(tile);
    ++tally.faces;
    const bool spans = minU < tileU || maxU > tileU + 1.0 || minV < tileV || maxV > tileV + 1.0;
    if (options_.onFace) tellFace(tile, spans, indices);
    if (!spans) return tile;
    ++tally.spanningFaces;
    ++report_.spanningFaces;
    list(listing(ListedFace::Kind::Spanning, indices, indices.size()));
    return tile;
}

void FaceScanner::tellFace(Tile tile, bool spans, const std::vector<std::uint64_t>& indices) {
    faceCoordinates_.clear();
    for (const std::uint64_t index : indices) faceCoordinates_.push_back(coordinates_[index]);
    options_.onFace(JudgedFace{tile, spans, faceCoordinates_});
}

void FaceScanner::countBad(std::string problem, const std::vector<std::uint64_t>& indices) {
    ++report_.badFaces;
    noteBad(problem);
    ListedFace face = listing(ListedFace::Kind::Bad, indices, element_.corners());
    face.problem = std::move(problem);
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
        if (const auto tile = gridTileOf(uv)) cells.push_back(cellOf(*tile));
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
    tallies_.forEach([&](Tile tile, const TileTally& tally) {
        if (tally.faces > 0) cells.push_back(cellOf(tile));
    });
    TileCell last = -1;
    for (std::uint64_t index = 0; index < coordinates_.size(); ++index) {
        if (result_.owners.used(index)) continue;
        const auto tile = gridTileOf(coordinates_[index]);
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
    tallies_.forEach([&](Tile tile, const TileTally& tally) {
        if (tally.coordinates == 0 && tally.faces == 0) return;
        report_.tiles.push_back({tile, tally.coordinates, tally.onBorder, tally.faces, tally.spanningFaces});
    });
    if (options_.keepElements) {
        finishElements();
    } else if (options_.keepOwners) {
        result_.owners.grow(coordinates_.size());
        result_.owners.finish();
        result_.splitTiles = tilesToWrite();
    }
}

// The tiles of faces are the files; the first of them takes the elements placed elsewhere, and
// each file's elements are numbered.
void FaceScanner::finishElements() {
    tallies_.forEach([&](Tile tile, const TileTally& tally) {
        if (tally.faces > 0) result_.splitTiles.push_back(tile);
    });
    MeshElements& elements = result_.elements;
    const TileCell home = result_.splitTiles.empty() ? homeCell : cellOf(result_.splitTiles.front());
    for (TileCell& cell : elements.elementCells) {
        if (cell == homeCell) cell = home;
    }
    for (CoordinateOwners* owners : {&result_.owners, &elements.vertices, &elements.normals, &elements.groups}) {
        if (home != homeCell) {
            owners->replace(homeCell, home);  // sorts as finish does
        } else {
            owners->finish();
        }
    }
    if (home == homeCell) return;  // no tile has a face: nothing is written
    std::vector<TileCell> cells;
    for (const Tile& tile : result_.splitTiles) cells.push_back(cellOf(tile));
    for (CoordinateOwners* owners : {&result_.owners, &elements.vertices, &elements.normals}) {
        if (!owners->numberByTile(cells)) elements.tooManyForOneTile = true;
    }
}

namespace {

// One pass of the scanner over the whole source from its start, as far as the scan read it.
std::optional<SplitFailure> readPass(SplitSource& source, FaceScanner& scanner, bool exactSize,
                                     const FaceScanOptions& options, const SplitObserver& observer,
                                     std::uint64_t& bytesRead) {
    ObjLineSplitter splitter(scanner);
    SourcePass pass = scanningPass(source, options.stopRequested, observer);
    pass.exactSize = exactSize;
    PositionalReader reader(source.file());  // from the start, each pass
    if (const auto error = streamSource(reader, splitter, pass, bytesRead)) return source.readFailure(error);
    scanner.finishText();
    return std::nullopt;
}

}  // namespace

FaceScanResult scanFaces(SplitSource& source, const FaceScanOptions& options, const SplitObserver& observer) {
    FaceScanResult result;
    FaceScanner scanner(result, options);
    std::uint64_t bytesRead = 0;
    if ((result.failure = readPass(source, scanner, false, options, observer, bytesRead))) return result;
    if ((result.failure = source.endScan(bytesRead))) return result;
    if (scanner.hasDeferredFaces()) {
        // A second look, at only the faces that refer to a coordinate further down.
        scanner.startSecondLook();
        if ((result.failure = readPass(source, scanner, true, options, {}, bytesRead))) return result;
        if ((result.failure = source.checkUnchanged())) return result;
    }
    scanner.finishReport();
    return result;
}

FaceScanResult scanFaceText(std::string_view text, std::size_t blockSize, const FaceScanOptions& options) {
    FaceScanResult result;
    FaceScanner scanner(result, options);
    const auto feedAll = [&] {
        ObjLineSplitter splitter(scanner);
        for (std::size_t at = 0; at < text.size(); at += blockSize) {
            // Each block in an allocation of its own size, so that a read past it is caught.
            const std::size_t size = std::min(blockSize, text.size() - at);
            const std::unique_ptr<char[]> block(new char[size]);
            std::memcpy(block.get(), text.data() + at, size);
            splitter.feed(block.get(), block.get() + size);
        }
        splitter.finish();
        scanner.finishText();
    };
    feedAll();
    if (scanner.hasDeferredFaces()) {
        scanner.startSecondLook();
        feedAll();
    }
    scanner.finishReport();
    return result;
}

FaceScanResult readFaces(const std::string& sourcePath, const FaceScanOptions& options, const SplitObserver& observer) {
    SplitSource source;
    if (auto failure = source.open(sourcePath)) {
        FaceScanResult result;
        result.failure = std::move(failure);
        return result;
    }
    if (observer) observer(SourceOpened{sourcePath});
    return scanFaces(source, options, observer);
}

}  // namespace quorvane
