#include "cut_plan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "obj/element_line.h"
#include "obj/obj_reader.h"
#include "obj/point_numbers.h"
#include "obj/resolved_element.h"
#include "obj/uv_numbers.h"
#include "platform/large_blocks.h"
#include "tiles/face_box.h"
#include "quorvane/tiles.h"

namespace quorvane {

namespace {

// The texture coordinates, held for the crossings: one array of millions, in huge pages (with
// 4 KiB pages its first touches were a third of the first reading's system time).
using Coordinates = LargeVector<UvPair>;

struct LineCounts {
    std::uint64_t vertices = 0;
    std::uint64_t coordinates = 0;  // "vt" lines with a number
    std::uint64_t normals = 0;
    std::uint64_t elements = 0;
    std::vector<std::uint64_t> wordless;  // the first reading's: "vt" lines without a number, from 0
    // The first reading's: an element refers to a line further down (or past the last).
    bool refersFurther = false;
    bool unreadable = false;  // an element's corners cannot all be read (or are too many to hold)
    // The later readings': the first element that refers past the last line of a kind (0: none).
    std::uint64_t pastLastLine = 0;
    ElementProblem pastLast;
};

// The counts of a reading at a line's start, for a later reading that starts there.
struct LinesAbove {
    std::uint64_t vertices = 0;
    std::uint64_t coordinates = 0;  // "vt" lines with a number
    std::uint64_t normals = 0;
    std::uint64_t elements = 0;
    std::uint64_t texCoordLines = 0;  // every "vt" line
    std::uint64_t wordless = 0;       // "vt" lines without a number
};

// A stretch of the source, from a line's start to a line's end, with the counts above it.
struct SourceRun {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    LinesAbove above;
};

// Where the lines of some kinds lie in the source, noted by the first reading: runs of bytes that
// hold all of them, so that a later reading that wants those kinds alone reads the runs and
// passes over the rest (the texture coordinates and normals of a mesh in sections, most of its
// bytes). Lines less than runGap bytes apart share a run; a source whose lines make more than
// maxRuns runs (kinds interleaved line by line) is read whole.
class SourceRuns {
public:
    static constexpr std::uint64_t runGap = std::uint64_t{256} << 10;
    static constexpr std::size_t maxRuns = 4096;

    // A line at begin..end; above() gives the counts above it, asked only where a run starts.
    template <class Above>
    void note(std::uint64_t begin, std::uint64_t end, Above above) {
        if (!runs_.empty() && begin - runs_.back().end <= runGap) {
            runs_.back().end = end;
            return;
        }
        if (runs_.size() == maxRuns) {
            tooMany_ = true;
            return;
        }
        runs_.push_back({begin, end, above()});
    }

    // The runs, or nothing where the source is to be read whole.
    const std::vector<SourceRun>* runs() const { return tooMany_ ? nullptr : &runs_; }

private:
    std::vector<SourceRun> runs_;
    bool tooMany_ = false;
};

// An element of the source with every index resolved: a face or an "l" line.
struct ReadElement {
    std::uint64_t number = 0;
    bool isFace = true;
    bool textured = false;
    bool complete = true;  // every vertex and normal index names a line
    bool refersBack = true;  // every index names a line above the element
    KindCounts linesAbove;
    std::vector<CutCorner> corners;
};

// For the later readings: which elements are read whole. The others are looked at only for
// their vertex indices, and passed over when fewer than two of those are marked. takeVertex, if
// set, is given each "v" line's number (from 0) and text (its first piece).
struct ElementFilter {
    const std::vector<bool>* markedVertices = nullptr;       // none: every element is read whole
    const std::vector<std::uint64_t>* readWhole = nullptr;   // elements read whatever their vertices, ascending
    std::function<void(std::uint64_t, std::string_view)> takeVertex;
};

// Reads a source's lines, counting those of each kind, and hands each face and "l" line whose
// corners read and resolve to existing lines to visit. The first reading (final: nothing) keeps
// the texture coordinates, and hands over only elements that refer to lines above them (most
// sources refer no further down), noting whether any does; the later ones, with the final counts
// known, hand over every element.
template <class Visit>
class ElementWalk {
public:
    ElementWalk(const LineCounts* final, Coordinates* coordinates, Visit visit, ElementFilter filter)
        : final_(final), keptCoordinates_(coordinates), visit_(std::move(visit)), filter_(filter) {}

    void text(std::string_view bytes) { consumed_ += bytes.size(); }

    // Whole "v", "vt" and "vn" lines in runs: as line() takes them, without the reader handing
    // over each.
    void counted(const CountedRun& run) {
        if (final_ == nullptr) noteRun(run.kind, consumed_, consumed_ + run.bytes.size(), [&] { return countsAbove(); });
        consumed_ += run.bytes.size();
        switch (run.kind) {
        case LineKind::Vertex: takeVertices(run); return;
        case LineKind::Normal: soFar_.normals += run.lines; return;
        case LineKind::TexCoord:
            for (std::uint64_t k = 0; k < run.lines; ++k) takeCoordinate(run.words(k));
            return;
        default: return;
        }
    }

    static constexpr LineKinds countedKinds =
        kindBit(LineKind::Vertex) | kindBit(LineKind::TexCoord) | kindBit(LineKind::Normal);

