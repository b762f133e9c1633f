#include "face_scan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

#include "obj/element_line.h"
#include "obj/obj_reader.h"
#include "obj/uv_numbers.h"
#include "platform/large_blocks.h"
#include "platform/threads.h"
#include "source_parts.h"

// The scan reads the source in line-aligned parts, each on a thread of its own, twice: the first
// reading of every part takes its texture coordinates and counts its lines of each kind; the
// second, with every coordinate and count known, judges the part's elements. An index counting
// back, or one naming a line of a later part, is then resolved as in one reading of the whole
// text, and the parts' findings are added up in order: any number of parts gives what one gives.

namespace quorvane {

namespace {

// Where elements that are no face of a tile are placed: the cell of noTile, past the grid.
const TileCell homeCell = cellOf(noTile);
constexpr std::uint64_t noGroup = ~std::uint64_t{0};

// A part's texture coordinates, in blocks that never move: a growing array copied all of them at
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

// What the first reading of a part finds.
struct PartLines {
    CoordinateStore coordinates;
    // Among the part's "vt" lines, counted from 0, those that hold no number: no coordinate.
    std::vector<std::uint64_t> wordless;
    std::uint64_t texCoordLines = 0;
    std::uint64_t vertices = 0;  // per-tile meshes only, as the four below
    std::uint64_t normals = 0;
    std::uint64_t elements = 0;
    std::uint64_t groups = 0;  // "o" and "g" lines
    // The "o" and "g" in scope at the part's end, if the part changed them: indices among its own.
    std::uint64_t lastObject = noGroup;
    bool groupChanged = false;
    std::uint64_t lastGroup = noGroup;  // noGroup after an "o"
    TileGrid grid;                      // its coordinates, then its faces, by tile
    FaceReport counts;                  // its coordinates, then its faces
};

// Where a part starts among the lines of each kind, and the "o" and "g" in scope there.
struct PartStart {
    std::uint64_t line = 0;  // lines before the part
    std::uint64_t coordinate = 0;
    std::uint64_t vertex = 0;
    std::uint64_t normal = 0;
    std::uint64_t element = 0;
    std::uint64_t group = 0;
    std::uint64_t object = noGroup;
    std::uint64_t scopeGroup = noGroup;
};

// Every coordinate of the text, in the stores of the parts that read them.
class Coordinates {
public:
    explicit Coordinates(std::vector<PartLines>& parts) : parts_(parts) {
        std::uint64_t total = 0;
        for (const PartLines& part : parts) {
            starts_.push_back(total);
            total += part.coordinates.size();
        }
        size_ = total;
    }
    std::uint64_t size() const { return size_; }
    std::size_t parts() const { return starts_.size(); }
    // A coordinate, looked for first in part hint (a face's corners mostly lie in one part), which
    // is then the part it lies in.
    UvPair at(std::uint64_t index, std::size_t& hint) const {
        const std::uint64_t end = hint + 1 < starts_.size() ? starts_[hint + 1] : size_;
        if (index < starts_[hint] || index >= end) {
            hint = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), index) - starts_.begin()) - 1;
        }
        return parts_[hint].coordinates[index - starts_[hint]];
    }

private:
    const std::vector<PartLines>& parts_;
    std::vector<std::uint64_t> starts_;
    std::uint64_t size_ = 0;
};

ElementProblem problemOf(ElementProblem::Kind kind) { return {kind, ElementProblem::Of::TextureCoordinate, 0, 0}; }

// The first reading's consumer: a part's coordinates and its counts of lines.
class LineCounter {
public:
    LineCounter(PartLines& part, bool countAll) : part_(part), countAll_(countAll) {}

