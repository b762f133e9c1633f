// One slice of the face scan's text (see face_scan.cpp): its lines counted, and its elements
// judged, by two consumers of the OBJ reader, with what they find and what they share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "face_findings.h"
#include "obj/element_line.h"
#include "obj/obj_reader.h"
#include "obj/resolved_element.h"
#include "platform/large_blocks.h"
#include "quorvane/face_report.h"
#include "tiles/face_box.h"
#include "tiles/tile_grid.h"

namespace quorvane {

// Where elements that are no face of a tile are placed: the cell of noTile, past the grid.
inline const TileCell homeCell = cellOf(noTile);
inline constexpr std::uint64_t noGroup = ~std::uint64_t{0};

// A slice's texture coordinates, in blocks that never move: a growing array copied all of them at
// each doubling, which measured as the largest cost of the scan on a 1 GB mesh. The first few
// thousand go in a small array of their own, so that a small mesh does not pay for a large block.
class CoordinateStore {
public:
    CoordinateStore() = default;
    CoordinateStore(CoordinateStore&&) noexcept = default;  // the blocks stay where they are
    CoordinateStore& operator=(CoordinateStore&&) noexcept = default;

    void add(UvPair uv) {
        if (next_ == end_) startBlock();
        *next_++ = uv;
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
    // Where the next coordinates go: the small array first, then block after block.
    void startBlock() {
        if (size_ == 0) {
            first_.resize(firstCount);
            next_ = first_.data();
            end_ = next_ + firstCount;
            return;
        }
        blocks_.push_back(newBlock());
        next_ = blocks_.back().get();
        end_ = next_ + blockSize;
    }
    std::vector<UvPair> first_;
    std::vector<Block> blocks_;
    std::uint64_t size_ = 0;
    UvPair* next_ = nullptr;
    UvPair* end_ = nullptr;
};

// What the first reading of a slice finds.
struct SliceLines {
    CoordinateStore coordinates;
    // Among the slice's "vt" lines, counted from 0, those that hold no number: no coordinate.
    std::vector<std::uint64_t> wordless;
    std::uint64_t texCoordLines = 0;
    std::uint64_t vertices = 0;  // per-tile meshes only, as the four below
    std::uint64_t normals = 0;
    std::uint64_t elements = 0;
    std::uint64_t groups = 0;  // "o" and "g" lines
    // The "o" and "g" in scope at the slice's end, if the slice changed them: indices among its own.
    std::uint64_t lastObject = noGroup;
    bool groupChanged = false;
    std::uint64_t lastGroup = noGroup;  // noGroup after an "o"
    TileGrid grid;                      // its coordinates, then its faces, by tile
    FaceReport counts;                  // its coordinates, then its faces
};

// Where a slice starts among the lines of each kind, and the "o" and "g" in scope there.
struct SliceStart {
    std::uint64_t coordinate = 0;
    std::uint64_t vertex = 0;
    std::uint64_t normal = 0;
    std::uint64_t element = 0;
    std::uint64_t group = 0;
    std::uint64_t object = noGroup;
    std::uint64_t scopeGroup = noGroup;
};

// Where the slice after one starts, from where it starts and its counts.
SliceStart startAfter(const SliceStart& start, const SliceLines& slice);

// Room in the scan's owners for the lines of each kind before end, and a cell for each element
// before it (those already placed kept): the coordinates' owners for a split by faces
// (keepOwners), every kind's for per-tile meshes (keepElements).
void growOwners(FaceScan& scan, const SliceStart& end, bool keepOwners, bool keepElements);

// Every coordinate of the text, in the stores of the slices that read them.
class Coordinates {
public:
    explicit Coordinates(std::vector<SliceLines>& slices) : slices_(slices) {
        std::uint64_t total = 0;
        for (const SliceLines& slice : slices) {
            starts_.push_back(total);
            total += slice.coordinates.size();
        }
        size_ = total;
    }
    std::uint64_t size() const { return size_; }
    std::size_t slices() const { return starts_.size(); }
    // A coordinate, looked for first in slice hint (a face's corners mostly lie in one slice), which
    // is then the slice it lies in.
    UvPair at(std::uint64_t index, std::size_t& hint) const {
        if (starts_.size() == 1) return slices_[0].coordinates[index];  // one slice, counted or counting
        const std::uint64_t end = hint + 1 < starts_.size() ? starts_[hint + 1] : size_;
        if (index < starts_[hint] || index >= end) {
            hint = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), index) - starts_.begin()) - 1;
        }
        return slices_[hint].coordinates[index - starts_[hint]];
    }

private:
    const std::vector<SliceLines>& slices_;
    std::vector<std::uint64_t> starts_;
    std::uint64_t size_ = 0;
};