    void line(const ObjLine& line) {
        if (final_ == nullptr) noteRuns(line);
        switch (line.kind) {
        case LineKind::Vertex: takeVertex(line); return;
        case LineKind::Normal: soFar_.normals += line.first ? 1 : 0; return;
        case LineKind::TexCoord:
            if (line.first) takeCoordinate(line.words());
            return;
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

    // The first reading's runs: of the "v" lines, and of the "v" lines and elements.
    const SourceRuns& vertexRuns() const { return vertexRuns_; }
    const SourceRuns& elementRuns() const { return elementRuns_; }

    // A later reading goes on at a run's start, with the counts above it.
    void resume(const LinesAbove& above) {
        soFar_.vertices = above.vertices;
        soFar_.coordinates = above.coordinates;
        soFar_.normals = above.normals;
        soFar_.elements = above.elements;
        texCoordLines_ = above.texCoordLines;
        nextWordless_ = static_cast<std::size_t>(above.wordless);
    }

private:
    // The first reading: where each "v" line and element lies (every byte of the text comes to
    // text() or line(), in order, so the bytes handed over so far are a line's place).
    void noteRuns(const ObjLine& line) {
        if (line.first) {
            lineStart_ = consumed_;
            consumed_ += line.indent.size();
        }
        consumed_ += line.text.size() + lineEndText(line.end).size();
        if (!line.last) {
            if (line.first) pieceAbove_ = countsAbove();  // a line in pieces
            return;
        }
        noteRun(line.kind, lineStart_, consumed_, [&] { return line.first ? countsAbove() : pieceAbove_; });
    }

    // The counts above a line: as they are before it is counted.
    LinesAbove countsAbove() const {
        return LinesAbove{soFar_.vertices, soFar_.coordinates, soFar_.normals, soFar_.elements, texCoordLines_,
                          soFar_.wordless.size()};
    }

    // Lines of a kind at begin..end: "v" lines go in both runs, elements in the elements' runs.
    template <class Above>
    void noteRun(LineKind kind, std::uint64_t begin, std::uint64_t end, Above above) {
        const bool vertex = kind == LineKind::Vertex;
        if (!vertex && kind != LineKind::Face && kind != LineKind::Polyline && kind != LineKind::Point) return;
        if (vertex) vertexRuns_.note(begin, end, above);
        elementRuns_.note(begin, end, above);
    }

    void takeVertex(const ObjLine& line) {
        if (!line.first) return;
        if (filter_.takeVertex) filter_.takeVertex(soFar_.vertices, line.words());
        ++soFar_.vertices;
    }

    void takeVertices(const CountedRun& run) {
        if (filter_.takeVertex) {
            for (std::uint64_t k = 0; k < run.lines; ++k) filter_.takeVertex(soFar_.vertices + k, run.words(k));
        }
        soFar_.vertices += run.lines;
    }

    // The first reading reads each coordinate's numbers, and notes the "vt" lines without one;
    // the later ones count the others without reading them again. words: the line's (its first
    // piece's) after "vt".
    void takeCoordinate(std::string_view words) {
        const std::uint64_t ordinal = texCoordLines_++;
        if (final_ != nullptr) {
            if (nextWordless_ < final_->wordless.size() && final_->wordless[nextWordless_] == ordinal) {
                ++nextWordless_;
            } else {
                ++soFar_.coordinates;
            }
            return;
        }
        // Its first two numbers by the one rule of numbers, as readUvNumbers reads them, through
        // the reading of positions, which reads the usual numbers inline.
        std::array<float, 3> numbers;
        if (readPointNumbers(words, numbers, 2) == 0) {
            soFar_.wordless.push_back(ordinal);
            return;
        }
        ++soFar_.coordinates;
        keptCoordinates_->push_back(UvPair{numbers[0], numbers[1]});
    }

    void takeElement(const ObjLine& line) {
        if (final_ == nullptr && line.first && line.last && line.kind == LineKind::Face && staysInItsTile(line.words())) {
            ++soFar_.elements;
            return;
        }
        if (line.first) {
            element_.number = soFar_.elements++;
            element_.isFace = line.kind == LineKind::Face;
            isPoint_ = line.kind == LineKind::Point;
            passedOver_ = line.last && passesOver(line.words());
        }
        if (passedOver_) return;
        if (!reading_.take(line, true)) return;
        const ElementLine& read = reading_.read();
        soFar_.unreadable = soFar_.unreadable || read.unreadable() || read.tooMany();
        if (notePastLast()) return;
        if (!isPoint_ && resolve()) visit_(element_);
    }

    // The first reading, for a whole face line: true when it is of the usual form and cannot
    // matter, so that the rest of its reading may be left out. That is a face whose corners are
    // all "v/vt" or "v/vt/vn", with numbers from 1 of up to 18 digits that name lines above it,
    // and whose texture coordinates' box spans no tiles: read as any other face, it has no
    // problem, refers back, and is handed to the crossings, which pass over it. Anything else
    // (false) is read as any other face. Its corners are read here by hand: through the element
    // reading, which keeps every index of every corner, the cut took 4.6 % more instructions
    // (3.40 G against 3.56 G on a mesh of 100 MB).
    bool staysInItsTile(std::string_view corners) const {
        const char* p = corners.data();
        const char* const end = p + corners.size();
        const auto number = [&](std::uint64_t& value) {
            const char* digits = p;
            std::uint64_t read = 0;
            for (; p < end; ++p) {
                const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
                if (digit > 9) break;
                read = read * 10 + digit;
            }
            value = read;
            return p > digits && p - digits <= 18;
        };
        FaceBox box;
        bool anyCorner = false;
        while (true) {
            while (p < end && (*p == ' ' || *p == '\t')) ++p;
            if (p == end) break;
            std::uint64_t vertex = 0;
            std::uint64_t texture = 0;
            if (!number(vertex) || p == end || *p != '/') return false;
            ++p;
            if (!number(texture)) return false;
            if (p < end && *p == '/') {
                ++p;
                std::uint64_t normal = 0;
                if (!number(normal) || normal == 0 || normal > soFar_.normals) return false;
            }
            if (p < end && *p != ' ' && *p != '\t') return false;
            if (vertex == 0 || vertex > soFar_.vertices || texture == 0 || texture > soFar_.coordinates) return false;
            box.add((*keptCoordinates_)[static_cast<std::size_t>(texture - 1)]);
            anyCorner = true;
        }
        if (!anyCorner) return false;
        const std::optional<Tile> tile = box.tile();
        return !tile || !box.spans(*tile);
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
            // The usual index, up to 18 digits, read here; any other as from_chars reads it.
            std::int64_t raw = 0;
            const char* digits = p;
            std::uint64_t value = 0;
            while (p < end && p - digits < 18 && *p >= '0' && *p <= '9') value = value * 10 + static_cast<unsigned>(*p++ - '0');
            if (p > digits && (p == end || *p < '0' || *p > '9')) {
                raw = static_cast<std::int64_t>(value);
            } else {
                const auto read = std::from_chars(digits, end, raw);
                if (read.ec != std::errc{}) return false;
                p = read.ptr;
            }
            const ResolvedIndex vertex = resolveIndex(raw, soFar_.vertices, final_->vertices);
            if (vertex.fate != ResolvedIndex::Fate::Line) return false;
            marked += (*filter_.markedVertices)[static_cast<std::size_t>(vertex.line)] ? 1 : 0;
            if (marked >= 2) return false;
            // The rest of the corner: its other indices' digits and slashes, or anything else.
            while (p < end && (static_cast<unsigned>(static_cast<unsigned char>(*p)) - '/' <= 10u)) ++p;
            while (p < end && *p != ' ' && *p != '\t') ++p;
        }
        return true;
    }

    // The lines an index may name: all of the text's once they are known, else those so far.
    const LineCounts& known() const { return final_ != nullptr ? *final_ : soFar_; }

    // Whether the element refers past the lines known (and is not handed over). A positive index
    // past the last line of its kind would name a line the cut adds: the first is noted.
    bool notePastLast() {
        const ElementLine& read = reading_.read();
        if (read.unreadable() || read.tooMany()) return false;
        using Of = ElementProblem::Of;
        const LineCounts& known = this->known();
        const auto past = [&](const std::vector<std::int64_t>& indices, std::uint64_t count, Of of) {
            for (const std::int64_t index : indices) {
                if (resolveIndex(index, 0, count).fate != ResolvedIndex::Fate::PastLast) continue;
                if (final_ == nullptr) {
                    soFar_.refersFurther = true;
                } else if (soFar_.pastLastLine == 0) {
                    soFar_.pastLastLine = reading_.line();
                    soFar_.pastLast = {ElementProblem::Kind::IndexPastLast, of, index, count};
                }
                return true;
            }
            return false;
        };
        return past(read.textureIndices(), known.coordinates, Of::TextureCoordinate) ||
               past(read.vertexIndices(), known.vertices, Of::Vertex) ||
               past(read.normalIndices(), known.normals, Of::Normal);
    }

    // Whether the element is handed over: its corners read, all with a texture index or none,
    // and its texture indices name coordinates. complete: its vertex and normal indices name
    // lines too (else they are noLine, and the element can only be judged, not rewritten).
    bool resolve() {
        if (reading_.cornerProblem()) return false;
        const KindCounts above{soFar_.vertices, soFar_.coordinates, soFar_.normals};
        const LineCounts& known = this->known();
        ResolvedCorners& resolved = reading_.resolve(above, {known.vertices, known.coordinates, known.normals}, IndexKinds::All);
        const std::optional<ElementProblem>& problem = resolved.problem;
        if (problem && problem->of == ElementProblem::Of::TextureCoordinate) return false;
        element_.textured = reading_.read().untexturedCorners() == 0;
        element_.complete = !problem;
        element_.refersBack = !resolved.refersForward;
        element_.linesAbove = above;
        element_.corners.swap(resolved.corners);  // both are made anew for each element
        return true;
    }

    const LineCounts* final_;
    Coordinates* keptCoordinates_;
    Visit visit_;
    LineCounts soFar_;
    ElementReading reading_;
    ReadElement element_;
    bool isPoint_ = false;
    ElementFilter filter_;
    std::size_t nextReadWhole_ = 0;
    bool passedOver_ = false;
    std::uint64_t texCoordLines_ = 0;
    std::size_t nextWordless_ = 0;
    std::uint64_t consumed_ = 0;  // the first reading's bytes so far
    std::uint64_t lineStart_ = 0;
    LinesAbove pieceAbove_;  // of a line in pieces, at its first
    SourceRuns vertexRuns_;
    SourceRuns elementRuns_;
};

// Reads bytes begin..end of the source, from a line's start, through reader (made for that
// stretch: one that starts the text may find a byte-order mark).
template <class MakeReader>
Result<void> readStretch(const Source& source, const RunOptions& options, std::uint64_t begin, std::uint64_t end,
                         MakeReader makeReader) {
    auto reader = makeReader(begin == 0);
    Result<void> read = source.read(begin, end, options.stopRequested, {},
                                    [&](const char* from, const char* to) { reader.feed(from, to); });
    if (!read.ok()) return read;
    reader.finish();
    return {};
}

// The runs of the first reading, for the later ones.
struct NotedRuns {
    SourceRuns vertices;
    SourceRuns elements;
};

// Reads the source whole, or only the runs given (those of every "v" line and element: the
// counts of the other kinds are then the final ones, not counted again).
template <class Visit>
Result<LineCounts> walk(const Source& source, const RunOptions& options, const LineCounts* final,
                        Coordinates* coordinates, Visit visit, ElementFilter filter = {},
                        const std::vector<SourceRun>* runs = nullptr, NotedRuns* noted = nullptr) {
    ElementWalk<Visit> walker(final, coordinates, std::move(visit), filter);
    const LineKinds counted = kindBit(LineKind::Vertex) | kindBit(LineKind::TexCoord) | kindBit(LineKind::Normal) |
                              kindBit(LineKind::Face) | kindBit(LineKind::Polyline) | kindBit(LineKind::Point);
    const auto makeReader = [&](bool atTextStart) {
        return ObjReader(walker, counted, CountedRuns{ElementWalk<Visit>::countedKinds}, atTextStart);
    };
    if (runs == nullptr) {
        if (Result<void> read = readStretch(source, options, 0, source.size(), makeReader); !read.ok()) {
            return {LineCounts{}, std::move(read.errors)};
        }
    } else {
        for (const SourceRun& run : *runs) {
            walker.resume(run.above);
            if (Result<void> read = readStretch(source, options, run.begin, run.end, makeReader); !read.ok()) {
                return {LineCounts{}, std::move(read.errors)};
            }
        }
    }
    LineCounts counts = walker.counts();
    if (runs != nullptr && final != nullptr) {  // the lines passed over
        counts.coordinates = final->coordinates;
        counts.normals = final->normals;
    }
    if (final != nullptr && (counts.vertices != final->vertices || counts.coordinates != final->coordinates ||
                             counts.normals != final->normals || counts.elements != final->elements)) {
        return failure<LineCounts>(Error{Error::Step::ReadSource, source.path(), Errc::sourceChanged});
    }
    if (noted != nullptr) *noted = {walker.vertexRuns(), walker.elementRuns()};
    return counts;
}

// A consumer of "v" lines that gives take(vertex, words) each one's number (from 0) and text (its
// first piece); with only, only those it marks. Lines come in runs, those not taken passed at the
// cost of counting them.
template <class Take>
class VertexTaker {
public:
    VertexTaker(Take& take, const std::vector<bool>* only) : take_(take), only_(only) {}

