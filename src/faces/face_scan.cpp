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

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One "f" or "l" line's corners: a whole line in one go (readWhole), or a byte at a time (feed)
// where a block's end cuts the line. A corner is "v", "v/vt", "v/vt/vn" or "v//vn" with
// optionally signed whole numbers; anything else makes the line unreadable.
class ElementLine {
public:
    void start(bool isFace) {
        isFace_ = isFace;
        corners_ = 0;
        untexturedCorners_ = 0;
        unreadable_ = false;
        tooMany_ = false;
        comment_ = false;
        textureIndices_.clear();
        startToken();
        inToken_ = false;
    }

    void feed(char c) {
        if (comment_) return;
        if (isBlank(c)) {
            endToken();
            return;
        }
        if (!inToken_ && c == '#') {
            comment_ = true;
            return;
        }
        inToken_ = true;
        if (c >= '0' && c <= '9') {
            if (value_ > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
                unreadable_ = true;  // and the value stops growing
            } else {
                value_ = value_ * 10 + (c - '0');
            }
            digits_ = true;
        } else if (c == '/') {
            endField();
            if (++field_ > 2) unreadable_ = true;
        } else if ((c == '-' || c == '+') && !digits_ && !signed_) {
            signed_ = true;
            negative_ = c == '-';
        } else {
            unreadable_ = true;
        }
    }

    void end() { endToken(); }

    // A whole line's rest after its keyword, its line end excluded: the same as feeding each byte,
    // but a corner of the usual form is read in one go; any other goes byte by byte.
    void readWhole(const char* p, const char* end) {
        while (p < end) {
            if (isBlank(*p)) {
                ++p;
                continue;
            }
            if (*p == '#') return;  // a comment to the line's end
            if (const char* next = readPlainCorner(p, end)) {
                p = next;
                continue;
            }
            const char* tokenEnd = p;
            while (tokenEnd < end && !isBlank(*tokenEnd)) ++tokenEnd;
            for (const char* c = p; c < tokenEnd; ++c) feed(*c);
            endToken();
            p = tokenEnd;
        }
    }

    bool isFace() const { return isFace_; }
    std::size_t corners() const { return corners_; }
    std::size_t untexturedCorners() const { return untexturedCorners_; }
    bool unreadable() const { return unreadable_; }
    bool tooMany() const { return tooMany_; }
    const std::vector<std::int64_t>& textureIndices() const { return textureIndices_; }

private:
    // A corner of the form "v", "v/vt", "v/vt/vn" or "v//vn", with optionally signed numbers of
    // up to 18 digits, that starts at p and ends at a blank or at end: returns where it ends.
    // Returns nullptr, having changed nothing, for anything else.
    const char* readPlainCorner(const char* p, const char* end) {
        std::int64_t texture = 0;
        bool present[3] = {};
        for (int field = 0;; ++field) {
            const bool sign = p < end && (*p == '-' || *p == '+');
            const bool negative = sign && *p == '-';
            if (sign) ++p;
            const char* digits = p;
            while (p < end && *p >= '0' && *p <= '9') ++p;
            if (p - digits > 18 || (sign && p == digits)) return nullptr;  // longer numbers byte by byte
            present[field] = p > digits;
            if (field == 1) {  // only the texture index's value is wanted
                std::int64_t value = 0;
                for (const char* d = digits; d < p; ++d) value = value * 10 + (*d - '0');
                texture = negative ? -value : value;
            }
            if (p == end || isBlank(*p)) break;
            if (*p != '/' || field == 2) return nullptr;
            ++p;
        }
        if (!present[0]) return nullptr;
        ++corners_;
        if (present[1]) {
            if (textureIndices_.size() < maxFaceCorners) {
                textureIndices_.push_back(texture);
            } else {
                tooMany_ = true;
            }
        } else {
            ++untexturedCorners_;
        }
        return p;
    }

    void startToken() {
        field_ = 0;
        value_ = 0;
        digits_ = false;
        signed_ = false;
        negative_ = false;
        vertexRead_ = false;
        texture_.reset();
    }

    void endField() {
        if (field_ == 0) vertexRead_ = digits_;
        if (field_ == 1 && digits_) texture_ = negative_ ? -value_ : value_;
        if (signed_ && !digits_) unreadable_ = true;
        value_ = 0;
        digits_ = false;
        signed_ = false;
        negative_ = false;
    }

    void endToken() {
        if (!inToken_) return;
        endField();
        if (!vertexRead_) unreadable_ = true;
        ++corners_;
        if (texture_) {
            if (textureIndices_.size() < maxFaceCorners) {
                textureIndices_.push_back(*texture_);
            } else {
                tooMany_ = true;
            }
        } else {
            ++untexturedCorners_;
        }
        inToken_ = false;
        startToken();
    }