// The first reading's consumer: a slice's coordinates and its counts of lines.
class LineCounter {
public:
    LineCounter(SliceLines& slice, bool countAll) : slice_(slice), countAll_(countAll) {}

    // Coordinates alone, which the reader skims to; per-tile meshes count every kind of line.
    LineKinds wanted() const { return countAll_ ? everyKind : kindBit(LineKind::TexCoord); }
    void text(std::string_view) {}
    void line(const ObjLine& line) {
        if (!line.first) return;
        switch (line.kind) {
        case LineKind::TexCoord: takeCoordinate(line.words()); return;
        case LineKind::Vertex: ++slice_.vertices; return;
        case LineKind::Normal: ++slice_.normals; return;
        case LineKind::Face:
        case LineKind::Polyline:
        case LineKind::Point: ++slice_.elements; return;
        case LineKind::Object:
            slice_.lastObject = slice_.groups++;
            slice_.groupChanged = true;
            slice_.lastGroup = noGroup;  // a group ends with its object
            return;
        case LineKind::Group:
            slice_.groupChanged = true;
            slice_.lastGroup = slice_.groups++;
            return;
        case LineKind::Material:
        case LineKind::Other: return;
        }
    }

private:
    void takeCoordinate(std::string_view words);
    void count(UvPair uv);

    SliceLines& slice_;
    bool countAll_;
    // The tile the last coordinate in the tiles lay in, and its counts.
    Tile lastTile_ = {-1, -1};
    TileCounts* lastCounts_ = nullptr;
};

using MoreOwners = std::vector<std::pair<std::uint64_t, TileCell>>;

// What the judging of a slice's elements finds beyond its counts. Line numbers are the slice's own,
// from 1, until the slices are joined.
struct SliceElements {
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
    std::uint64_t lines = 0;  // in the slice
    bool readOtherwise = false;  // not as the first reading counted: the text changed
};

// What the judging of slices shares: read-only but for the owners and the elements' cells, which
// slices change each at their own places (see LineOwners::add). With countsFinal, every line of
// the text is counted; without, the one slice is being read and counted as it is judged.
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
    bool alone = false;  // one thread judges every slice: the owners are added to without atomics
};

// The consumer that judges each element of a slice. With every line counted, it judges them all;
// in a reading that also counts the lines, one that refers further down is deferred to a second
// look at the slice, which judges only those.
class ElementJudge {
public:
    ElementJudge(const ScanShared& shared, const SliceStart& start, SliceLines& lines, SliceElements& found,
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
    // After the slice: whether it held the lines the first reading counted. Only a text that
    // changed between the readings holds others.
    bool readAsCounted() const {
        if (texCoordLines_ != lines_.texCoordLines) return false;
        if (!shared_.keepElements) return true;
        return vertices_ == lines_.vertices && normals_ == lines_.normals && elements_ == lines_.elements &&
               groups_ == lines_.groups;
    }

private:
    void readElement(const ObjLine& line);
    void endElement();
    void judgeFace();
    void placeElsewhere();
    void place(TileCell cell);
    void addOwner(LineOwners& owners, std::uint64_t index, TileCell cell, MoreOwners& more) const {
        if (shared_.alone) {
            owners.addAlone(index, cell, more);
        } else {
            owners.add(index, cell, more);
        }
    }
    void noteBad(ElementProblem problem);
    void defer();
    bool deferredHere();
    void growToLinesSoFar();
    std::uint64_t coordinatesSoFar() const;
    UvPair coordinate(std::uint64_t index) const { return shared_.coordinates.at(index, coordinateSlice_); }
    std::optional<ElementProblem> resolve();
    std::optional<Tile> judge();
    bool judgedPlainly();
    std::optional<Tile> judgeBox(const FaceBox& box);
    void tellFace(Tile tile, bool spans);
    void countBad(ElementProblem problem);
    ListedFace listing(ListedFace::Kind kind, std::size_t corners) const;

    const ScanShared& shared_;
    const SliceStart& start_;
    SliceLines& lines_;
    SliceElements& found_;
    FaceReport& report_;
    const bool secondLook_;
    std::size_t nextDeferred_ = 0;  // secondLook_: the next of found_.deferred to come
    bool refersFurther_ = false;    // resolve's finding: the element refers to a line not read yet

    ElementReading reading_;  // the element, its line, and its corners
    // Lines of each kind before the one being read, in the slice.
    std::uint64_t texCoordLines_ = 0;
    std::uint64_t vertices_ = 0;
    std::uint64_t normals_ = 0;
    std::uint64_t elements_ = 0;
    std::uint64_t groups_ = 0;
    std::uint64_t object_;  // in scope, in the whole text's numbering
    std::uint64_t group_;
    std::vector<UvPair> faceCoordinates_;  // onFace: the face being told
    mutable std::size_t coordinateSlice_ = 0;  // where the last coordinate looked up lay
};

}  // namespace quorvane
