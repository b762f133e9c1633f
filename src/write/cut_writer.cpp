/*
 * Writes a copy of an OBJ source cut as a plan says. Lines pass through byte for byte, except the
 * faces, polylines and points the plan rewrites: each of those becomes one "f" or "l" line per
 * part. The vertices, texture coordinates and normals the plan adds are then appended at the end.
 * writeCut streams the source through ObjReader into CutCopy, which counts vertex, normal and
 * element lines as they pass, keeps the values of the source vertices and normals that added
 * points are made from, and notes the last line end. If the counts differ from the plan's after
 * the read, the source has changed; otherwise the added lines are written, the source is checked
 * again and the file is published.
 */
#include "cut_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "obj/obj_reader.h"
#include "obj/uv_numbers.h"
#include "tile_output.h"

namespace quorvane {

namespace {

using Triple = std::array<double, 3>;

constexpr std::size_t outputBufferSize = std::size_t{1} << 20;

// The first three numbers after a line's keyword; 0 for any that is missing or unreadable.
Triple readTriple(std::string_view text) {
    Triple values{};
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && *p != ' ' && *p != '\t') ++p;  // the keyword
    // Each missing or unreadable number stays 0; for example "v 1 +2.5" gives {1, 2.5, 0},
    // whatever the keyword is.
    for (double& value : values) {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        const char* token = p;
        while (p < end && *p != ' ' && *p != '\t') ++p;
        if (*token == '+') ++token;  // from_chars takes no plus sign
        double read = 0.0;
        if (std::from_chars(token, p, read).ec == std::errc{}) value = read;
    }
    return values;
}

// Copies the source, rewriting elements and keeping the values of the vertices and normals that
// the added ones are made of.
class CutCopy {
public:
    // There is one slot per needed line, and keep() fills the slots in order as those lines pass.
    CutCopy(const CutPlan& plan, TileOutput& output) : plan_(plan), output_(output) {
        neededVertices_.resize(plan.neededVertices.size());
        neededNormals_.resize(plan.neededNormals.size());
    }

    void text(std::string_view bytes) { write(bytes); }

    // A whole line that stays as it is comes with the text around it, in one write.
    bool passesAsText(const ObjLine& line) {
        start(line);
        if (line.end != LineEnd::None) lineEnd_ = line.end;
        started_ = rewriting_;  // line() follows with it
        // A rewritten element's text is dropped, and started_ stops line() from calling start()
        // again, which would count the same element twice.
        return !rewriting_;
    }

    void line(const ObjLine& line) {
        // A line can come in pieces, and only its first piece starts it; start() advances the
        // counters, so it must run exactly once per line.
        if (line.first && !std::exchange(started_, false)) start(line);
        if (!rewriting_) {
            if (line.first) write(line.indent);
            write(line.text);
            if (line.last) write(lineEndText(line.end));
        }
        if (line.last) {
            if (line.end != LineEnd::None) lineEnd_ = line.end;
            // The replacement goes out once the whole source line has passed, so it uses that
            // line's own end.
            if (rewriting_) writeRewritten();
        }
    }

    // After the text: the added lines, numbered after the source's.
    void finish() {
        // When the plan adds nothing, the copy is the source as it was, with no line end appended.
        if (plan_.addedVertices.empty() && plan_.addedCoordinates.empty() && plan_.addedNormals.empty()) return;
        // A source ending "f 1 2 3" with no line end gets one here, or the first added "v" would
        // join that face's line.
        if (!endsWithLineEnd_) write(lineEndText(lineEnd_));
        writeAddedPoints("v ", plan_.addedVertices, plan_.vertices, plan_.neededVertices, neededVertices_, false);
        for (const UvPoint& uv : plan_.addedCoordinates) {
            char text[maxUvLineLength];
            write({text, formatUvLine(UvPair{static_cast<float>(uv.u), static_cast<float>(uv.v)}, lineEnd_, text)});
        }
        writeAddedPoints("vn ", plan_.addedNormals, plan_.normals, plan_.neededNormals, neededNormals_, true);
    }

    // More or fewer elements than planned, or planned rewrites never reached, mean the source is
    // not the one the plan was made from.
    bool readAsPlanned() const { return elements_ == plan_.elements && nextRewritten_ == plan_.rewritten.size(); }
    const Result<void>& written() const { return written_; }

private:
    void start(const ObjLine& line) {
        rewriting_ = false;
        switch (line.kind) {
        case LineKind::Vertex: keep(line, plan_.neededVertices, nextVertex_, neededVertices_, vertices_); break;
        case LineKind::Normal: keep(line, plan_.neededNormals, nextNormal_, neededNormals_, normals_); break;
        case LineKind::Face:
        case LineKind::Polyline:
        case LineKind::Point: {
            const std::uint64_t element = elements_++;
            // rewritten is in element order, so a single index walking through it is enough.
            rewriting_ = nextRewritten_ < plan_.rewritten.size() && plan_.rewritten[nextRewritten_].element == element;
            if (rewriting_) indent_.assign(line.indent);
            break;
        }
        default: break;
        }
    }

    static void keep(const ObjLine& line, const std::vector<std::uint64_t>& needed, std::size_t& next,
                     std::vector<Triple>& values, std::uint64_t& count) {
        const std::uint64_t index = count++;
        // needed must be ascending: with needed={2,5}, the third line fills slot 0 and the sixth
        // fills slot 1.
        if (next < needed.size() && needed[next] == index) values[next++] = readTriple(line.text);
    }