    bool isFace_ = true;
    std::size_t corners_ = 0;
    std::size_t untexturedCorners_ = 0;
    bool unreadable_ = false;
    bool tooMany_ = false;
    bool comment_ = false;
    std::vector<std::int64_t> textureIndices_;
    // The corner being read.
    bool inToken_ = false;
    int field_ = 0;
    std::int64_t value_ = 0;
    bool digits_ = false;
    bool signed_ = false;
    bool negative_ = false;
    bool vertexRead_ = false;
    std::optional<std::int64_t> texture_;
};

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
            if (c == 'f' || c == 'l') {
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

    const char* afterKeyword(const char* p, const char* end) {
        const char c = *p;
        if (!(isBlank(c) || c == '\n' || c == '\r')) {
            state_ = State::Skip;
            return p;
        }
        element_.start(keyword_ == 'f');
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

    void endElement();
    bool deferredHere();
    std::optional<std::string> resolve(std::vector<std::uint64_t>& indices, bool& refersForward) const;
    void judge(const std::vector<std::uint64_t>& indices);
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
    std::size_t nextDeferred_ = 0;
    bool secondLook_ = false;

    State state_ = State::LineStart;
    char keyword_ = 'f';
    ElementLine element_;
    std::vector<std::uint64_t> indices_;
    std::uint64_t line_ = 1;
    std::uint64_t coordinatesSoFar_ = 0;
    bool pendingCr_ = false;
    bool runHasCr_ = true;  // the run given to passOn holds a carriage return
    int bomBytes_ = 0;  // of a byte-order mark read at the text's start; 3 once past it
    std::vector<ListedFace> secondListed_;
    std::vector<UvPair> faceCoordinates_;  // onFace: the face being told
};

void FaceScanner::endElement() {
    element_.end();
    if (secondLook_ && !deferredHere()) return;
    if (!element_.isFace() && element_.textureIndices().empty()) return;  // a line without texture: no face
    if (!secondLook_) ++report_.faces;
    if (element_.unreadable()) return countBad("a corner that is not v, v/vt, v/vt/vn or v//vn", {});
    if (element_.corners() == 0) return countBad("no corners", {});
    if (element_.tooMany()) return countBad("more corners than can be held", {});
    if (element_.untexturedCorners() == element_.corners()) {
        ++report_.untexturedFaces;
        return;
    }
    if (element_.untexturedCorners() > 0) return countBad("corners with and without texture indices", {});
    bool refersForward = false;
    if (auto problem = resolve(indices_, refersForward)) return countBad(std::move(*problem), {});
    if (refersForward) {
        deferred_.push_back(line_);
        return;
    }
    judge(indices_);
}

// In the second look: whether this line's face is one the first pass deferred.
bool FaceScanner::deferredHere() {
    if (nextDeferred_ >= deferred_.size() || deferred_[nextDeferred_] != line_) return false;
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

void FaceScanner::judge(const std::vector<std::uint64_t>& indices) {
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
        return;
    }
    const Tile tile{static_cast<TileIndex>(tileU), static_cast<TileIndex>(tileV)};
    TileTally& tally = tallies_.at(tile);
    ++tally.faces;
    if (options_.keepOwners) {
        result_.owners.grow(coordinates_.size());
        for (const std::uint64_t index : indices) result_.owners.add(index, cellOf(tile));
    }
    const bool spans = minU < tileU || maxU > tileU + 1.0 || minV < tileV || maxV > tileV + 1.0;
    if (options_.onFace) tellFace(tile, spans, indices);
    if (!spans) return;
    ++tally.spanningFaces;
    ++report_.spanningFaces;
    list(listing(ListedFace::Kind::Spanning, indices, indices.size()));
}

void FaceScanner::tellFace(Tile tile, bool spans, const std::vector<std::uint64_t>& indices) {
    faceCoordinates_.clear();
    for (const std::uint64_t index : indices) faceCoordinates_.push_back(coordinates_[index]);
    options_.onFace(JudgedFace{tile, spans, faceCoordinates_});
}

void FaceScanner::countBad(std::string problem, const std::vector<std::uint64_t>& indices) {
    ++report_.badFaces;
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
    if (options_.keepOwners) {
        result_.owners.grow(coordinates_.size());
        result_.owners.finish();
        result_.splitTiles = tilesToWrite();
    }
}

namespace {

// One pass of the scanner over the whole source, as far as the scan read it.
std::optional<SplitFailure> readPass(SplitSource& source, FaceScanner& scanner, bool exactSize,
                                     const FaceScanOptions& options, const SplitObserver& observer,
                                     std::uint64_t& bytesRead) {
    ObjLineSplitter splitter(scanner);
    SourcePass pass = scanningPass(source, options.stopRequested, observer);
    pass.exactSize = exactSize;
    if (const auto error = streamSource(source.file(), splitter, pass, bytesRead)) return source.readFailure(error);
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
        if ((result.failure = source.rewind())) return result;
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
