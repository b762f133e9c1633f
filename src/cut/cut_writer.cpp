#include "cut_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "obj/corner_text.h"
#include "obj/obj_reader.h"
#include "obj/point_numbers.h"
#include "obj/uv_numbers.h"
#include "renumbered_corners.h"
#include "output/tile_output.h"

namespace quorvane {

namespace {

constexpr std::size_t outputBufferSize = std::size_t{1} << 20;

// The positions (or normals) of the added lines of one kind, each worked out when it is first
// wanted, from the source's lines it is made of (read before) and added ones.
class AddedPoints {
public:
    AddedPoints(const std::vector<Between>& added, std::uint64_t sourceLines, const std::vector<std::uint64_t>& needed,
                bool unitLength)
        : added_(added), sourceLines_(sourceLines), needed_(needed), neededValues_(needed.size()), values_(added.size()),
          unitLength_(unitLength) {}

    // A source line read: kept if an added point is made of it.
    void take(std::uint64_t line, std::string_view text) {
        if (nextNeeded_ < needed_.size() && needed_[nextNeeded_] == line) neededValues_[nextNeeded_++] = readPoint(text);
    }

    // Whether take wants any of the source's lines first..first + lines.
    bool wantsAnyOf(std::uint64_t first, std::uint64_t lines) const {
        return nextNeeded_ < needed_.size() && needed_[nextNeeded_] < first + lines;
    }

    const Point3& valueOf(std::uint64_t line) {
        if (line < sourceLines_) {
            const auto found = std::lower_bound(needed_.begin(), needed_.end(), line);
            return neededValues_[static_cast<std::size_t>(found - needed_.begin())];
        }
        std::optional<Point3>& value = values_[static_cast<std::size_t>(line - sourceLines_)];
        if (!value) value = made(added_[static_cast<std::size_t>(line - sourceLines_)]);
        return *value;
    }

private:
    Point3 made(const Between& point) {
        const Point3 a = valueOf(point.a);
        const Point3 b = valueOf(point.b);
        Point3 value{};
        for (std::size_t k = 0; k < 3; ++k) value[k] = a[k] + (b[k] - a[k]) * point.t;
        if (unitLength_) normalise(value);
        return value;
    }

    static void normalise(Point3& value) {
        const double length = std::sqrt(value[0] * value[0] + value[1] * value[1] + value[2] * value[2]);
        if (length > 0.0) {
            for (double& component : value) component /= length;
        }
    }

    const std::vector<Between>& added_;
    std::uint64_t sourceLines_;
    const std::vector<std::uint64_t>& needed_;
    std::vector<Point3> neededValues_;
    std::size_t nextNeeded_ = 0;
    std::vector<std::optional<Point3>> values_;
    bool unitLength_;
};

// Copies the source, rewriting elements, writing the added lines where the plan puts them and
// renumbering the indices that those lines shift in the elements it does not rewrite.
class CutCopy {
public:
    CutCopy(const CutPlan& plan, TileOutput& output)
        : plan_(plan), output_(output), vertices_(plan.addedVertices, plan.vertices, plan.neededVertices, false),
          normals_(plan.addedNormals, plan.normals, plan.neededNormals, true) {}

    void text(std::string_view bytes) { write(bytes); }

    // The kinds counted in runs: lines that go out as they are, whose values are seldom wanted.
    static constexpr LineKinds countedKinds =
        kindBit(LineKind::Vertex) | kindBit(LineKind::TexCoord) | kindBit(LineKind::Normal);

    // Whole lines of a counted kind: counted, the few whose values are wanted taken, and copied
    // as they are.
    void counted(const CountedRun& run) {
        switch (run.kind) {
        case LineKind::Vertex: takeNeeded(vertices_, linesAbove_.vertices, run); break;
        case LineKind::Normal: takeNeeded(normals_, linesAbove_.normals, run); break;
        case LineKind::TexCoord: countCoordinates(run.lines); break;
        default: break;
        }
        lineEnd_ = lastLineEnd(run.bytes);
        write(run.bytes);
    }

