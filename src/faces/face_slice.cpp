#include "face_slice.h"

#include <algorithm>
#include <cmath>

#include "tiles/face_box.h"
#include "obj/uv_numbers.h"

namespace quorvane {

namespace {

ElementProblem problemOf(ElementProblem::Kind kind) { return {kind, ElementProblem::Of::TextureCoordinate, 0, 0}; }

}  // namespace

SliceStart startAfter(const SliceStart& start, const SliceLines& slice) {
    SliceStart next = start;
    next.coordinate += slice.coordinates.size();
    next.vertex += slice.vertices;
    next.normal += slice.normals;
    next.element += slice.elements;
    if (slice.lastObject != noGroup) next.object = start.group + slice.lastObject;
    if (slice.groupChanged) next.scopeGroup = slice.lastGroup == noGroup ? noGroup : start.group + slice.lastGroup;
    next.group += slice.groups;
    return next;
}

void growOwners(FaceScan& scan, const SliceStart& end, bool keepOwners, bool keepElements) {
    if (keepOwners) scan.coordinates.grow(end.coordinate);
    if (!keepElements) return;
    MeshElements& elements = scan.elements;
    elements.vertices.grow(end.vertex);
    elements.normals.grow(end.normal);
    elements.groups.grow(end.group);
    growTable(elements.elementCells, end.element, homeCell);
}

// A "vt" line is a coordinate when a number follows; a long one's are read from its first piece.
void LineCounter::takeCoordinate(std::string_view words) {
    UvPair uv;
    if (readUvNumbers(words, uv) > 0) {
        count(uv);
    } else {
        slice_.wordless.push_back(slice_.texCoordLines);
    }
    ++slice_.texCoordLines;
}

void LineCounter::count(UvPair uv) {
    slice_.coordinates.add(uv);
    FaceReport& counts = slice_.counts;
    ++counts.coordinates;
    // As tileOf and a test for whole values would: floor(x) lies in 0..511 exactly when x does
    // (not a number in neither), and there floor is the truncation. This runs for every coordinate.
    if (!(uv.u >= 0.0f && uv.u < static_cast<float>(tilesPerAxis) && uv.v >= 0.0f && uv.v < static_cast<float>(tilesPerAxis))) {
        ++counts.coordinatesOutside;
        return;
    }
    const Tile tile{static_cast<std::int32_t>(uv.u), static_cast<std::int32_t>(uv.v)};
    if (tile.u != lastTile_.u || tile.v != lastTile_.v || lastCounts_ == nullptr) {
        lastCounts_ = &slice_.grid.at(tile);
        lastTile_ = tile;
    }
    ++lastCounts_->coordinates;
    if (uv.u == static_cast<float>(tile.u) || uv.v == static_cast<float>(tile.v)) {
        ++lastCounts_->onBorder;
        ++counts.coordinatesOnBorder;
    }
}

void ElementJudge::line(const ObjLine& line) {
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
    case LineKind::Material:
    case LineKind::Other: return;
    }
}

// An element line, whole, or in pieces when it is too long to be held.
void ElementJudge::readElement(const ObjLine& line) {
    if (reading_.take(line, shared_.keepElements)) endElement();
}

void ElementJudge::endElement() {
    const bool textured = !reading_.read().textureIndices().empty();
    if (secondLook_ && !deferredHere()) {
        // judged in the first look
    } else if (reading_.kind() == LineKind::Point || (!reading_.read().isFace() && !textured)) {
        placeElsewhere();  // no face
    } else {
        judgeFace();
    }
    ++elements_;
}

void ElementJudge::judgeFace() {
    if (!secondLook_) ++report_.faces;  // a deferred face was counted when first met
    if (const auto problem = reading_.cornerProblem()) return countBad(problemOf(*problem));
    if (reading_.read().untexturedCorners() > 0) {  // all of them: a face of some is bad
        if (!secondLook_) ++report_.untexturedFaces;
        return placeElsewhere();
    }
    if (judgedPlainly()) return;
    if (auto problem = resolve()) return countBad(*problem);
    if (refersFurther_) return defer();
    if (const auto tile = judge()) return place(cellOf(*tile));
    if (shared_.keepElements) place(homeCell);
}