    // Coordinates alone, which the reader skims to; per-tile meshes count every kind of line.
    LineKinds wanted() const { return countAll_ ? everyKind : kindBit(LineKind::TexCoord); }
    void text(std::string_view) {}
    void line(const ObjLine& line) {
        if (!line.first) return;
        switch (line.kind) {
        case LineKind::TexCoord: takeCoordinate(line.text); return;
        case LineKind::Vertex: ++part_.vertices; return;
        case LineKind::Normal: ++part_.normals; return;
        case LineKind::Face:
        case LineKind::Polyline:
        case LineKind::Point: ++part_.elements; return;
        case LineKind::Object:
            part_.lastObject = part_.groups++;
            part_.groupChanged = true;
            part_.lastGroup = noGroup;  // a group ends with its object
            return;
        case LineKind::Group:
            part_.groupChanged = true;
            part_.lastGroup = part_.groups++;
            return;
        case LineKind::Other: return;
        }
    }

private:
    // A "vt" line is a coordinate when a number follows; a long one's are read from its first piece.
    void takeCoordinate(std::string_view text) {
        UvPair uv;
        if (readUvNumbers(text.data() + 2, text.data() + text.size(), uv) > 0) {
            count(uv);
        } else {
            part_.wordless.push_back(part_.texCoordLines);
        }
        ++part_.texCoordLines;
    }

    void count(UvPair uv) {
        part_.coordinates.add(uv);
        FaceReport& counts = part_.counts;
        ++counts.coordinates;
        // As tileOf and a test for whole values would, with each floor taken once: this runs for
        // every coordinate.
        const double belowU = std::floor(static_cast<double>(uv.u));
        const double belowV = std::floor(static_cast<double>(uv.v));
        if (!(belowU >= 0.0 && belowU < tilesPerAxis && belowV >= 0.0 && belowV < tilesPerAxis)) {
            ++counts.coordinatesOutside;
            return;
        }
        TileCounts& tile = part_.grid.at({static_cast<std::int32_t>(belowU), static_cast<std::int32_t>(belowV)});
        ++tile.coordinates;
        if (uv.u == belowU || uv.v == belowV) {
            ++tile.onBorder;
            ++counts.coordinatesOnBorder;
        }
    }

    PartLines& part_;
    bool countAll_;
};

using MoreOwners = std::vector<std::pair<std::uint64_t, TileCell>>;

// What the judging of a part's elements finds beyond its counts. Line numbers are the part's own,
// from 1, until the parts are joined.
struct PartElements {
    std::vector<ListedFace> listed;
    std::optional<ListedFace> badElement;  // per-tile meshes: its first element that cannot be renumbered
    // A source read once (see scanFaces): the elements that refer to a line further down, by
    // their line numbers, judged in a second look; what that look lists and finds bad.
    std::vector<std::uint64_t> deferred;
    std::vector<ListedFace> secondListed;
    std::optional<ListedFace> secondBad;
    MoreOwners moreCoordinates;
    MoreOwners moreVertices;
    MoreOwners moreNormals;
    MoreOwners moreGroups;
    std::uint64_t lines = 0;  // in the part
    bool readOtherwise = false;  // not as the first reading counted: the text changed
};

// What the judging of parts shares: read-only but for the owners and the elements' cells, which
// parts change each at their own places (see LineOwners::add). With countsFinal, every line of
// the text is counted; without, the one part is being read and counted as it is judged.
struct ScanShared {
    const FaceReportOptions& options;
    bool keepOwners;    // which tiles' faces use each coordinate
    bool keepElements;  // and everything per-tile meshes need
    const Coordinates& coordinates;
    std::uint64_t vertexCount = 0;
    std::uint64_t normalCount = 0;
    std::uint64_t groupCount = 0;
    bool countsFinal = true;
    FaceScan& result;
};

// The consumer that judges each element of a part. With every line counted, it judges them all;
// in a reading that also counts the lines, one that refers further down is deferred to a second
// look at the part, which judges only those.
class ElementJudge {
public:
    ElementJudge(const ScanShared& shared, const PartStart& start, PartLines& lines, PartElements& found,
                 bool secondLook = false)
        : shared_(shared), start_(start), lines_(lines), found_(found), report_(lines.counts), secondLook_(secondLook),
          object_(start.object), group_(start.scopeGroup) {}