    void resume(std::uint64_t vertices) { count_ = vertices; }
    std::uint64_t count() const { return count_; }

    void text(std::string_view) {}
    void line(const ObjLine& line) {
        if (!line.first) return;
        const std::uint64_t vertex = count_++;
        if (marked(vertex)) take_(vertex, line.words());
    }
    void counted(const CountedRun& run) {
        for (std::uint64_t k = 0; k < run.lines; ++k) {
            if (marked(count_ + k)) take_(count_ + k, run.words(k));
        }
        count_ += run.lines;
    }

private:
    bool marked(std::uint64_t vertex) const { return only_ == nullptr || (*only_)[static_cast<std::size_t>(vertex)]; }

    Take& take_;
    const std::vector<bool>* only_;
    std::uint64_t count_ = 0;
};

// Reads the source's "v" lines alone (whole, or only the runs given, which hold every one),
// giving take each one's number (from 0) and text (its first piece); with only, only those it
// marks (the others are passed at the cost of counting them).
template <class Take>
Result<void> readVertices(const Source& source, const RunOptions& options, std::uint64_t vertices,
                          const std::vector<SourceRun>* runs, Take take, const std::vector<bool>* only = nullptr) {
    VertexTaker<Take> taker(take, only);
    const auto makeReader = [&](bool atTextStart) {
        return ObjReader(taker, kindBit(LineKind::Vertex), CountedRuns{kindBit(LineKind::Vertex)}, atTextStart);
    };
    if (runs == nullptr) {
        if (Result<void> read = readStretch(source, options, 0, source.size(), makeReader); !read.ok()) return read;
    } else {
        for (const SourceRun& run : *runs) {
            taker.resume(run.above.vertices);
            if (Result<void> read = readStretch(source, options, run.begin, run.end, makeReader); !read.ok()) return read;
        }
    }
    if (taker.count() != vertices) return failure(Error{Error::Step::ReadSource, source.path(), Errc::sourceChanged});
    return {};
}

using Edge = std::pair<std::uint64_t, std::uint64_t>;  // its two vertices, the smaller first

struct EdgeHash {
    std::size_t operator()(const Edge& edge) const {
        return std::hash<std::uint64_t>{}(edge.first * 0x9E3779B97F4A7C15ull ^ edge.second);
    }
};

// Where an edge is divided: the points' places along it from its smaller vertex, ascending (its
// faces' texture coordinates and normals are interpolated by these), and the added vertex of the
// first. A point's position is interpolated from one end to the other by its place in
// positionAt: on an edge of its own that is the same place from the smaller vertex; on an edge
// that another edge, of other "v" lines, meets at the same two positions, it is the place both
// share, from the end both have at one position, so that both get the same points exactly.
struct Division {
    std::vector<double> at;
    std::vector<double> positionAt;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint64_t firstVertex = 0;
};

// The two positions of an edge's ends, the lesser first.
using PositionPair = std::pair<Point3, Point3>;

bool isNumber(const Point3& point) {
    return !std::isnan(point[0]) && !std::isnan(point[1]) && !std::isnan(point[2]);
}

// Two places along an edge closer than this are one point: the same crossing worked out from
// either end of an edge, or by faces whose texture coordinates differ in their last bits.
constexpr double samePlace = 1e-9;

// The points shared by every edge between two positions: their places from the position "from".
struct SharedPoints {
    Point3 from{};
    std::vector<double> along;  // ascending
};

using Divisions = std::unordered_map<Edge, Division, EdgeHash>;

// A set of numbers asked for every "v" line's first number: most are not in it, and are told so
// by one bit of a table indexed by a hash of the number, without a hash table's lookup (that
// lookup and std::hash<double> were a tenth of the cut's time on a mesh of ten million "v"
// lines). Numbers compare as doubles: 0 and -0 are one, a NaN is never in it. Asked once every
// number is in (after seal).
class NumberSet {
public:
    void insert(double value) {
        values_.push_back(value);
        if (bits_.empty()) bits_.assign(tableBits / 64, 0);
        const std::uint64_t slot = slotOf(value);
        bits_[static_cast<std::size_t>(slot / 64)] |= std::uint64_t{1} << (slot % 64);
    }