// An element that is no face of a tile (untextured, a point, or a face outside the tiles) goes
// to noTile's file.
void ElementJudge::placeElsewhere() {
    if (!shared_.keepElements) return;
    if (const auto problem = reading_.cornerProblem()) return noteBad(problemOf(*problem));
    if (auto problem = resolve()) return noteBad(*problem);
    if (refersFurther_) return defer();
    place(homeCell);
}

// The element's texture coordinates, vertices, normals and groups are needed in the file of the
// tile at cell.
void ElementJudge::place(TileCell cell) {
    FaceScan& result = shared_.result;
    if (!shared_.countsFinal) growToLinesSoFar();
    if (shared_.keepOwners) {
        for (const ElementCorner& corner : reading_.resolved().corners) {
            if (corner.coordinate != noLine) addOwner(result.coordinates, corner.coordinate, cell, found_.moreCoordinates);
        }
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
    for (const ElementCorner& corner : reading_.resolved().corners) {
        addOwner(elements.vertices, corner.vertex, cell, found_.moreVertices);
        if (corner.normal != noLine) addOwner(elements.normals, corner.normal, cell, found_.moreNormals);
    }
    if (object_ != noGroup) addOwner(elements.groups, object_, cell, found_.moreGroups);
    if (group_ != noGroup) addOwner(elements.groups, group_, cell, found_.moreGroups);
}

void ElementJudge::noteBad(ElementProblem problem) {
    std::optional<ListedFace>& first = secondLook_ ? found_.secondBad : found_.badElement;
    if (!shared_.keepElements || first) return;
    ListedFace bad;
    bad.kind = ListedFace::Kind::Bad;
    bad.line = reading_.line();
    bad.problem = problem;
    bad.corners = reading_.read().corners();
    first = std::move(bad);
}

void ElementJudge::defer() { found_.deferred.push_back(reading_.line()); }

// In the second look: whether this line's element is one the first deferred.
bool ElementJudge::deferredHere() {
    const std::vector<std::uint64_t>& deferred = found_.deferred;
    if (nextDeferred_ >= deferred.size() || deferred[nextDeferred_] != reading_.line()) return false;
    ++nextDeferred_;
    return true;
}

// In a reading that counts the lines as it judges (one slice, one thread): room in the owners for
// the lines counted so far, and a cell for this element.
void ElementJudge::growToLinesSoFar() {
    growOwners(shared_.result, startAfter(start_, lines_), shared_.keepOwners, shared_.keepElements);
}

// The coordinates before the line being read: its slice's "vt" lines before it that hold a number,
// and every coordinate of the slices before. Asked only of an index counting back.
std::uint64_t ElementJudge::coordinatesSoFar() const {
    const std::vector<std::uint64_t>& wordless = lines_.wordless;
    const auto before = std::lower_bound(wordless.begin(), wordless.end(), texCoordLines_) - wordless.begin();
    return start_.coordinate + texCoordLines_ - static_cast<std::uint64_t>(before);
}

// Resolves the element's texture indices (and for per-tile meshes its vertex and normal indices
// too); returns what is wrong, if anything. An index past the last line read so far, in a reading
// that counts the lines as it judges, is no fault yet: the element refers further, and is judged
// again once every line is counted.
std::optional<ElementProblem> ElementJudge::resolve() {
    const std::vector<std::int64_t>& textures = reading_.read().textureIndices();
    const bool countsBack = std::any_of(textures.begin(), textures.end(), [](std::int64_t index) { return index < 0; });
    const bool final = shared_.countsFinal;
    const KindCounts soFar{start_.vertex + vertices_, countsBack ? coordinatesSoFar() : 0, start_.normal + normals_};
    const KindCounts known = final ? KindCounts{shared_.vertexCount, shared_.coordinates.size(), shared_.normalCount}
                                   : KindCounts{lines_.vertices, lines_.coordinates.size(), lines_.normals};
    reading_.resolve(soFar, known, shared_.keepElements ? IndexKinds::All : IndexKinds::Coordinates);
    refersFurther_ = !final && reading_.resolved().problem && reading_.resolved().problem->kind == ElementProblem::Kind::IndexPastLast;
    return refersFurther_ ? std::nullopt : reading_.resolved().problem;
}

// The common case of a face report alone (no owners, no elements, no face told): a face whose
// texture indices all count from 1 and name coordinates read (see namesKnownLinesFromOne) is judged
// from its indices, its box made as they are looked up; one that spans tiles and is listed is
// resolved as any other, for its listing. Returns false, having done nothing, for any other face.
bool ElementJudge::judgedPlainly() {
    if (shared_.keepOwners || shared_.keepElements || shared_.options.onFace) return false;
    const std::vector<std::int64_t>& textures = reading_.read().textureIndices();
    const std::uint64_t known = shared_.countsFinal ? shared_.coordinates.size() : lines_.coordinates.size();
    if (!namesKnownLinesFromOne(textures, known)) return false;
    FaceBox box;
    for (const std::int64_t index : textures) box.add(coordinate(static_cast<std::uint64_t>(index) - 1));
    const std::vector<ListedFace>& listed = secondLook_ ? found_.secondListed : found_.listed;
    if (listed.size() < shared_.options.listLimit) {
        const std::optional<Tile> tile = box.tile();
        if (tile && box.spans(*tile)) {
            resolve();  // finds no problem: the corners, for the listing
            judgeBox(box);
            return true;
        }
    }
    judgeBox(box);
    return true;
}

// The face's tile, or nothing when it lies outside the tiles; counts it.
std::optional<Tile> ElementJudge::judge() {
    FaceBox box;
    for (const ElementCorner& corner : reading_.resolved().corners) box.add(coordinate(corner.coordinate));
    return judgeBox(box);
}

std::optional<Tile> ElementJudge::judgeBox(const FaceBox& box) {
    const std::optional<Tile> found = box.tile();
    if (!found) {
        ++report_.facesOutside;
        return std::nullopt;
    }
    const Tile tile = *found;
    TileCounts& counts = lines_.grid.at(tile);
    ++counts.faces;
    const bool spans = box.spans(tile);
    if (shared_.options.onFace) tellFace(tile, spans);
    if (!spans) return tile;
    ++counts.spanningFaces;
    ++report_.spanningFaces;
    std::vector<ListedFace>& listed = secondLook_ ? found_.secondListed : found_.listed;
    if (listed.size() < shared_.options.listLimit) listed.push_back(listing(ListedFace::Kind::Spanning, reading_.resolved().corners.size()));
    return tile;
}

void ElementJudge::tellFace(Tile tile, bool spans) {
    faceCoordinates_.clear();
    for (const ElementCorner& corner : reading_.resolved().corners) faceCoordinates_.push_back(coordinate(corner.coordinate));
    shared_.options.onFace(tile, spans, faceCoordinates_);
}

void ElementJudge::countBad(ElementProblem problem) {
    ++report_.badFaces;
    noteBad(problem);
    std::vector<ListedFace>& listed = secondLook_ ? found_.secondListed : found_.listed;
    if (listed.size() >= shared_.options.listLimit) return;
    reading_.resolved().corners.clear();  // a bad face shows no coordinates
    ListedFace face = listing(ListedFace::Kind::Bad, reading_.read().corners());
    face.problem = problem;
    listed.push_back(std::move(face));
}

ListedFace ElementJudge::listing(ListedFace::Kind kind, std::size_t corners) const {
    ListedFace face;
    face.kind = kind;
    face.line = reading_.line();
    face.corners = corners;
    std::vector<TileCell> cells;
    for (const ElementCorner& corner : reading_.resolved().corners) {
        const UvPair uv = coordinate(corner.coordinate);
        if (face.coordinates.size() < listedCorners) face.coordinates.push_back(uv);
        if (const auto tile = tileOf(uv)) cells.push_back(cellOf(*tile));
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (const TileCell cell : cells) face.tiles.push_back(tileOfCell(cell));
    return face;
}

}  // namespace quorvane
