#include "own_face_files.h"

#include <charconv>
#include <cstring>

#include "uvtiles/uv_numbers.h"

namespace quorvane {

namespace {

// An indentation longer than this is written out as it comes, to every file, rather than held
// until the line shows where it goes: blanks at a line's start change nothing in any file.
constexpr std::size_t maxHeldIndentation = 64 * 1024;
constexpr char byteOrderMark[] = "\xEF\xBB\xBF";

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// The first line end byte in p..end, or end.
const char* findLineEnd(const char* p, const char* end) {
    const void* lineFeed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    const char* stop = lineFeed != nullptr ? static_cast<const char*>(lineFeed) : end;
    const void* carriageReturn = std::memchr(p, '\r', static_cast<std::size_t>(stop - p));
    return carriageReturn != nullptr ? static_cast<const char*>(carriageReturn) : stop;
}

// An index as the source wrote it, from 1 or counting back from the lines so far, from 0.
std::uint64_t absoluteIndex(std::int64_t raw, std::uint64_t soFar) {
    return raw > 0 ? static_cast<std::uint64_t>(raw - 1) : soFar - static_cast<std::uint64_t>(-raw);
}

}  // namespace

OwnFaceFiles::OwnFaceFiles(const FaceScanResult& scan, const SplitOptions& options, PassOutputs& outputs,
                           FileRange files, std::string sourcePath)
    : scan_(scan), lineEnds_(options.lineEnds), offset_(options.offsetCoordinates), sourcePath_(std::move(sourcePath)),
      outputs_(outputs), files_(files) {}

// The file of a tile's cell among this range's, or outputs_.size().
std::size_t OwnFaceFiles::fileOf(TileCell cell) {
    const std::size_t file = outputs_.fileOf(cell, lastFile_);
    return file >= files_.first && file < files_.last ? file : outputs_.size();
}

void OwnFaceFiles::passOn(const char* p, std::size_t size) {
    const char* end = p + size;
    if (afterCr_ && p < end) {
        afterCr_ = false;
        const bool lineFeed = *p == '\n';
        endLine(lineFeed ? LineEnd::CrLf : LineEnd::Cr);
        if (lineFeed) ++p;
    }
    while (p < end) {
        switch (state_) {
        case State::Head: p = readHead(p, end); break;
        case State::Routed: p = readRouted(p, end); break;
        case State::Element: p = readElement(p, end); break;
        }
    }
}

// Holds the line's start until its first word is known: the word decides where the line goes.
const char* OwnFaceFiles::readHead(const char* p, const char* end) {
    while (p < end) {
        const char c = *p;
        if (byteOrderMarkBytes_ < 3 && head_.size() == byteOrderMarkBytes_ && c == byteOrderMark[byteOrderMarkBytes_]) {
            head_.push_back(c);
            ++p;
            if (++byteOrderMarkBytes_ == 3) {  // a whole mark begins every file
                writeToAll(head_.data(), head_.size());
                head_.clear();
            }
            wordStart_ = head_.size();
            continue;
        }
        byteOrderMarkBytes_ = 3;  // a part of a mark stays with the first line, before its word
        const bool inWord = head_.size() > wordStart_;
        if (!inWord && ElementLine::isBlank(c)) {
            head_.push_back(c);
            if (head_.size() > maxHeldIndentation) {
                writeToAll(head_.data(), head_.size());
                head_.clear();
            }
            wordStart_ = head_.size();
            ++p;
            continue;
        }
        if (ElementLine::isBlank(c) || isLineEnd(c)) {
            routeLine();
            return p;
        }
        head_.push_back(c);
        ++p;
        if (head_.size() - wordStart_ > 2) {  // longer than any word looked for
            routeToAll();
            writeToTargets(head_.data(), head_.size());
            state_ = State::Routed;
            return p;
        }
    }
    return p;
}

// The line's first word is known, ended by a blank or a line end: where does the line go?
void OwnFaceFiles::routeLine() {
    const std::string_view word(head_.data() + wordStart_, head_.size() - wordStart_);
    const MeshElements& elements = scan_.elements;
    if (word == "f" || word == "l" || word == "p") {
        startElement();
        return;
    }
    if (word == "v") {
        routeTo(elements.vertices, vertices_++);
    } else if (word == "vn") {
        routeTo(elements.normals, normals_++);
    } else if (word == "o" || word == "g") {
        const std::uint64_t group = groups_++;
        if (elements.groups.used(group)) {
            routeTo(elements.groups, group);
        } else {
            routeToAll();  // a group without elements anywhere is no group the split emptied
        }
    } else {
        routeToAll();
    }
    writeToTargets(head_.data(), head_.size());
    state_ = State::Routed;
}

void OwnFaceFiles::routeTo(const CoordinateOwners& owners, std::uint64_t index) {
    toAll_ = false;
    targets_.clear();
    owners.forEach(index, [&](TileCell cell) {
        const std::size_t file = fileOf(cell);
        if (file < outputs_.live()) targets_.push_back(file);
    });
}

void OwnFaceFiles::routeToAll() {
    toAll_ = true;
    targets_.clear();
}

void OwnFaceFiles::startElement() {
    elementWord_ = head_[wordStart_];
    const std::uint64_t number = elements_++;
    const std::vector<TileCell>& cells = scan_.elements.elementCells;
    if (number >= cells.size()) unlikeScan_ = true;
    elementCell_ = number < cells.size() ? cells[static_cast<std::size_t>(number)] : -1;
    elementFile_ = fileOf(elementCell_);
    if (elementFile_ >= outputs_.live()) {  // another pass's, or a dropped file's
        toAll_ = false;
        targets_.clear();
        state_ = State::Routed;
        return;
    }
    element_.start(elementWord_ == 'f', true);
    elementFed_ = false;
    state_ = State::Element;
}

const char* OwnFaceFiles::readRouted(const char* p, const char* end) {
    const char* lineEnd = findLineEnd(p, end);
    writeToTargets(p, static_cast<std::size_t>(lineEnd - p));
    return endLineAt(lineEnd, end);
}

// The common case reads the whole line in one go; a line a run's end cuts goes a byte at a time.
const char* OwnFaceFiles::readElement(const char* p, const char* end) {
    const char* lineEnd = findLineEnd(p, end);
    if (lineEnd < end && !elementFed_) {
        element_.readWhole(p, lineEnd);
    } else {
        for (const char* c = p; c < lineEnd; ++c) element_.feed(*c);
        elementFed_ = true;
    }
    return endLineAt(lineEnd, end);
}

// At the line end byte at p, or at end: ends the line when its end is known.
const char* OwnFaceFiles::endLineAt(const char* p, const char* end) {
    if (p == end) return end;
    if (*p == '\n') {
        endLine(LineEnd::Lf);
        return p + 1;
    }
    if (p + 1 == end) {  // whether a line feed follows is in the next run
        afterCr_ = true;
        return end;
    }
    const bool crLf = p[1] == '\n';
    endLine(crLf ? LineEnd::CrLf : LineEnd::Cr);
    return p + (crLf ? 2 : 1);
}

// Ends the line, with its line end when it has one; the next line starts.
void OwnFaceFiles::endLine(std::optional<LineEnd> end) {
    if (state_ == State::Element) {
        element_.end();
        writeElement();
        toAll_ = false;
        targets_.assign(1, elementFile_);
    }
    if (end) writeLineEnd(*end);
    state_ = State::Head;
    head_.clear();
    wordStart_ = 0;
}

// The element line with each corner's indices renumbered for its file.
void OwnFaceFiles::writeElement() {
    const MeshElements& elements = scan_.elements;
    const auto& vertices = element_.vertexIndices();
    const auto& textures = element_.textureIndices();
    const auto& normals = element_.normalIndices();
    const bool textured = textures.size() == vertices.size();
    out_.assign(head_);
    for (std::size_t corner = 0; corner < vertices.size(); ++corner) {
        out_.push_back(' ');
        appendNumber(elements.vertices, vertices[corner], vertices_);
        if (textured) {
            out_.push_back('/');
            appendNumber(scan_.owners, textures[corner], coordinates_);
        }
        if (normals[corner] != noIndex) {
            out_.append(textured ? "/" : "//");
            appendNumber(elements.normals, normals[corner], normals_);
        }
    }
    outputs_.write(elementFile_, out_.data(), out_.size());
}

void OwnFaceFiles::appendNumber(const CoordinateOwners& owners, std::int64_t raw, std::uint64_t soFar) {
    const std::uint32_t number = owners.numberIn(absoluteIndex(raw, soFar), elementCell_);
    if (number == 0) unlikeScan_ = true;
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    out_.append(digits, written.ptr);
}

// A texture coordinate goes to the files whose elements use it, moved into 0 to 1 with offset.
void OwnFaceFiles::texCoord(UvPair uv, LineEnd end) {
    if (afterCr_) {
        afterCr_ = false;
        endLine(LineEnd::Cr);
    }
    head_.clear();  // an indentation the splitter passed on: the coordinate line drops it
    wordStart_ = 0;
    byteOrderMarkBytes_ = 3;
    if (lineEnds_ == LineEnds::Crlf && end == LineEnd::Lf) end = LineEnd::CrLf;
    scan_.owners.forEach(coordinates_++, [&](TileCell cell) {
        const std::size_t file = fileOf(cell);
        if (file >= outputs_.live()) return;
        UvPair written = uv;
        if (offset_) {
            const Tile tile = tileOfCell(cell);
            written = {uv.u - static_cast<float>(tile.u), uv.v - static_cast<float>(tile.v)};
        }
        char line[maxUvLineLength];
        outputs_.write(file, line, formatUvLine(written, end, line));
    });
}

void OwnFaceFiles::endText() {
    if (afterCr_) {
        afterCr_ = false;
        endLine(LineEnd::Cr);
    } else if (state_ == State::Head) {
        routeToAll();  // a first word the text ends with, which no line end or blank follows
        writeToTargets(head_.data(), head_.size());
    } else {
        endLine(std::nullopt);
    }
    if (unlikeScan_ || elements_ != scan_.elements.elementCells.size()) {
        // Only a text that changed between the passes reads differently.
        outputs_.fail({SplitFailure::Step::ReadSource, sourcePath_, make_error_code(SplitError::sourceChanged), {}});
    }
}

void OwnFaceFiles::writeToAll(const char* data, std::size_t size) {
    for (std::size_t i = files_.first; i < files_.last; ++i) {
        if (!outputs_.write(i, data, size)) return;  // it and every later file are dropped
    }
}

void OwnFaceFiles::writeToTargets(const char* data, std::size_t size) {
    if (size == 0) return;
    if (toAll_) {
        writeToAll(data, size);
        return;
    }
    for (const std::size_t file : targets_) outputs_.write(file, data, size);
}

void OwnFaceFiles::writeLineEnd(LineEnd end) {
    if (lineEnds_ == LineEnds::Crlf && end == LineEnd::Lf) end = LineEnd::CrLf;
    const std::string_view text = lineEndText(end);
    writeToTargets(text.data(), text.size());
}

}  // namespace quorvane