    void seal() {
        std::sort(values_.begin(), values_.end());
        values_.erase(std::unique(values_.begin(), values_.end()), values_.end());
    }

    bool contains(double value) const {
        if (bits_.empty()) return false;
        const std::uint64_t slot = slotOf(value);
        if ((bits_[static_cast<std::size_t>(slot / 64)] & (std::uint64_t{1} << (slot % 64))) == 0) return false;
        const auto found = std::lower_bound(values_.begin(), values_.end(), value);
        return found != values_.end() && *found == value;
    }

private:
    // Thousands of numbers set few of its bits: with 2^16 bits, ten thousand set a sixth of them,
    // and the searches behind them made this set 7 % of the cut's time on a mesh of 1 GB (perf);
    // 2^20 bits (128 KiB) keep a hundredth set.
    static constexpr std::uint64_t tableBits = std::uint64_t{1} << 20;

    static std::uint64_t slotOf(double value) {
        std::uint64_t bits = 0;
        if (value != 0.0) std::memcpy(&bits, &value, sizeof bits);  // -0 as 0
        return (bits * 0x9E3779B97F4A7C15ull) >> 44;
    }

    std::vector<double> values_;  // ascending once sealed, no NaN: only numbers are put in
    std::vector<std::uint64_t> bits_;
};

double along(const UvPoint& point, int axis) { return axis == 0 ? point.u : point.v; }
double& along(UvPoint& point, int axis) { return axis == 0 ? point.u : point.v; }

// A number rounded to a double, whatever the processor holds it in: x87 keeps more bits in its
// registers, and a point worked out twice must compare equal, as a key of the maps below too.
double rounded(double value) {
    const volatile double stored = value;
    return stored;
}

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
        // The place of a point is compared for equality with the same place worked out again
        // for another face and pass.
        take(k, rounded((k - from) / (to - from)));
    }
}

UvPoint pointOf(const UvPair& uv) { return {static_cast<double>(uv.u), static_cast<double>(uv.v)}; }

UvPoint lerp(const UvPoint& a, const UvPoint& b, double t) {
    return {rounded(a.u + (b.u - a.u) * t), rounded(a.v + (b.v - a.v) * t)};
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
        const double dot = (b.u - a.u) * (c.u - b.u) + (b.v - a.v) * (c.v - b.v);
        if (cross == 0.0 && dot < 0.0) return false;  // it turns back on itself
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
    Cutter(CutPlan& plan, const Coordinates& coordinates, std::uint64_t maxTiles)
        : plan_(plan), coordinates_(coordinates), maxTiles_(maxTiles) {}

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
    ElementFilter elementFilter() const { return {&onDividedEdge_, &cut_, {}}; }

    // Whether there is anything to rewrite (a face may be cut between corners on a tile line
    // without dividing an edge).
    bool anythingToRewrite() const { return !divisions_.empty() || !cut_.empty(); }
    bool anyEdgeDivided() const { return !divisions_.empty(); }

    // Forgets what findCrossings found, for a reading of every element.
    void startOver() {
        divisions_.clear();
        cut_.clear();
        plan_.report = {};
    }

    // After the crossings: each divided edge's own points, and its ends marked, whose positions
    // are read next.
    void markEnds() {
        onDividedEdge_.assign(static_cast<std::size_t>(plan_.vertices), false);
        for (auto& [edge, division] : divisions_) {
            std::sort(division.at.begin(), division.at.end());
            division.at.erase(std::unique(division.at.begin(), division.at.end()), division.at.end());
            division.positionAt = division.at;
            division.from = edge.first;
            division.to = edge.second;
            onDividedEdge_[static_cast<std::size_t>(edge.first)] = true;
            onDividedEdge_[static_cast<std::size_t>(edge.second)] = true;
        }
    }

    // The ends' reading: the position of each vertex that ends a divided edge (those marked).
    const std::vector<bool>& endsMarked() const { return onDividedEdge_; }
    void takeEndPosition(std::uint64_t vertex, std::string_view text) {
        if (onDividedEdge_[static_cast<std::size_t>(vertex)]) positions_.emplace(vertex, readPoint(text));
    }

    // After the ends' reading: divided edges of other "v" lines between the same two positions
    // share their points, so that a mesh closed by position stays closed; the positions are
    // noted, for the other edges between them that the rewriting reading finds.
    void shareAmongEdgesAtOnePlace() {
        std::map<PositionPair, std::vector<Edge>> edgesAt;
        for (const auto& [edge, division] : divisions_) {
            if (const auto pair = positionsOf(edge)) edgesAt[*pair].push_back(edge);
        }
        for (auto& [pair, edges] : edgesAt) {
            if (tooManyToShare(edges)) continue;
            std::sort(edges.begin(), edges.end());
            shared_[pair] = shareAmong(edges);
            for (const Point3& end : {pair.first, pair.second}) {
                endPositions_.insert(end);
                endFirstNumbers_.insert(end[0]);
            }
        }
        endFirstNumbers_.seal();
    }

    // Whether the divided edges between two positions have more points than a face may be cut
    // into, together: then each keeps its own, and no other edge there gets them. Edges of many
    // faces stacked at one place (a hostile file) would otherwise each get every one of the
    // others' points.
    bool tooManyToShare(const std::vector<Edge>& edges) {
        std::size_t points = 0;
        for (const Edge& edge : edges) points += divisions_[edge].at.size();
        const bool tooMany = maxTiles_ != 0 && points > maxTiles_;
        plan_.report.placesNotShared += tooMany ? 1 : 0;
        return tooMany;
    }

    // The marking reading (or the rewriting one): a vertex at a position that ends a divided edge
    // is marked, and its position kept, since it may end an edge between the same positions.
    void takePosition(std::uint64_t vertex, std::string_view text) {
        if (endPositions_.empty()) return;
        // Most lines are told apart by their first number, a third of the reading.
        if (!endFirstNumbers_.contains(readPoint(text, 1)[0])) return;
        const Point3 position = readPoint(text);
        if (!isNumber(position) || endPositions_.count(position) == 0) return;
        onDividedEdge_[static_cast<std::size_t>(vertex)] = true;
        positions_.emplace(vertex, position);
    }

    // The edges' points numbered, an added vertex for each, in an order that does not depend on
    // the hash.
    void numberDivisions() {
        std::vector<Edge> edges;
        for (const auto& [edge, division] : divisions_) edges.push_back(edge);
        std::sort(edges.begin(), edges.end());
        for (const Edge& edge : edges) number(divisions_[edge]);
        nextCut_ = 0;
    }

    // The rewriting reading: the element rewritten if it is cut or uses a divided edge.
    void rewrite(const ReadElement& element) {
        if (!element.complete) return;  // what names no line cannot be rewritten
        const bool cut = nextCut_ < cut_.size() && cut_[nextCut_] == element.number;
        if (cut) ++nextCut_;
        if (!cut && !usesDividedEdge(element)) return;
        Outline outline = withDivisions(element, cut);
        RewrittenElement rewritten{element.number, element.isFace, {}, element.linesAbove, element.refersBack, {}};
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
        if (rewritten.refersBack) noteFirstUser(rewritten.parts);
        plan_.rewritten.push_back(std::move(rewritten));
    }

    // Where each added line goes: before the first rewritten element that uses it and refers
    // back (see CutPlan); noAnchor for after the source's last line.
    const AddedAnchors& anchors() const { return anchors_; }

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

    // The positions of an edge's ends, the lesser first, where both are known, are numbers and
    // differ.
    std::optional<PositionPair> positionsOf(const Edge& edge) const {
        const auto first = positions_.find(edge.first);
        const auto second = positions_.find(edge.second);
        if (first == positions_.end() || second == positions_.end()) return std::nullopt;
        const Point3& a = first->second;
        const Point3& b = second->second;
        if (!isNumber(a) || !isNumber(b) || a == b) return std::nullopt;
        return a < b ? PositionPair{a, b} : PositionPair{b, a};
    }

    // Whether an edge runs the same way as the points shared at its positions.
    bool runsFrom(const Edge& edge, const SharedPoints& shared) const { return positions_.at(edge.first) == shared.from; }

    // The points of the divided edges between two positions (the first edge, the smallest, the
    // reference): each edge's own points, as places from the reference's smaller end; places of
    // different edges closer than samePlace are one point, at the reference's place where it has
    // one. Each edge's division then holds every point, its own ones at their exact places.
    SharedPoints shareAmong(const std::vector<Edge>& edges) {
        SharedPoints shared{positions_.at(edges.front().first), {}};
        struct Place {
            double along;
            std::size_t edge;
            double own;
        };
        std::vector<Place> places;
        for (std::size_t k = 0; k < edges.size(); ++k) {
            const bool sameWay = runsFrom(edges[k], shared);
            for (const double t : divisions_[edges[k]].at) places.push_back({sameWay ? t : 1.0 - t, k, t});
        }
        std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return std::tie(a.along, a.edge) < std::tie(b.along, b.edge); });
        // owns[p][k]: edge k's own place at shared point p, if it has one there
        std::vector<std::vector<std::optional<double>>> owns;
        std::size_t start = 0;
        for (std::size_t i = 0; i < places.size(); ++i) {
            const bool joins = !owns.empty() && places[i].along - places[start].along <= samePlace && !owns.back()[places[i].edge];
            if (!joins) {
                start = i;
                owns.emplace_back(edges.size());
                shared.along.push_back(places[i].along);
            }
            owns.back()[places[i].edge] = places[i].own;
            if (places[i].edge == 0) shared.along.back() = places[i].along;
        }
        for (std::size_t k = 0; k < edges.size(); ++k) {
            Division& division = divisions_[edges[k]];
            division = divisionAlong(edges[k], shared, [&](std::size_t point) { return owns[point][k]; });
        }
        return shared;
    }

    // An edge's division at the shared points: from its smaller vertex at each point's place, or
    // at ownPlace(point) where that gives one.
    template <class OwnPlace>
    Division divisionAlong(const Edge& edge, const SharedPoints& shared, OwnPlace ownPlace) const {
        const bool sameWay = runsFrom(edge, shared);
        Division division;
        division.from = sameWay ? edge.first : edge.second;
        division.to = sameWay ? edge.second : edge.first;
        const std::size_t count = shared.along.size();
        for (std::size_t step = 0; step < count; ++step) {
            const std::size_t point = sameWay ? step : count - 1 - step;  // ascending from the smaller vertex
            const std::optional<double> own = ownPlace(point);
            const double along = shared.along[point];
            division.at.push_back(own ? *own : sameWay ? along : 1.0 - along);
            division.positionAt.push_back(along);
        }
        return division;
    }

    void number(Division& division) {
        division.firstVertex = plan_.vertices + plan_.addedVertices.size();
        for (const double along : division.positionAt) plan_.addedVertices.push_back({division.from, division.to, along});
    }

    // The division of an edge that joins two marked vertices: its own, or, for an edge between
    // the positions of divided edges, the points they share, numbered here.
    const Division* divisionOf(const CutCorner& low, const CutCorner& high) {
        if (!onDividedEdge_[static_cast<std::size_t>(low.vertex)] || !onDividedEdge_[static_cast<std::size_t>(high.vertex)]) {
            return nullptr;
        }
        const Edge edge{low.vertex, high.vertex};
        if (const auto found = divisions_.find(edge); found != divisions_.end()) return &found->second;
        const auto pair = positionsOf(edge);
        const auto shared = pair ? shared_.find(*pair) : shared_.end();
        if (shared == shared_.end()) return nullptr;
        Division& division = divisions_[edge];
        division = divisionAlong(edge, shared->second, [](std::size_t) { return std::optional<double>(); });
        number(division);
        return &division;
    }

    // Notes this element, the next of plan_.rewritten, as the first that refers back to use each
    // added line of its parts that none before used.
    void noteFirstUser(const std::vector<std::vector<CutCorner>>& parts) {
        const std::uint64_t user = plan_.rewritten.size();
        const auto note = [&](std::uint64_t line, std::uint64_t sourceLines, std::vector<std::uint64_t>& anchors) {
            if (line == noLine || line < sourceLines) return;
            const auto added = static_cast<std::size_t>(line - sourceLines);
            if (anchors.size() <= added) anchors.resize(added + 1, noAnchor);
            if (anchors[added] == noAnchor) anchors[added] = user;
        };
        for (const std::vector<CutCorner>& part : parts) {
            for (const CutCorner& corner : part) {
                note(corner.vertex, plan_.vertices, anchors_.vertices);
                note(corner.coordinate, plan_.coordinates, anchors_.coordinates);
                note(corner.normal, plan_.normals, anchors_.normals);
            }
        }
    }

    static std::pair<const CutCorner*, const CutCorner*> ends(const CutCorner& a, const CutCorner& b) {
        return a.vertex < b.vertex ? std::pair{&a, &b} : std::pair{&b, &a};
    }

    // Whether a textured element that spans tiles is cut: when every index names a line, a face
    // whose outline is convex and whose vertices are distinct, or a line no segment of which
    // stays on one vertex, over no more tiles than the limit. The others that span tiles are
    // counted as left whole.
    bool isCut(const ReadElement& element) {
        FaceBox box;
        for (const CutCorner& corner : element.corners) box.add(coordinates_[static_cast<std::size_t>(corner.coordinate)]);
        const std::optional<Tile> tile = box.tile();
        if (!tile || !box.spans(*tile)) return false;
        const bool overLimit = maxTiles_ != 0 && tilesCovered(element) > static_cast<double>(maxTiles_);
        if (element.complete && !overLimit && cuttable(element)) return true;
        ++plan_.report.facesLeftWhole;
        plan_.report.facesOverLimit += overLimit ? 1 : 0;
        return false;
    }

    // The tiles of the grid that the box of an element's texture coordinates covers: the most
    // pieces it can be cut into.
    double tilesCovered(const ReadElement& element) const {
        double low[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
        double high[2] = {-low[0], -low[1]};
        for (const CutCorner& corner : element.corners) {
            const UvPoint uv = uvOf(corner);
            for (int axis = 0; axis < 2; ++axis) {
                low[axis] = std::min(low[axis], along(uv, axis));
                high[axis] = std::max(high[axis], along(uv, axis));
            }
        }
        double tiles = 1.0;
        for (int axis = 0; axis < 2; ++axis) {
            // The lines crossed strictly inside, as forEachCrossing counts them, and one more.
            const double first = std::max(std::floor(low[axis]) + 1.0, 0.0);
            const double last = std::min(std::ceil(high[axis]) - 1.0, static_cast<double>(tilesPerAxis));
            tiles *= std::max(last - first + 1.0, 0.0) + 1.0;
        }
        return tiles;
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

    bool usesDividedEdge(const ReadElement& element) {
        bool divided = false;
        forEachEdge(element, [&](const CutCorner& low, const CutCorner& high) { divided = divisionOf(low, high) != nullptr || divided; });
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
            const Division* found = divisionOf(*low, *high);
            if (found == nullptr) continue;
            const Division& division = *found;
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
        if (!std::isfinite(point.uv.u) || !std::isfinite(point.uv.v)) {
            // Between coordinates that are not numbers there is none: the point takes its nearer
            // end's (such a face is in no tile, and stays so).
            const CutCorner& nearer = t < 0.5 ? low : high;
            point.corner.coordinate = nearer.coordinate;
            point.uv = uvOf(nearer);
            return point;
        }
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
            for (const Outline& piece : pieces) peel(piece, axis, divided);
            pieces = std::move(divided);
        }
        return pieces;
    }

    // A convex outline divided along the lines across it on one axis (up to line 512), in one walk
    // round it: each point goes to the piece of each strip between lines that holds it (a point
    // on a line to both), and where a side crosses lines, its crossings to the pieces on both
    // sides of theirs. The crossings are made line by line, each from the part of its side left
    // beyond the line before, as cutting the outline at one line after the other would make them.
    void peel(const Outline& outline, int axis, std::vector<Outline>& into) {
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (const OutlinePoint& point : outline) {
            low = std::min(low, along(point.uv, axis));
            high = std::max(high, along(point.uv, axis));
        }
        const double first = std::max(std::floor(low) + 1.0, 0.0);
        const double last = std::min(high, static_cast<double>(tilesPerAxis) + 0.5);
        const std::size_t lines = last > first ? static_cast<std::size_t>(std::ceil(last - first)) : 0;
        const std::vector<std::vector<OutlinePoint>> crossings = crossingsOf(outline, axis, first, lines);
        std::vector<Outline> pieces(lines + 1);
        const auto add = [&](const OutlinePoint& point) {
            // The strips that hold it: below the first line, between two, above the last.
            const double x = along(point.uv, axis);
            const auto below = static_cast<std::size_t>(std::clamp(std::ceil(x - first), 0.0, static_cast<double>(lines)));
            pieces[below].push_back(point);
            if (below < lines && x == first + static_cast<double>(below)) pieces[below + 1].push_back(point);
        };
        for (std::size_t i = 0; i < outline.size(); ++i) {
            add(outline[i]);
            for (const OutlinePoint& crossing : crossings[i]) add(crossing);
        }
        for (Outline& piece : pieces) {
            if (hasArea(piece)) into.push_back(std::move(piece));
        }
    }

    // Where each side of a convex outline crosses the lines first, first + 1, ... (lines of them),
    // in the order the side meets them. They are made line by line, and on a line side by side;
    // a side's crossing at a line is made from its part left beyond the lines before.
    std::vector<std::vector<OutlinePoint>> crossingsOf(const Outline& outline, int axis, double first, std::size_t lines) {
        const std::size_t n = outline.size();
        std::vector<std::pair<std::size_t, std::size_t>> meetings;  // (line, side)
        for (std::size_t i = 0; i < n && lines > 0; ++i) {
            const double a = along(outline[i].uv, axis);
            const double b = along(outline[(i + 1) % n].uv, axis);
            // The lines strictly between its ends, found from a first guess either way.
            const double from = std::clamp(std::floor(std::min(a, b) - first), 0.0, static_cast<double>(lines - 1));
            const double to = std::clamp(std::ceil(std::max(a, b) - first), 0.0, static_cast<double>(lines - 1));
            for (auto line = static_cast<std::size_t>(from); line <= static_cast<std::size_t>(to); ++line) {
                const double k = first + static_cast<double>(line);
                if ((a < k && b > k) || (a > k && b < k)) meetings.emplace_back(line, i);
            }
        }
        std::sort(meetings.begin(), meetings.end());
        std::vector<std::vector<OutlinePoint>> crossings(n);
        std::vector<OutlinePoint> from(outline.begin(), outline.end());  // where each side's part begins
        std::vector<OutlinePoint> to(n);                                 // and ends
        for (std::size_t i = 0; i < n; ++i) to[i] = outline[(i + 1) % n];
        for (const auto& [line, side] : meetings) {
            const OutlinePoint crossing = innerPoint(from[side], to[side], axis, first + static_cast<double>(line));
            if (along(outline[side].uv, axis) < along(to[side].uv, axis)) {
                from[side] = crossing;  // going up the lines: met in the order made
                crossings[side].push_back(crossing);
            } else {
                to[side] = crossing;  // going down: met in the other order
                crossings[side].insert(crossings[side].begin(), crossing);
            }
        }
        return crossings;
    }

    // A point inside the face where a piece's side crosses the line at k: one for all the face's
    // pieces that meet there (where two tile lines cross inside it).
    OutlinePoint innerPoint(const OutlinePoint& p, const OutlinePoint& q, int axis, double k) {
        const double s = rounded((k - along(p.uv, axis)) / (along(q.uv, axis) - along(p.uv, axis)));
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
    const Coordinates& coordinates_;
    std::uint64_t maxTiles_;
    Divisions divisions_;
    std::unordered_map<std::uint64_t, Point3> positions_;  // of the vertices marked
    std::map<PositionPair, SharedPoints> shared_;
    std::set<Point3> endPositions_;  // every position shared_ has
    NumberSet endFirstNumbers_;  // their first numbers
    AddedAnchors anchors_;
    std::vector<std::uint64_t> cut_;  // the elements cut, ascending
    // Whether a vertex ends a divided edge: most edges are passed over without a hash lookup.
    std::vector<bool> onDividedEdge_;
    std::size_t nextCut_ = 0;
    std::map<std::pair<double, double>, std::uint64_t> coordinateIds_;
    std::map<std::tuple<std::uint64_t, std::uint64_t, double>, std::uint64_t> normalIds_;
    std::map<std::pair<double, double>, OutlinePoint> interior_;  // of the face being cut
};

}  // namespace