    // A whole line that stays as it is comes with the text around it, in one write.
    bool passesAsText(const ObjLine& line) {
        start(line);
        if (line.end != LineEnd::None) lineEnd_ = line.end;
        started_ = rewriting_ || renumbering_;  // line() follows with it
        return !started_;
    }

    void line(const ObjLine& line) {
        if (line.first && !std::exchange(started_, false)) start(line);
        if (rewriting_) {
            // written whole at its end
        } else if (renumbering_) {
            renumber(line);
        } else {
            if (line.first) write(line.indent);
            write(line.text);
            if (line.last) write(lineEndText(line.end));
        }
        if (line.last) {
            if (line.end != LineEnd::None) lineEnd_ = line.end;
            if (rewriting_) writeRewritten();
        }
    }

    // After the text: the added lines that go after the source's last line.
    void finish() {
        const KindCounts rest{plan_.addedVertices.size() - addedWritten_.vertices,
                              plan_.addedCoordinates.size() - addedWritten_.coordinates,
                              plan_.addedNormals.size() - addedWritten_.normals};
        if (rest.vertices + rest.coordinates + rest.normals == 0) return;
        if (!endsWithLineEnd_) write(lineEndText(lineEnd_));
        writeAdded(rest);
    }

    bool readAsPlanned() const { return elements_ == plan_.elements && nextRewritten_ == plan_.rewritten.size(); }
    const Result<void>& written() const { return written_; }

private:
    // Whether an index from 1 may name a line below added ones: where every element refers back,
    // only in an element below a source line that has added lines above it.
    bool positiveIndicesMayShift() const {
        const auto below = [](const std::vector<Shift>& shifts, std::uint64_t linesAbove) {
            return !shifts.empty() && shifts.front().from < linesAbove;
        };
        if (plan_.refersFurther) {
            return below(plan_.vertexShifts, plan_.vertices) || below(plan_.coordinateShifts, plan_.coordinates) ||
                   below(plan_.normalShifts, plan_.normals);
        }
        return below(plan_.vertexShifts, linesAbove_.vertices) || below(plan_.coordinateShifts, linesAbove_.coordinates) ||
               below(plan_.normalShifts, linesAbove_.normals);
    }

    void start(const ObjLine& line) {
        rewriting_ = false;
        renumbering_ = false;
        switch (line.kind) {
        case LineKind::Vertex: vertices_.take(linesAbove_.vertices++, line.words()); break;
        case LineKind::TexCoord: countCoordinate(); break;
        case LineKind::Normal: normals_.take(linesAbove_.normals++, line.words()); break;
        case LineKind::Face:
        case LineKind::Polyline:
        case LineKind::Point: {
            const std::uint64_t element = elements_++;
            rewriting_ = nextRewritten_ < plan_.rewritten.size() && plan_.rewritten[nextRewritten_].element == element;
            if (rewriting_) indent_.assign(line.indent);
            renumbering_ = !rewriting_ && mayShift(line);
            break;
        }
        default: break;
        }
    }

    // A run of the source's lines of one kind whose values points may want.
    static void takeNeeded(AddedPoints& points, std::uint64_t& linesAbove, const CountedRun& run) {
        if (points.wantsAnyOf(linesAbove, run.lines)) {
            for (std::uint64_t k = 0; k < run.lines; ++k) points.take(linesAbove + k, run.words(k));
        }
        linesAbove += run.lines;
    }

    // The end of the last of whole lines.
    static LineEnd lastLineEnd(std::string_view lines) {
        if (lines.ends_with("\r\n")) return LineEnd::CrLf;
        return lines.back() == '\r' ? LineEnd::Cr : LineEnd::Lf;
    }

    // "vt" lines count as the plan counts them: those that hold a number.
    void countCoordinates(std::uint64_t lines) {
        const std::uint64_t end = texCoordLines_ + lines;
        std::uint64_t wordless = 0;
        while (nextWordless_ < plan_.wordless.size() && plan_.wordless[nextWordless_] < end) {
            ++nextWordless_;
            ++wordless;
        }
        texCoordLines_ = end;
        linesAbove_.coordinates += lines - wordless;
    }