    LineKinds wanted() const {
        constexpr LineKinds elements = kindBit(LineKind::Face) | kindBit(LineKind::Polyline) | kindBit(LineKind::Point);
        if (shared_.keepElements) return everyKind;
        return kindBit(LineKind::TexCoord) | elements;
    }
    void text(std::string_view) {}
    void line(const ObjLine& line);
    // After the part: whether it held the lines the first reading counted. Only a text that
    // changed between the readings holds others.
    bool readAsCounted() const {
        if (texCoordLines_ != lines_.texCoordLines) return false;
        if (!shared_.keepElements) return true;
        return vertices_ == lines_.vertices && normals_ == lines_.normals && elements_ == lines_.elements &&
               groups_ == lines_.groups;
    }

private:
    void readElement(const ObjLine& line);
    void startElement(LineKind kind);
    void endElement();
    void judgeFace();
    void placeElsewhere();
    void place(TileCell cell);
    void noteBad(ElementProblem problem);
    void defer();
    bool deferredHere();
    void growToLinesSoFar();
    std::uint64_t coordinatesSoFar() const;
    UvPair coordinate(std::uint64_t index) const { return shared_.coordinates.at(index, coordinatePart_); }
    std::optional<ElementProblem> resolve();
    std::optional<Tile> judge();
    void tellFace(Tile tile, bool spans);
    void countBad(ElementProblem problem);
    ListedFace listing(ListedFace::Kind kind, std::size_t corners) const;

    const ScanShared& shared_;
    const PartStart& start_;
    PartLines& lines_;
    PartElements& found_;
    FaceReport& report_;
    const bool secondLook_;
    std::size_t nextDeferred_ = 0;  // secondLook_: the next of found_.deferred to come
    bool refersFurther_ = false;    // resolve's finding: the element refers to a line not read yet

    LineKind elementKind_ = LineKind::Face;
    ElementLine element_;
    std::vector<std::uint64_t> indices_;  // the element's coordinates, from 0
    std::uint64_t line_ = 0;
    // Lines of each kind before the one being read, in the part.
    std::uint64_t texCoordLines_ = 0;
    std::uint64_t vertices_ = 0;
    std::uint64_t normals_ = 0;
    std::uint64_t elements_ = 0;
    std::uint64_t groups_ = 0;
    std::uint64_t object_;  // in scope, in the whole text's numbering
    std::uint64_t group_;
    std::vector<UvPair> faceCoordinates_;  // onFace: the face being told
    mutable std::size_t coordinatePart_ = 0;  // where the last coordinate looked up lay
};

void ElementJudge::line(const ObjLine& line) {
    line_ = line.number;
    switch (line.kind) {
    case LineKind::TexCoord:
        if (line.first) ++texCoordLines_;
        return;
    case LineKind::Face:
    case LineKind::Polyline:
    case LineKind::Point: readElement(line); return;
    case LineKind::Vertex:
        if (line.first) ++vertices_;
        return;
    case LineKind::Normal:
        if (line.first) ++normals_;
        return;
    case LineKind::Object:
        if (!line.first) return;
        object_ = start_.group + groups_++;
        group_ = noGroup;  // a group ends with its object
        return;
    case LineKind::Group:
        if (line.first) group_ = start_.group + groups_++;
        return;
    case LineKind::Other: return;
    }
}