Result<CutPlan> planCut(const Source& source, const CutOptions& options, const RunOptions& run) {
    Coordinates coordinates;
    // Room for as many coordinates as a mesh of this size usually holds (a "vt" line for every 32
    // bytes; the benchmark's meshes have one for every 100): memory never touched costs nothing,
    // and the array then seldom moves, each move touching twice its memory afresh.
    constexpr std::uint64_t mostReserved = sizeof(std::size_t) >= 8 ? std::uint64_t{1} << 27 : std::uint64_t{1} << 22;
    coordinates.reserve(static_cast<std::size_t>(std::min(source.size() / 32, mostReserved)));
    CutPlan plan;
    Cutter cutter(plan, coordinates, options.maxTiles);
    const auto findCrossings = [&](const ReadElement& element) { cutter.findCrossings(element); };
    NotedRuns runs;
    Result<LineCounts> counted = walk(source, run, nullptr, &coordinates, findCrossings, {}, nullptr, &runs);
    if (!counted.ok()) return {CutPlan{}, std::move(counted.errors)};
    const LineCounts counts = counted.value;
    plan.vertices = counts.vertices;
    plan.coordinates = counts.coordinates;
    plan.normals = counts.normals;
    plan.elements = counts.elements;
    if (counts.refersFurther) {  // the crossings again, with every element
        cutter.startOver();
        Result<LineCounts> crossed = walk(source, run, &counts, nullptr, findCrossings);
        if (!crossed.ok()) return {CutPlan{}, std::move(crossed.errors)};
        if (crossed.value.pastLastLine != 0) {
            return failure<CutPlan>(Error{Error::Step::ReadSource, source.path(), Errc::indexPastLast,
                                          crossed.value.pastLastLine, crossed.value.pastLast});
        }
    }
    plan.wordless = counts.wordless;
    plan.refersFurther = counts.refersFurther;
    plan.unreadableElements = counts.unreadable;
    cutter.markEnds();
    if (cutter.anyEdgeDivided()) {
        const auto takeEnd = [&](std::uint64_t vertex, std::string_view text) { cutter.takeEndPosition(vertex, text); };
        if (Result<void> read = readVertices(source, run, counts.vertices, runs.vertices.runs(), takeEnd, &cutter.endsMarked());
            !read.ok()) {
            return {CutPlan{}, std::move(read.errors)};
        }
        cutter.shareAmongEdgesAtOnePlace();
    }
    cutter.numberDivisions();
    if (cutter.anythingToRewrite()) {
        // The vertices at the divided edges' positions are marked before the elements that use
        // them are read: in the rewriting reading itself where every element refers back.
        const auto takePosition = [&](std::uint64_t vertex, std::string_view text) { cutter.takePosition(vertex, text); };
        ElementFilter filter = cutter.elementFilter();
        if (counts.refersFurther) {
            if (Result<void> read = readVertices(source, run, counts.vertices, runs.vertices.runs(), takePosition); !read.ok()) {
                return {CutPlan{}, std::move(read.errors)};
            }
        } else {
            filter.takeVertex = takePosition;
        }
        const auto rewrite = [&](const ReadElement& element) { cutter.rewrite(element); };
        Result<LineCounts> rewritten = walk(source, run, &counts, nullptr, rewrite, std::move(filter), runs.elements.runs());
        if (!rewritten.ok()) return {CutPlan{}, std::move(rewritten.errors)};
    }
    cutter.finish();
    placeAddedLines(plan, cutter.anchors());
    return plan;
}

}  // namespace quorvane
