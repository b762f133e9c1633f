#include "cut_plan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "face_box.h"
#include "obj/element_line.h"
#include "obj/obj_reader.h"
#include "obj/uv_numbers.h"
#include "quorvane/tiles.h"

namespace quorvane {

namespace {

struct LineCounts {
    std::uint64_t vertices = 0;
    std::uint64_t coordinates = 0;  // "vt" lines with a number
    std::uint64_t normals = 0;
    std::uint64_t elements = 0;
    std::vector<std::uint64_t> wordless;  // the first reading's: "vt" lines without a number, from 0
    // The first reading's: an element refers to a line further down (or past the last).
    bool refersFurther = false;
    // The later readings': the first element that refers past the last line of a kind (0: none).
    std::uint64_t pastLastLine = 0;
    ElementProblem pastLast;
};

// An element of the source with every index resolved: a face or an "l" line.
struct ReadElement {
    std::uint64_t number = 0;
    bool isFace = true;
    bool textured = false;
    bool complete = true;  // every vertex and normal index names a line
    std::vector<CutCorner> corners;
};

// For the rewriting reading: which elements are read whole. The others are looked at only for
// their vertex indices, and passed over when fewer than two of those are marked.
struct ElementFilter {
    const std::vector<bool>* markedVertices = nullptr;       // none: every element is read whole
    const std::vector<std::uint64_t>* readWhole = nullptr;   // elements read whatever their vertices, ascending
};

// Reads a source's lines, counting those of each kind, and hands each face and "l" line whose
// corners read and resolve to existing lines to visit. The first reading (final: nothing) keeps
// the texture coordinates, and hands over only elements that refer to lines above them (most
// sources refer no further down), noting whether any does; the later ones, with the final counts
// known, hand over every element.
template <class Visit>
class ElementWalk {
public:
    ElementWalk(const LineCounts* final, std::vector<UvPair>* coordinates, Visit visit, ElementFilter filter)
        : final_(final), keptCoordinates_(coordinates), visit_(std::move(visit)), filter_(filter) {}

    void text(std::string_view) {}

    void line(const ObjLine& line) {
        switch (line.kind) {
        case LineKind::Vertex: soFar_.vertices += line.first ? 1 : 0; return;
        case LineKind::Normal: soFar_.normals += line.first ? 1 : 0; return;
        case LineKind::TexCoord: takeCoordinate(line); return;
        case LineKind::Face:
        case LineKind::Polyline:
        case LineKind::Point: takeElement(line); return;
        case LineKind::Object:
        case LineKind::Group:
        case LineKind::Material:
        case LineKind::Other: return;
        }
    }

    const LineCounts& counts() const { return soFar_; }

private:
    // The first reading reads each coordinate's numbers, and notes the "vt" lines without one;
    // the later ones count the others without reading them again.
    void takeCoordinate(const ObjLine& line) {
        if (!line.first) return;
        const std::uint64_t ordinal = texCoordLines_++;
        if (final_ != nullptr) {
            if (nextWordless_ < final_->wordless.size() && final_->wordless[nextWordless_] == ordinal) {
                ++nextWordless_;
            } else {
                ++soFar_.coordinates;
            }
            return;
        }
        UvPair uv;
        if (readUvNumbers(line.text.data() + 2, line.text.data() + line.text.size(), uv) == 0) {
            soFar_.wordless.push_back(ordinal);
            return;
        }
        ++soFar_.coordinates;
        keptCoordinates_->push_back(uv);
    }

    void takeElement(const ObjLine& line) {
        if (line.first) {
            element_.number = soFar_.elements++;
            element_.isFace = line.kind == LineKind::Face;
            isPoint_ = line.kind == LineKind::Point;
            elementLine_ = line.number;
            reading_.start(element_.isFace, true);
            passedOver_ = line.last && passesOver(line.text.substr(1));
        }
        if (passedOver_) return;
        reading_.take(line);
        if (!line.last) return;
        if (notePastLast()) return;
        if (!isPoint_ && resolve()) visit_(element_);
    }