    void writeRewritten() {
        const RewrittenElement& element = plan_.rewritten[nextRewritten_++];
        for (const std::vector<CutCorner>& part : element.parts) {
            std::string& out = lineText_;
            out.assign(indent_);
            out += element.isFace ? 'f' : 'l';
            for (const CutCorner& corner : part) {
                out += ' ';
                appendNumber(out, corner.vertex);
                if (corner.coordinate != noLine) {
                    out += '/';
                    appendNumber(out, corner.coordinate);
                }
                if (corner.normal != noLine) {
                    // The corner forms are "v", "v/vt", "v//vn" and "v/vt/vn", depending on which
                    // of the two lines the corner has.
                    out += corner.coordinate != noLine ? "/" : "//";
                    appendNumber(out, corner.normal);
                }
            }
            out += lineEndText(lineEnd_);
            write(out);
        }
    }

    static void appendNumber(std::string& out, std::uint64_t line) {
        char digits[24];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, line + 1).ptr);
    }

    // Each added point in order, from the source's values or added points before it.
    void writeAddedPoints(std::string_view keyword, const std::vector<Between>& added, std::uint64_t sourceCount,
                          const std::vector<std::uint64_t>& needed, const std::vector<Triple>& neededValues,
                          bool unitLength) {
        std::vector<Triple> values;
        values.reserve(added.size());
        const auto valueOf = [&](std::uint64_t line) -> const Triple& {
            if (line >= sourceCount) return values[static_cast<std::size_t>(line - sourceCount)];
            const auto found = std::lower_bound(needed.begin(), needed.end(), line);
            return neededValues[static_cast<std::size_t>(found - needed.begin())];
        };
        for (const Between& point : added) {
            const Triple& a = valueOf(point.a);
            const Triple& b = valueOf(point.b);
            Triple value{};
            // Linear interpolation: a=(0,0,0), b=(2,4,0) and t=0.25 give (0.5,1,0).
            for (std::size_t k = 0; k < 3; ++k) value[k] = a[k] + (b[k] - a[k]) * point.t;
            // Interpolating between two unit normals gives a shorter vector, so normals are scaled
            // back to length one.
            if (unitLength) normalise(value);
            values.push_back(value);
            writePoint(keyword, value);
        }
    }

    static void normalise(Triple& value) {
        const double length = std::sqrt(value[0] * value[0] + value[1] * value[1] + value[2] * value[2]);
        // A zero vector has no direction and is written as zeros.
        if (length > 0.0) {
            for (double& component : value) component /= length;
        }
    }

    // The nearest float of each number, in the shortest form that reads back to it.
    void writePoint(std::string_view keyword, const Triple& value) {
        std::string& out = lineText_;
        out.assign(keyword);
        for (std::size_t k = 0; k < 3; ++k) {
            if (k > 0) out += ' ';
            char digits[32];
            // to_chars of a float gives the shortest text that reads back to that same float.
            out.append(digits, std::to_chars(digits, digits + sizeof digits, static_cast<float>(value[k])).ptr);
        }
        out += lineEndText(lineEnd_);
        write(out);
    }

    void write(std::string_view bytes) {
        if (bytes.empty() || !written_.ok()) return;
        // This records whether the last byte written ends a line, which finish() checks before
        // adding lines.
        endsWithLineEnd_ = bytes.back() == '\n' || bytes.back() == '\r';
        written_ = output_.write(bytes.data(), bytes.size());
    }

    const CutPlan& plan_;
    TileOutput& output_;
    Result<void> written_;
    bool endsWithLineEnd_ = true;  // an empty file needs no line end before the added lines
    LineEnd lineEnd_ = LineEnd::Lf;  // the last line end the source has, for the lines written
    // These count the vertex, normal and element lines seen so far; each line's 0-based number is
    // the count before it.
    std::uint64_t vertices_ = 0;
    std::uint64_t normals_ = 0;
    std::uint64_t elements_ = 0;
    std::size_t nextVertex_ = 0;
    std::size_t nextNormal_ = 0;
    std::size_t nextRewritten_ = 0;
    std::vector<Triple> neededVertices_;
    std::vector<Triple> neededNormals_;
    bool rewriting_ = false;
    bool started_ = false;  // passesAsText has started the line that line() is given
    std::string indent_;
    std::string lineText_;
};

}  // namespace

Result<void> writeCut(const Source& source, const CutPlan& plan, const std::string& outPath, const Options& options) {
    TileOutput output(outPath, outputBufferSize);
    if (auto created = output.create(source.path()); !created.ok()) return created;
    CutCopy copy(plan, output);
    // The reader is given the line kinds that start() acts on.
    ObjReader reader(copy, kindBit(LineKind::Vertex) | kindBit(LineKind::Normal) | kindBit(LineKind::Face) |
                               kindBit(LineKind::Polyline) | kindBit(LineKind::Point));
    Result<void> read = source.read(0, source.size(), options.stopRequested, {},
                                    [&](const char* begin, const char* end) { reader.feed(begin, end); });
    if (!read.ok()) return read;
    reader.finish();
    // This is checked before finish(), since the added points are made from values kept during
    // this read.
    if (!copy.readAsPlanned()) return failure(Error{Error::Step::ReadSource, source.path(), Errc::sourceChanged});
    copy.finish();
    if (!copy.written().ok()) return copy.written();
    // The source is checked again after the whole read, so a change made while it was read fails
    // the write.
    if (auto unchanged = source.checkUnchanged(); !unchanged.ok()) return unchanged;
    if (auto ended = output.endWriting(options.syncToDisk); !ended.ok()) return ended;
    if (options.syncToDisk) {
        if (auto synced = output.waitForDisk(); !synced.ok()) return synced;
    }
    // This is reached only when every earlier step succeeded; any failure returns before the file
    // is published.
    return output.publish();
}

}  // namespace quorvane