    void countCoordinate() {
        const std::uint64_t ordinal = texCoordLines_++;
        if (nextWordless_ < plan_.wordless.size() && plan_.wordless[nextWordless_] == ordinal) {
            ++nextWordless_;
        } else {
            ++linesAbove_.coordinates;
        }
    }

    // Whether an element that is not rewritten may have an index the added lines shift: one to a
    // line below an added one, or, counting back, one over added lines. A line in pieces is read
    // through whatever it holds.
    bool mayShift(const ObjLine& line) const {
        if (positiveIndicesMayShift() || (plan_.unreadableElements && anyLinesAdded())) return true;
        if (addedWritten_.vertices + addedWritten_.coordinates + addedWritten_.normals == 0) return false;
        return !line.last || std::memchr(line.text.data(), '-', line.text.size()) != nullptr;
    }

    void renumber(const ObjLine& line) {
        std::string& out = lineText_;
        out.clear();
        if (line.first) {
            out += line.indent;
            out += line.keyword();
            corners_.emplace(Renumber{this});
        }
        corners_->feed(line.words(), out);
        if (line.last) {
            corners_->end(out);
            corners_.reset();
            out += lineEndText(line.end);
        }
        write(out);
    }

    // One kind of line as a corner's field names it: 0 a vertex, 1 a texture coordinate, 2 a normal.
    struct Kind {
        std::uint64_t KindCounts::*count;
        const std::vector<Shift>& shifts;
        std::uint64_t sourceLines;
    };
    Kind kindOf(int field) const {
        if (field == 0) return {&KindCounts::vertices, plan_.vertexShifts, plan_.vertices};
        if (field == 1) return {&KindCounts::coordinates, plan_.coordinateShifts, plan_.coordinates};
        return {&KindCounts::normals, plan_.normalShifts, plan_.normals};
    }

    bool anyLinesAdded() const {
        return !plan_.addedVertices.empty() || !plan_.addedCoordinates.empty() || !plan_.addedNormals.empty();
    }

    std::uint64_t addedOf(int field) const {
        return field == 0 ? plan_.addedVertices.size() : field == 1 ? plan_.addedCoordinates.size() : plan_.addedNormals.size();
    }

    // An index of an element that is not rewritten, as the cut mesh numbers the same line.
    std::int64_t renumbered(int field, std::int64_t index) const {
        const Kind kind = kindOf(field);
        if (index > 0) {
            // One past the last line names none, over every added line too (in an element that
            // cannot be read: the cut refuses any other).
            const auto line = static_cast<std::uint64_t>(index - 1);
            const std::uint64_t added = line < kind.sourceLines ? shiftAt(kind.shifts, line) : addedOf(field);
            return index + static_cast<std::int64_t>(added);
        }
        // Counting back: over the lines added between, as far as the line it names.
        const std::uint64_t above = linesAbove_.*kind.count;
        const auto added = static_cast<std::int64_t>(addedWritten_.*kind.count);
        const auto back = static_cast<std::uint64_t>(-index);
        const std::int64_t between = back <= above ? added - static_cast<std::int64_t>(shiftAt(kind.shifts, above - back)) : added;
        return index - between;
    }

    struct Renumber {
        const CutCopy* copy;
        std::int64_t operator()(int field, std::int64_t index) const { return copy->renumbered(field, index); }
    };

    void writeRewritten() {
        const RewrittenElement& element = plan_.rewritten[nextRewritten_++];
        writeAdded(element.addedBefore);
        for (const std::vector<CutCorner>& part : element.parts) {
            std::string& out = lineText_;
            out.assign(indent_);
            out += element.isFace ? 'f' : 'l';
            for (const CutCorner& corner : part) {
                appendCorner(out, {numberOf(corner.vertex), numberOf(corner.coordinate), numberOf(corner.normal)});
            }
            out += lineEndText(lineEnd_);
            write(out);
        }
    }