// An element line, whole, or in pieces when it is too long to be held.
void ElementJudge::readElement(const ObjLine& line) {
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

void ElementJudge::startElement(LineKind kind) {
    elementKind_ = kind;
    element_.start(kind == LineKind::Face, shared_.keepElements);
}

void ElementJudge::endElement() {
    element_.end();
    const bool textured = !element_.textureIndices().empty();
    if (secondLook_ && !deferredHere()) {
        // judged in the first look
    } else if (elementKind_ == LineKind::Point || (!element_.isFace() && !textured)) {
        placeElsewhere();  // no face
    } else {
        judgeFace();
    }
    ++elements_;
}

void ElementJudge::judgeFace() {
    using Kind = ElementProblem::Kind;
    if (!secondLook_) ++report_.faces;  // a deferred face was counted when first met
    if (element_.unreadable()) return countBad(problemOf(Kind::UnreadableCorner));
    if (element_.corners() == 0) return countBad(problemOf(Kind::NoCorners));
    if (element_.tooMany()) return countBad(problemOf(Kind::TooManyCorners));
    if (element_.untexturedCorners() == element_.corners()) {
        if (!secondLook_) ++report_.untexturedFaces;
        return placeElsewhere();
    }
    if (element_.untexturedCorners() > 0) return countBad(problemOf(Kind::MixedCorners));
    if (auto problem = resolve()) return countBad(*problem);
    if (refersFurther_) return defer();
    if (const auto tile = judge()) return place(cellOf(*tile));
    if (shared_.keepElements) place(homeCell);
}

// An element that is no face of a tile (untextured, a point, or a face outside the tiles) goes
// to noTile's file.
void ElementJudge::placeElsewhere() {
    using Kind = ElementProblem::Kind;
    if (!shared_.keepElements) return;
    if (element_.unreadable()) return noteBad(problemOf(Kind::UnreadableCorner));
    if (element_.corners() == 0) return noteBad(problemOf(Kind::NoCorners));
    if (element_.tooMany()) return noteBad(problemOf(Kind::TooManyCorners));
    if (element_.untexturedCorners() > 0 && element_.untexturedCorners() < element_.corners()) {
        return noteBad(problemOf(Kind::MixedCorners));
    }
    if (auto problem = resolve()) return noteBad(*problem);
    if (refersFurther_) return defer();
    place(homeCell);
}

// The element's texture coordinates (resolved in indices_), vertices, normals and groups are
// needed in the file of the tile at cell.
void ElementJudge::place(TileCell cell) {
    FaceScan& result = shared_.result;
    if (!shared_.countsFinal) growToLinesSoFar();
    if (shared_.keepOwners) {
        for (const std::uint64_t index : indices_) result.coordinates.add(index, cell, found_.moreCoordinates);
    }
    if (!shared_.keepElements) return;
    MeshElements& elements = result.elements;
    const std::uint64_t element = start_.element + elements_;
    const std::uint64_t groupCount = shared_.countsFinal ? shared_.groupCount : lines_.groups;
    const auto beyond = [&](std::uint64_t group) { return group != noGroup && group >= groupCount; };
    if (element >= elements.elementCells.size() || beyond(object_) || beyond(group_)) {
        found_.readOtherwise = true;  // the text changed since the first reading
        return;
    }
    elements.elementCells[static_cast<std::size_t>(element)] = cell;
    const auto addAll = [&](LineOwners& owners, const std::vector<std::int64_t>& raw, std::uint64_t soFar,
                            MoreOwners& more) {
        for (const std::int64_t index : raw) {
            if (index == noIndex) continue;
            owners.add(static_cast<std::uint64_t>(index > 0 ? index - 1 : static_cast<std::int64_t>(soFar) + index), cell, more);
        }
    };
    addAll(elements.vertices, element_.vertexIndices(), start_.vertex + vertices_, found_.moreVertices);
    addAll(elements.normals, element_.normalIndices(), start_.normal + normals_, found_.moreNormals);
    if (object_ != noGroup) elements.groups.add(object_, cell, found_.moreGroups);
    if (group_ != noGroup) elements.groups.add(group_, cell, found_.moreGroups);
}

void ElementJudge::noteBad(ElementProblem problem) {
    std::optional<ListedFace>& first = secondLook_ ? found_.secondBad : found_.badElement;
    if (!shared_.keepElements || first) return;
    ListedFace bad;
    bad.kind = ListedFace::Kind::Bad;
    bad.line = line_;
    bad.problem = problem;
    bad.corners = element_.corners();
    first = std::move(bad);
}

void ElementJudge::defer() { found_.deferred.push_back(line_); }

// In the second look: whether this line's element is one the first deferred.
bool ElementJudge::deferredHere() {
    const std::vector<std::uint64_t>& deferred = found_.deferred;
    if (nextDeferred_ >= deferred.size() || deferred[nextDeferred_] != line_) return false;
    ++nextDeferred_;
    return true;
}

// In a reading that counts the lines as it judges (one part, one thread): room in the owners for
// the lines counted so far, and a cell for this element.
void ElementJudge::growToLinesSoFar() {
    FaceScan& result = shared_.result;
    if (shared_.keepOwners) result.coordinates.grow(lines_.coordinates.size());
    if (!shared_.keepElements) return;
    MeshElements& elements = result.elements;
    elements.vertices.grow(lines_.vertices);
    elements.normals.grow(lines_.normals);
    elements.groups.grow(lines_.groups);
    if (elements.elementCells.size() <= elements_) elements.elementCells.resize(static_cast<std::size_t>(elements_ + 1), homeCell);
}

// The coordinates before the line being read: its part's "vt" lines before it that hold a number,
// and every coordinate of the parts before. Asked only of an index counting back.
std::uint64_t ElementJudge::coordinatesSoFar() const {
    const std::vector<std::uint64_t>& wordless = lines_.wordless;
    const auto before = std::lower_bound(wordless.begin(), wordless.end(), texCoordLines_) - wordless.begin();
    return start_.coordinate + texCoordLines_ - static_cast<std::uint64_t>(before);
}

// Turns the element's texture indices into coordinate indices from 0 (in indices_), and checks
// its vertex and normal indices too for per-tile meshes; returns what is wrong, if anything. A
// zero or an index reaching back before the first line comes first, in the order of texture,
// vertex and normal indices, then an index past the last line in the same order: as one reading
// of the text that meets indices to later lines only when it comes back for them finds them.
std::optional<ElementProblem> ElementJudge::resolve() {
    using Kind = ElementProblem::Kind;
    using Of = ElementProblem::Of;
    std::optional<ElementProblem> pastLast;
    const auto check = [&](const std::vector<std::int64_t>& raw, std::uint64_t soFar, std::uint64_t count, Of of,
                           std::vector<std::uint64_t>* resolved) -> std::optional<ElementProblem> {
        for (const std::int64_t index : raw) {
            if (index == noIndex) continue;
            if (index == 0) return ElementProblem{Kind::IndexZero, of, 0, 0};
            const std::int64_t at = index > 0 ? index - 1 : static_cast<std::int64_t>(soFar) + index;
            if (at < 0) return ElementProblem{Kind::IndexBeforeFirst, of, index, 0};
            if (static_cast<std::uint64_t>(at) >= count) {
                if (!pastLast) pastLast = ElementProblem{Kind::IndexPastLast, of, index, count};
                continue;
            }
            if (resolved != nullptr) resolved->push_back(static_cast<std::uint64_t>(at));
        }
        return std::nullopt;
    };
    indices_.clear();
    refersFurther_ = false;
    const std::vector<std::int64_t>& textures = element_.textureIndices();
    const bool countsBack = std::any_of(textures.begin(), textures.end(), [](std::int64_t index) { return index < 0; });
    const std::uint64_t coordinatesBefore = countsBack ? coordinatesSoFar() : 0;
    // Reading and counting one part: what is counted so far.
    const bool final = shared_.countsFinal;
    const std::uint64_t coordinateCount = final ? shared_.coordinates.size() : lines_.coordinates.size();
    if (auto problem = check(textures, coordinatesBefore, coordinateCount, Of::TextureCoordinate, &indices_)) {
        return problem;
    }
    if (shared_.keepElements) {
        const std::uint64_t vertexCount = final ? shared_.vertexCount : lines_.vertices;
        const std::uint64_t normalCount = final ? shared_.normalCount : lines_.normals;
        if (auto problem = check(element_.vertexIndices(), start_.vertex + vertices_, vertexCount, Of::Vertex, nullptr)) {
            return problem;
        }
        if (auto problem = check(element_.normalIndices(), start_.normal + normals_, normalCount, Of::Normal, nullptr)) {
            return problem;
        }
    }
    if (pastLast && !final) {
        refersFurther_ = true;
        return std::nullopt;
    }
    return pastLast;
}

// The face's tile, or nothing when it lies outside the tiles; counts it.
std::optional<Tile> ElementJudge::judge() {
    float minU = std::numeric_limits<float>::infinity();
    float maxU = -minU;
    float minV = minU;
    float maxV = -minU;
    bool notANumber = false;
    for (const std::uint64_t index : indices_) {
        const UvPair uv = coordinate(index);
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
    TileCounts& counts = lines_.grid.at(tile);
    ++counts.faces;
    const bool spans = minU < tileU || maxU > tileU + 1.0 || minV < tileV || maxV > tileV + 1.0;
    if (shared_.options.onFace) tellFace(tile, spans);
    if (!spans) return tile;
    ++counts.spanningFaces;
    ++report_.spanningFaces;
    std::vector<ListedFace>& listed = secondLook_ ? found_.secondListed : found_.listed;
    if (listed.size() < shared_.options.listLimit) listed.push_back(listing(ListedFace::Kind::Spanning, indices_.size()));
    return tile;
}

void ElementJudge::tellFace(Tile tile, bool spans) {
    faceCoordinates_.clear();
    for (const std::uint64_t index : indices_) faceCoordinates_.push_back(coordinate(index));
    shared_.options.onFace(tile, spans, faceCoordinates_);
}

void ElementJudge::countBad(ElementProblem problem) {
    ++report_.badFaces;
    noteBad(problem);
    std::vector<ListedFace>& listed = secondLook_ ? found_.secondListed : found_.listed;
    if (listed.size() >= shared_.options.listLimit) return;
    indices_.clear();  // a bad face shows no coordinates
    ListedFace face = listing(ListedFace::Kind::Bad, element_.corners());
    face.problem = problem;
    listed.push_back(std::move(face));
}

ListedFace ElementJudge::listing(ListedFace::Kind kind, std::size_t corners) const {
    ListedFace face;
    face.kind = kind;
    face.line = line_;
    face.corners = corners;
    std::vector<TileCell> cells;
    for (const std::uint64_t index : indices_) {
        const UvPair uv = coordinate(index);
        if (face.coordinates.size() < listedCorners) face.coordinates.push_back(uv);
        if (const auto tile = tileOf(uv)) cells.push_back(cellOf(*tile));
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (const TileCell cell : cells) face.tiles.push_back(tileOfCell(cell));
    return face;
}

// ---- the parts, read and joined ------------------------------------------------------------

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
    for (std::size_t k = 1; k < parts.size(); ++k) {
        const PartLines& before = parts[k - 1];
        PartStart& start = starts[k];
        start = starts[k - 1];
        start.coordinate += before.coordinates.size();
        start.vertex += before.vertices;
        start.normal += before.normals;
        start.element += before.elements;
        if (before.lastObject != noGroup) start.object = start.group + before.lastObject;
        if (before.groupChanged) start.scopeGroup = before.lastGroup == noGroup ? noGroup : start.group + before.lastGroup;
        start.group += before.groups;
    }
    return starts;
}

// Room in the owners for every line of its kind, and a cell for every element (those already
// placed kept).
void prepareOwners(FaceScan& scan, const PartStart& end, std::uint64_t coordinates, Mode mode) {
    if (mode == Mode::Coordinates) return;
    scan.coordinates.grow(coordinates);
    if (mode != Mode::Meshes) return;
    MeshElements& elements = scan.elements;
    elements.vertices.grow(end.vertex);
    elements.normals.grow(end.normal);
    elements.groups.grow(end.group);
    elements.elementCells.resize(static_cast<std::size_t>(end.element), homeCell);
}

// The earlier by line of two elements found bad, either of which may be missing.
std::optional<ListedFace> earlier(std::optional<ListedFace> a, std::optional<ListedFace> b) {
    if (!a) return b;
    if (!b) return a;
    return b->line < a->line ? b : a;
}

// The counts of every part in the first's, and its listed faces (of both looks, by line) and first
// bad element with the line numbers of the whole text.
void joinParts(FaceScan& scan, std::vector<PartLines>& lines, std::vector<PartElements>& found,
               const FaceReportOptions& options) {
    FaceReport& report = scan.report;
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
        std::vector<ListedFace>& listed = part.listed;
        listed.insert(listed.end(), std::make_move_iterator(part.secondListed.begin()), std::make_move_iterator(part.secondListed.end()));
        std::stable_sort(listed.begin(), listed.end(), [](const ListedFace& a, const ListedFace& b) { return a.line < b.line; });
        for (ListedFace& face : listed) {
            if (report.listed.size() >= options.listLimit) break;
            face.line += linesBefore;
            report.listed.push_back(std::move(face));
        }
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

// Where the text ends among the lines of each kind, from where each part starts.
PartStart endOf(const std::vector<PartStart>& starts, const std::vector<PartLines>& lines) {
    PartStart end = starts.back();
    end.coordinate += lines.back().coordinates.size();
    end.vertex += lines.back().vertices;
    end.normal += lines.back().normals;
    end.element += lines.back().elements;
    end.group += lines.back().groups;
    return end;
}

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
    const PartStart end = endOf(starts, lines);
    prepareOwners(scan, end, coordinates.size(), mode);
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
    const PartStart end = endOf(starts, lines);
    prepareOwners(scan, end, coordinates.size(), mode);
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

}  // namespace quorvane