    // Whether the filter passes over an element whose corners are these: fewer than two of its
    // vertex indices are marked (an element the cut may rewrite has both ends of a divided edge).
    // Any form other than the plain one is read whole.
    bool passesOver(std::string_view corners) {
        if (filter_.markedVertices == nullptr) return false;
        const std::vector<std::uint64_t>& readWhole = *filter_.readWhole;
        while (nextReadWhole_ < readWhole.size() && readWhole[nextReadWhole_] < element_.number) ++nextReadWhole_;
        if (nextReadWhole_ < readWhole.size() && readWhole[nextReadWhole_] == element_.number) return false;
        int marked = 0;
        const char* p = corners.data();
        const char* end = p + corners.size();
        while (p < end) {
            if (*p == ' ' || *p == '\t') {
                ++p;
                continue;
            }
            const bool negative = *p == '-';
            const char* digits = negative ? p + 1 : p;
            std::uint64_t raw = 0;
            const auto read = std::from_chars(digits, end, raw);
            if (read.ec != std::errc{} || raw == 0) return false;
            const std::uint64_t count = negative ? soFar_.vertices : final_->vertices;
            if (raw > count) return false;
            const std::uint64_t vertex = negative ? count - raw : raw - 1;
            marked += (*filter_.markedVertices)[static_cast<std::size_t>(vertex)] ? 1 : 0;
            if (marked >= 2) return false;
            p = read.ptr;
            while (p < end && *p != ' ' && *p != '\t') ++p;  // the rest of the corner
        }
        return true;
    }

    // The lines an index may name: all of the text's once they are known, else those so far.
    const LineCounts& known() const { return final_ != nullptr ? *final_ : soFar_; }

    // Whether the element refers past the lines known (and is not handed over). A positive index
    // past the last line of its kind would name a line the cut adds: the first is noted.
    bool notePastLast() {
        if (reading_.unreadable() || reading_.tooMany()) return false;
        using Of = ElementProblem::Of;
        const LineCounts& known = this->known();
        const auto past = [&](const std::vector<std::int64_t>& indices, std::uint64_t count, Of of) {
            for (const std::int64_t index : indices) {
                if (index <= 0 || static_cast<std::uint64_t>(index) <= count) continue;
                if (final_ == nullptr) {
                    soFar_.refersFurther = true;
                } else if (soFar_.pastLastLine == 0) {
                    soFar_.pastLastLine = elementLine_;
                    soFar_.pastLast = {ElementProblem::Kind::IndexPastLast, of, index, count};
                }
                return true;
            }
            return false;
        };
        return past(reading_.textureIndices(), known.coordinates, Of::TextureCoordinate) ||
               past(reading_.vertexIndices(), known.vertices, Of::Vertex) ||
               past(reading_.normalIndices(), known.normals, Of::Normal);
    }

    // Whether the element is handed over: its corners read, all with a texture index or none,
    // and its texture indices name coordinates. complete: its vertex and normal indices name
    // lines too (else they are noLine, and the element can only be judged, not rewritten).
    bool resolve() {
        const ElementLine& read = reading_;
        if (read.unreadable() || read.tooMany() || read.corners() == 0) return false;
        const std::size_t textured = read.corners() - read.untexturedCorners();
        if (textured != 0 && textured != read.corners()) return false;
        element_.textured = textured != 0;
        element_.complete = true;
        element_.corners.assign(read.corners(), CutCorner{});
        for (std::size_t k = 0; k < read.corners(); ++k) {
            CutCorner& corner = element_.corners[k];
            if (element_.textured) {
                const auto coordinate = lineOf(read.textureIndices()[k], soFar_.coordinates, known().coordinates);
                if (!coordinate) return false;
                corner.coordinate = *coordinate;
            }
            const auto vertex = lineOf(read.vertexIndices()[k], soFar_.vertices, known().vertices);
            const bool hasNormal = read.normalIndices()[k] != noIndex;
            const auto normal = hasNormal ? lineOf(read.normalIndices()[k], soFar_.normals, known().normals) : std::nullopt;
            element_.complete = element_.complete && vertex && (normal || !hasNormal);
            corner.vertex = vertex.value_or(noLine);
            corner.normal = normal.value_or(noLine);
        }
        return true;
    }