    // A line from 0 as its number in the file; noLine as none.
    static std::uint64_t numberOf(std::uint64_t line) { return line == noLine ? 0 : line + 1; }

    // The next added lines of each kind, in order.
    void writeAdded(const KindCounts& count) {
        for (std::uint64_t k = 0; k < count.vertices; ++k) {
            writePoint("v ", vertices_.valueOf(plan_.vertices + addedWritten_.vertices++));
        }
        for (std::uint64_t k = 0; k < count.coordinates; ++k) {
            const UvPoint& uv = plan_.addedCoordinates[static_cast<std::size_t>(addedWritten_.coordinates++)];
            char text[maxUvLineLength];
            write({text, formatUvLine(UvPair{static_cast<float>(uv.u), static_cast<float>(uv.v)}, lineEnd_, text)});
        }
        for (std::uint64_t k = 0; k < count.normals; ++k) {
            writePoint("vn ", normals_.valueOf(plan_.normals + addedWritten_.normals++));
        }
    }

    // The nearest float of each number, in the shortest form that reads back to it.
    void writePoint(std::string_view keyword, const Point3& value) {
        std::string& out = lineText_;
        out.assign(keyword);
        for (std::size_t k = 0; k < 3; ++k) {
            if (k > 0) out += ' ';
            char digits[32];
            out.append(digits, std::to_chars(digits, digits + sizeof digits, static_cast<float>(value[k])).ptr);
        }
        out += lineEndText(lineEnd_);
        write(out);
    }

    void write(std::string_view bytes) {
        if (bytes.empty() || !written_.ok()) return;
        endsWithLineEnd_ = bytes.back() == '\n' || bytes.back() == '\r';
        written_ = output_.write(bytes.data(), bytes.size());
    }

    const CutPlan& plan_;
    TileOutput& output_;
    Result<void> written_;
    AddedPoints vertices_;
    AddedPoints normals_;
    bool endsWithLineEnd_ = true;  // an empty file needs no line end before the added lines
    LineEnd lineEnd_ = LineEnd::Lf;  // the last line end the source has, for the lines written
    KindCounts linesAbove_;    // the source's lines read so far
    KindCounts addedWritten_;  // the added lines written so far
    std::uint64_t texCoordLines_ = 0;
    std::size_t nextWordless_ = 0;
    std::uint64_t elements_ = 0;
    std::size_t nextRewritten_ = 0;
    bool rewriting_ = false;
    bool renumbering_ = false;
    bool started_ = false;  // passesAsText has started the line that line() is given
    std::optional<RenumberedCorners<Renumber>> corners_;
    std::string indent_;
    std::string lineText_;
};

}  // namespace

Result<void> writeCut(const Source& source, const CutPlan& plan, const std::string& outPath, const RunOptions& run) {
    TileOutput output(outPath, outputBufferSize);
    if (auto created = output.create(source.path()); !created.ok()) return created;
    CutCopy copy(plan, output);
    ObjReader reader(copy,
                     kindBit(LineKind::Vertex) | kindBit(LineKind::TexCoord) | kindBit(LineKind::Normal) |
                         kindBit(LineKind::Face) | kindBit(LineKind::Polyline) | kindBit(LineKind::Point),
                     CountedRuns{CutCopy::countedKinds});
    Result<void> read = source.read(0, source.size(), run.stopRequested, {},
                                    [&](const char* begin, const char* end) { reader.feed(begin, end); });
    if (!read.ok()) return read;
    reader.finish();
    if (!copy.readAsPlanned()) return failure(Error{Error::Step::ReadSource, source.path(), Errc::sourceChanged});
    copy.finish();
    if (!copy.written().ok()) return copy.written();
    if (auto unchanged = source.checkUnchanged(); !unchanged.ok()) return unchanged;
    if (auto ended = output.endWriting(run.syncToDisk); !ended.ok()) return ended;
    if (run.syncToDisk) {
        if (auto synced = output.waitForDisk(); !synced.ok()) return synced;
    }
    return output.publish();
}

}  // namespace quorvane