    // An index as written (from 1, or counting back from the lines so far) as a line from 0.
    static std::optional<std::uint64_t> lineOf(std::int64_t raw, std::uint64_t soFar, std::uint64_t count) {
        if (raw > 0 && static_cast<std::uint64_t>(raw) <= count) return static_cast<std::uint64_t>(raw) - 1;
        if (raw < 0 && raw != noIndex && static_cast<std::uint64_t>(-raw) <= soFar) return soFar - static_cast<std::uint64_t>(-raw);
        return std::nullopt;
    }

    const LineCounts* final_;
    std::vector<UvPair>* keptCoordinates_;
    Visit visit_;
    LineCounts soFar_;
    ElementLine reading_;
    ReadElement element_;
    bool isPoint_ = false;
    std::uint64_t elementLine_ = 0;
    ElementFilter filter_;
    std::size_t nextReadWhole_ = 0;
    bool passedOver_ = false;
    std::uint64_t texCoordLines_ = 0;
    std::size_t nextWordless_ = 0;
};

template <class Visit>
Result<LineCounts> walk(const Source& source, const Options& options, const LineCounts* final,
                        std::vector<UvPair>* coordinates, Visit visit, ElementFilter filter = {}) {
    ElementWalk<Visit> walker(final, coordinates, std::move(visit), filter);
    const LineKinds counted = kindBit(LineKind::Vertex) | kindBit(LineKind::TexCoord) | kindBit(LineKind::Normal) |
                              kindBit(LineKind::Face) | kindBit(LineKind::Polyline) | kindBit(LineKind::Point);
    ObjReader reader(walker, counted);
    Result<void> read = source.read(0, source.size(), options.stopRequested, {},
                                    [&](const char* begin, const char* end) { reader.feed(begin, end); });
    if (!read.ok()) return {LineCounts{}, std::move(read.errors)};
    reader.finish();
    const LineCounts& counts = walker.counts();
    if (final != nullptr && (counts.vertices != final->vertices || counts.coordinates != final->coordinates ||
                             counts.normals != final->normals || counts.elements != final->elements)) {
        return failure<LineCounts>(Error{Error::Step::ReadSource, source.path(), Errc::sourceChanged});
    }
    return counts;
}

using Edge = std::pair<std::uint64_t, std::uint64_t>;  // its two vertices, the smaller first

struct EdgeHash {
    std::size_t operator()(const Edge& edge) const {
        return std::hash<std::uint64_t>{}(edge.first * 0x9E3779B97F4A7C15ull ^ edge.second);
    }
};

// Where an edge is divided: the points' places along it from its smaller vertex, ascending, and
// the added vertex of the first.
struct Division {
    std::vector<double> at;
    std::uint64_t firstVertex = 0;
};

using Divisions = std::unordered_map<Edge, Division, EdgeHash>;

double along(const UvPoint& point, int axis) { return axis == 0 ? point.u : point.v; }
double& along(UvPoint& point, int axis) { return axis == 0 ? point.u : point.v; }

// The tile lines k the way from a to b crosses strictly between its ends, on one axis, with the
// place of each along the way. Only lines of the grid (0 to 512) are cut along: beyond them
// nothing is in a tile.
template <class Take>
void forEachCrossing(const UvPoint& a, const UvPoint& b, int axis, Take take) {
    const double from = along(a, axis);
    const double to = along(b, axis);
    if (!(from != to)) return;  // equal, or not a number
    const double low = std::max(std::floor(std::min(from, to)) + 1.0, 0.0);
    const double high = std::min(std::max(from, to), static_cast<double>(tilesPerAxis) + 0.5);
    for (double k = low; k < high; ++k) {
        // Rounded to a double here, whatever the processor holds it in (x87 keeps more bits in
        // its registers): the place of a point is compared for equality with the same place
        // worked out again for another face and pass.
        const volatile double t = (k - from) / (to - from);
        take(k, static_cast<double>(t));
    }
}

UvPoint pointOf(const UvPair& uv) { return {static_cast<double>(uv.u), static_cast<double>(uv.v)}; }

UvPoint lerp(const UvPoint& a, const UvPoint& b, double t) {
    return {a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
}

double twiceArea(const std::vector<UvPoint>& outline) {
    double sum = 0.0;
    for (std::size_t k = 0; k < outline.size(); ++k) {
        const UvPoint& a = outline[k];
        const UvPoint& b = outline[(k + 1) % outline.size()];
        sum += a.u * b.v - b.u * a.v;
    }
    return sum;
}

// Whether a closed outline is convex, winds once and has an area. Corners in a straight line
// are allowed.
bool isConvex(const std::vector<UvPoint>& outline) {
    const std::size_t n = outline.size();
    if (n < 3 || !(twiceArea(outline) != 0.0)) return false;
    int turn = 0;
    std::array<int, 2> changes{};
    std::array<int, 2> lastSign{};
    for (std::size_t k = 0; k < n; ++k) {
        const UvPoint& a = outline[k];
        const UvPoint& b = outline[(k + 1) % n];
        const UvPoint& c = outline[(k + 2) % n];
        const double cross = (b.u - a.u) * (c.v - b.v) - (b.v - a.v) * (c.u - b.u);
        if (cross != 0.0) {
            const int sign = cross > 0.0 ? 1 : -1;
            if (turn != 0 && sign != turn) return false;
            turn = sign;
        }
        for (int axis = 0; axis < 2; ++axis) {
            const double step = along(b, axis) - along(a, axis);
            if (step == 0.0) continue;
            const int sign = step > 0.0 ? 1 : -1;
            const auto at = static_cast<std::size_t>(axis);
            if (lastSign[at] != 0 && sign != lastSign[at]) ++changes[at];
            lastSign[at] = sign;
        }
    }
    // Around a convex outline each coordinate turns back twice at most (counted without the
    // closing turn, once).
    return changes[0] <= 2 && changes[1] <= 2;
}

bool verticesDistinct(const std::vector<CutCorner>& corners, bool closed) {
    std::vector<std::uint64_t> vertices;
    for (const CutCorner& corner : corners) vertices.push_back(corner.vertex);
    if (!closed) {  // a line may come back to a vertex, but not stay on one
        return std::adjacent_find(vertices.begin(), vertices.end()) == vertices.end();
    }
    std::sort(vertices.begin(), vertices.end());
    return std::adjacent_find(vertices.begin(), vertices.end()) == vertices.end();
}

// A corner of an outline being cut, with its texture coordinate, and whether it lies on a tile
// line the element itself crosses there.
struct OutlinePoint {
    CutCorner corner;
    UvPoint uv;
    bool onOwnLine = false;
};

using Outline = std::vector<OutlinePoint>;

// Decides and makes the pieces, numbering the added lines.
class Cutter {
public:
    Cutter(CutPlan& plan, const std::vector<UvPair>& coordinates) : plan_(plan), coordinates_(coordinates) {}

    // The crossings' reading: whether the element is cut, and where its edges cross tile lines.
    void findCrossings(const ReadElement& element) {
        if (!element.textured || !isCut(element)) return;
        forEachEdge(element, [&](const CutCorner& low, const CutCorner& high) {
            for (int axis = 0; axis < 2; ++axis) {
                forEachCrossing(uvOf(low), uvOf(high), axis, [&](double, double t) {
                    divisions_[{low.vertex, high.vertex}].at.push_back(t);
                });
            }
        });
        cut_.push_back(element.number);
    }

    // After numberDivisions: the elements the rewriting reading may pass over.
    ElementFilter elementFilter() const { return {&onDividedEdge_, &cut_}; }

    // Whether there is anything to rewrite (a face may be cut between corners on a tile line
    // without dividing an edge).
    bool anythingToRewrite() const { return !divisions_.empty() || !cut_.empty(); }

    // Forgets what findCrossings found, for a reading of every element.
    void startOver() {
        divisions_.clear();
        cut_.clear();
        plan_.report = {};
    }

    // After the crossings: the edges' points sorted, and an added vertex for each.
    void numberDivisions() {
        onDividedEdge_.assign(static_cast<std::size_t>(plan_.vertices), false);
        std::vector<Edge> edges;
        for (auto& [edge, division] : divisions_) {
            std::sort(division.at.begin(), division.at.end());
            division.at.erase(std::unique(division.at.begin(), division.at.end()), division.at.end());
            edges.push_back(edge);
        }
        std::sort(edges.begin(), edges.end());  // numbered in an order that does not depend on the hash
        for (const Edge& edge : edges) {
            Division& division = divisions_[edge];
            division.firstVertex = plan_.vertices + plan_.addedVertices.size();
            onDividedEdge_[static_cast<std::size_t>(edge.first)] = true;
            onDividedEdge_[static_cast<std::size_t>(edge.second)] = true;
            for (const double t : division.at) plan_.addedVertices.push_back({edge.first, edge.second, t});
        }
        nextCut_ = 0;
    }

    // The rewriting reading: the element rewritten if it is cut or uses a divided edge.
    void rewrite(const ReadElement& element) {
        if (!element.complete) return;  // what names no line cannot be rewritten
        const bool cut = nextCut_ < cut_.size() && cut_[nextCut_] == element.number;
        if (cut) ++nextCut_;
        if (!cut && !usesDividedEdge(element)) return;
        Outline outline = withDivisions(element, cut);
        RewrittenElement rewritten{element.number, element.isFace, {}};
        if (!element.isFace) {
            rewritten.parts = cut ? runsOf(outline) : std::vector<std::vector<CutCorner>>{cornersOf(outline)};
            plan_.report.linesCut += cut && rewritten.parts.size() > 1 ? 1 : 0;
        } else if (cut) {
            interior_.clear();
            for (Outline& piece : piecesOf(std::move(outline))) rewritten.parts.push_back(cornersOf(piece));
            plan_.report.facesCut += 1;
            plan_.report.pieces += rewritten.parts.size();
        } else {
            rewritten.parts.push_back(cornersOf(outline));
            plan_.report.facesWidened += 1;
        }
        plan_.rewritten.push_back(std::move(rewritten));
    }

    void finish() {
        std::vector<std::uint64_t>& vertices = plan_.neededVertices;
        for (const Between& added : plan_.addedVertices) {
            for (const std::uint64_t end : {added.a, added.b}) {
                if (end < plan_.vertices) vertices.push_back(end);
            }
        }
        std::vector<std::uint64_t>& normals = plan_.neededNormals;
        for (const Between& added : plan_.addedNormals) {
            for (const std::uint64_t end : {added.a, added.b}) {
                if (end < plan_.normals) normals.push_back(end);
            }
        }
        for (std::vector<std::uint64_t>* needed : {&vertices, &normals}) {
            std::sort(needed->begin(), needed->end());
            needed->erase(std::unique(needed->begin(), needed->end()), needed->end());
        }
        plan_.report.verticesAdded = plan_.addedVertices.size();
        plan_.report.coordinatesAdded = plan_.addedCoordinates.size();
        plan_.report.normalsAdded = plan_.addedNormals.size();
    }

private:
    UvPoint uvOf(const CutCorner& corner) const { return pointOf(coordinates_[static_cast<std::size_t>(corner.coordinate)]); }

    static std::pair<const CutCorner*, const CutCorner*> ends(const CutCorner& a, const CutCorner& b) {
        return a.vertex < b.vertex ? std::pair{&a, &b} : std::pair{&b, &a};
    }

    // Whether a textured element that spans tiles is cut: when every index names a line, a face
    // whose outline is convex and whose vertices are distinct, or a line no segment of which
    // stays on one vertex. The others that span tiles are counted as left whole.
    bool isCut(const ReadElement& element) {
        FaceBox box;
        for (const CutCorner& corner : element.corners) box.add(coordinates_[static_cast<std::size_t>(corner.coordinate)]);
        const std::optional<Tile> tile = box.tile();
        if (!tile || !box.spans(*tile)) return false;
        if (element.complete && cuttable(element)) return true;
        ++plan_.report.facesLeftWhole;
        return false;
    }

    bool cuttable(const ReadElement& element) const {
        if (!element.isFace) return verticesDistinct(element.corners, false);
        std::vector<UvPoint> outline;
        for (const CutCorner& corner : element.corners) outline.push_back(uvOf(corner));
        return verticesDistinct(element.corners, true) && isConvex(outline);
    }

    // Calls visit with the ends of each of the element's edges that joins two vertices, the one
    // with the smaller line number first.
    template <class Visit>
    static void forEachEdge(const ReadElement& element, Visit visit) {
        const std::size_t n = element.corners.size();
        const std::size_t edges = element.isFace ? n : n - 1;
        for (std::size_t k = 0; k < edges; ++k) {
            const CutCorner& a = element.corners[k];
            const CutCorner& b = element.corners[(k + 1) % n];
            if (a.vertex == b.vertex) continue;
            const auto [low, high] = ends(a, b);
            visit(*low, *high);
        }
    }

    bool usesDividedEdge(const ReadElement& element) const {
        bool divided = false;
        forEachEdge(element, [&](const CutCorner& low, const CutCorner& high) {
            divided = divided || (onDividedEdge_[static_cast<std::size_t>(low.vertex)] &&
                                  onDividedEdge_[static_cast<std::size_t>(high.vertex)] &&
                                  divisions_.count({low.vertex, high.vertex}) > 0);
        });
        return divided;
    }

    // The element's corners with the points of its divided edges between them, in its own order.
    Outline withDivisions(const ReadElement& element, bool cut) {
        const std::size_t n = element.corners.size();
        const std::size_t edges = element.isFace ? n : n - 1;
        Outline outline;
        for (std::size_t k = 0; k < n; ++k) {
            const CutCorner& a = element.corners[k];
            outline.push_back({a, element.textured ? uvOf(a) : UvPoint{}, false});
            if (k >= edges) break;
            const CutCorner& b = element.corners[(k + 1) % n];
            if (a.vertex == b.vertex) continue;
            const auto [low, high] = ends(a, b);
            const auto found = divisions_.find({low->vertex, high->vertex});
            if (found == divisions_.end()) continue;
            const Division& division = found->second;
            const std::size_t count = division.at.size();
            for (std::size_t step = 0; step < count; ++step) {
                const std::size_t i = a.vertex < b.vertex ? step : count - 1 - step;
                outline.push_back(pointOn(element, *low, *high, division, i, cut));
            }
        }
        return outline;
    }

    // The i-th point of a divided edge low-high, for an element whose corners those are.
    OutlinePoint pointOn(const ReadElement& element, const CutCorner& low, const CutCorner& high,
                         const Division& division, std::size_t i, bool cut) {
        const double t = division.at[i];
        OutlinePoint point;
        point.corner.vertex = division.firstVertex + i;
        point.corner.normal = normalBetween(low.normal, high.normal, t);
        if (!element.textured) return point;
        const UvPoint from = uvOf(low);
        const UvPoint to = uvOf(high);
        point.uv = lerp(from, to, t);
        if (cut) {  // on a line of its own, a point is exactly on it
            for (int axis = 0; axis < 2; ++axis) {
                forEachCrossing(from, to, axis, [&](double k, double at) {
                    if (at == t) {
                        along(point.uv, axis) = k;
                        point.onOwnLine = true;
                    }
                });
            }
        }
        point.corner.coordinate = coordinateAt(point.uv);
        return point;
    }

    std::uint64_t normalBetween(std::uint64_t a, std::uint64_t b, double t) {
        if (a == noLine || b == noLine) return noLine;
        if (a == b) return a;
        const auto [found, added] = normalIds_.try_emplace(std::tuple{a, b, t}, plan_.normals + plan_.addedNormals.size());
        if (added) plan_.addedNormals.push_back({a, b, t});
        return found->second;
    }

    std::uint64_t coordinateAt(const UvPoint& uv) {
        const auto [found, added] = coordinateIds_.try_emplace(std::pair{uv.u, uv.v}, plan_.coordinates + plan_.addedCoordinates.size());
        if (added) plan_.addedCoordinates.push_back(uv);
        return found->second;
    }

    // A convex outline divided along every tile line it crosses.
    std::vector<Outline> piecesOf(Outline outline) {
        std::vector<Outline> pieces{std::move(outline)};
        for (int axis = 0; axis < 2; ++axis) {
            std::vector<Outline> divided;
            for (Outline& piece : pieces) peel(std::move(piece), axis, divided);
            pieces = std::move(divided);
        }
        return pieces;
    }

    // A convex outline divided along the lines across it on one axis: the part below each line
    // is done with, the part above goes on to the next line, so that each line divides one part.
    void peel(Outline rest, int axis, std::vector<Outline>& into) {
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (const OutlinePoint& point : rest) {
            low = std::min(low, along(point.uv, axis));
            high = std::max(high, along(point.uv, axis));
        }
        const double last = std::min(high, static_cast<double>(tilesPerAxis) + 0.5);
        for (double k = std::max(std::floor(low) + 1.0, 0.0); k < last; ++k) {
            auto [below, above] = split(rest, axis, k);
            if (hasArea(below)) into.push_back(std::move(below));
            rest = std::move(above);
        }
        if (hasArea(rest)) into.push_back(std::move(rest));
    }

    // The parts of a convex outline on either side of the line at k.
    std::pair<Outline, Outline> split(const Outline& outline, int axis, double k) {
        Outline below;
        Outline above;
        const std::size_t n = outline.size();
        for (std::size_t i = 0; i < n; ++i) {
            const OutlinePoint& p = outline[i];
            const OutlinePoint& q = outline[(i + 1) % n];
            const double side = along(p.uv, axis) - k;
            const double next = along(q.uv, axis) - k;
            if (side <= 0.0) below.push_back(p);
            if (side >= 0.0) above.push_back(p);
            if ((side < 0.0 && next > 0.0) || (side > 0.0 && next < 0.0)) {
                const OutlinePoint inner = innerPoint(p, q, axis, k);
                below.push_back(inner);
                above.push_back(inner);
            }
        }
        return {std::move(below), std::move(above)};
    }

    // A point inside the face where a piece's side crosses the line at k: one for all the face's
    // pieces that meet there (where two tile lines cross inside it).
    OutlinePoint innerPoint(const OutlinePoint& p, const OutlinePoint& q, int axis, double k) {
        const double s = (k - along(p.uv, axis)) / (along(q.uv, axis) - along(p.uv, axis));
        UvPoint uv = lerp(p.uv, q.uv, s);
        along(uv, axis) = k;
        const auto found = interior_.find(std::pair{uv.u, uv.v});
        if (found != interior_.end()) return found->second;
        OutlinePoint point;
        point.uv = uv;
        point.onOwnLine = true;
        point.corner.vertex = plan_.vertices + plan_.addedVertices.size();
        plan_.addedVertices.push_back({p.corner.vertex, q.corner.vertex, s});
        point.corner.normal = normalBetween(p.corner.normal, q.corner.normal, s);
        point.corner.coordinate = coordinateAt(uv);
        interior_.emplace(std::pair{uv.u, uv.v}, point);
        return point;
    }

    static bool hasArea(const Outline& outline) {
        if (outline.size() < 3) return false;
        std::vector<UvPoint> uvs;
        for (const OutlinePoint& point : outline) uvs.push_back(point.uv);
        return twiceArea(uvs) != 0.0;
    }

    static std::vector<CutCorner> cornersOf(const Outline& outline) {
        std::vector<CutCorner> corners;
        for (const OutlinePoint& point : outline) corners.push_back(point.corner);
        return corners;
    }

    // A cut line's runs: it is broken at each point on a tile line, its crossings and its own
    // corners there, so that no run goes on over a line.
    static std::vector<std::vector<CutCorner>> runsOf(const Outline& outline) {
        std::vector<std::vector<CutCorner>> runs(1);
        for (std::size_t k = 0; k < outline.size(); ++k) {
            runs.back().push_back(outline[k].corner);
            const bool breaks = outline[k].onOwnLine || onTileLine(outline[k].uv);
            if (breaks && k > 0 && k + 1 < outline.size()) runs.push_back({outline[k].corner});
        }
        return runs;
    }

    static bool onTileLine(const UvPoint& uv) {
        const auto onLine = [](double value) { return value == std::floor(value) && value >= 0.0 && value <= tilesPerAxis; };
        return onLine(uv.u) || onLine(uv.v);
    }

    CutPlan& plan_;
    const std::vector<UvPair>& coordinates_;
    Divisions divisions_;
    std::vector<std::uint64_t> cut_;  // the elements cut, ascending
    // Whether a vertex ends a divided edge: most edges are passed over without a hash lookup.
    std::vector<bool> onDividedEdge_;
    std::size_t nextCut_ = 0;
    std::map<std::pair<double, double>, std::uint64_t> coordinateIds_;
    std::map<std::tuple<std::uint64_t, std::uint64_t, double>, std::uint64_t> normalIds_;
    std::map<std::pair<double, double>, OutlinePoint> interior_;  // of the face being cut
};

}  // namespace

Result<CutPlan> planCut(const Source& source, const Options& options) {
    std::vector<UvPair> coordinates;
    CutPlan plan;
    Cutter cutter(plan, coordinates);
    const auto findCrossings = [&](const ReadElement& element) { cutter.findCrossings(element); };
    Result<LineCounts> counted = walk(source, options, nullptr, &coordinates, findCrossings);
    if (!counted.ok()) return {CutPlan{}, std::move(counted.errors)};
    const LineCounts counts = counted.value;
    plan.vertices = counts.vertices;
    plan.coordinates = counts.coordinates;
    plan.normals = counts.normals;
    plan.elements = counts.elements;
    if (counts.refersFurther) {  // the crossings again, with every element
        cutter.startOver();
        Result<LineCounts> crossed = walk(source, options, &counts, nullptr, findCrossings);
        if (!crossed.ok()) return {CutPlan{}, std::move(crossed.errors)};
        if (crossed.value.pastLastLine != 0) {
            return failure<CutPlan>(Error{Error::Step::ReadSource, source.path(), Errc::indexPastLast,
                                          crossed.value.pastLastLine, crossed.value.pastLast});
        }
    }
    cutter.numberDivisions();
    if (cutter.anythingToRewrite()) {
        const auto rewrite = [&](const ReadElement& element) { cutter.rewrite(element); };
        Result<LineCounts> rewritten = walk(source, options, &counts, nullptr, rewrite, cutter.elementFilter());
        if (!rewritten.ok()) return {CutPlan{}, std::move(rewritten.errors)};
    }
    cutter.finish();
    return plan;
}

}  // namespace quorvane
