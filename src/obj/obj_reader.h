// The one reader of OBJ text. Everything in the library that reads a mesh reads it through this:
// the tile scan, the face scan and the writers of tile files. It alone knows where lines end,
// what a byte-order mark is, and what kind a line is.
//
// - A line ends at a line feed, at a carriage return and line feed, or at a carriage return not
//   followed by a line feed, as OBJ readers take them; the last one may end with the text.
// - A UTF-8 byte-order mark (all three bytes) may open the text; it belongs to no line.
// - A line's kind is told by its first word, after any spaces and tabs: "v", "vn", "f", "l",
//   "p", "o", "g" or "usemtl" followed by a blank or the line's end; a texture coordinate is any
//   line that starts "vt", whatever follows (whether it holds a number is for the caller to
//   read). Any other line, and a word the text ends with, is Other.
//
// The text comes in blocks of any size. The reader hands its consumer the lines of the kinds it
// wants, and every other byte (other lines, the byte-order mark, an indentation too long to
// hold) as text, in order, so that text and lines together are the whole text. Memory stays
// bounded however long a line is: a wanted line is held up to maxHeld bytes from its first word,
// and a longer one comes in pieces, the first of exactly maxHeld bytes; an indentation longer
// than maxHeld goes out as text.
//
// A reader that wants texture coordinates alone skims: it jumps from one 't' to the next and
// looks only at lines that start "vt", so that vertex, normal and face sections pass as long
// runs. It does not count lines.
//
// A reader may hand over lines of some wanted kinds in runs instead of one by one (CountedRuns):
// the whole lines of those kinds that lie in the block come as runs of up to maxCountedRun lines
// of one kind, as the bytes they are, with where each starts. Handing a line over one by one
// cost about 80 instructions more than finding it (callgrind, the cut's writing, which copies
// most lines as they are): a reading that counts lines, or looks at a few of them, passes them at
// about the cost of finding them.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "line_ends.h"

namespace quorvane {

enum class LineKind : std::uint8_t { Vertex, TexCoord, Normal, Face, Polyline, Point, Object, Group, Material, Other };

// A set of kinds, one bit each.
using LineKinds = std::uint16_t;
constexpr LineKinds kindBit(LineKind kind) { return static_cast<LineKinds>(1u << static_cast<unsigned>(kind)); }
// The kinds of the mesh's own lines. A material line comes as text unless it is asked for by
// name, so that readers that copy every other line need not know it; Other always comes as text.
inline constexpr LineKinds everyKind = 0xFF;
inline constexpr LineKinds everyKindAndMaterial = everyKind | kindBit(LineKind::Material);

enum class LineEnd : std::uint8_t { Lf, CrLf, Cr, None };

constexpr std::string_view lineEndText(LineEnd end) {
    switch (end) {
    case LineEnd::Lf: return "\n";
    case LineEnd::CrLf: return "\r\n";
    case LineEnd::Cr: return "\r";
    case LineEnd::None: break;
    }
    return {};
}

// The length of the keyword a line of this kind starts with ("vt" 2, "usemtl" 6); 0 for Other.
constexpr std::size_t keywordLength(LineKind kind) {
    switch (kind) {
    case LineKind::TexCoord:
    case LineKind::Normal: return 2;
    case LineKind::Material: return 6;
    case LineKind::Other: return 0;
    case LineKind::Vertex:
    case LineKind::Face:
    case LineKind::Polyline:
    case LineKind::Point:
    case LineKind::Object:
    case LineKind::Group: break;
    }
    return 1;
}

// A wanted line, or a piece of one longer than the reader holds. The views are valid during the
// call that hands it over.
struct ObjLine {
    LineKind kind = LineKind::Other;
    std::uint64_t number = 0;     // counted from 1; 0 for a reader that skims
    std::string_view indent;      // the blanks before its first word (first piece only)
    std::string_view text;        // from its first word on, without the line end
    LineEnd end = LineEnd::None;  // last piece only; None where the text ends without one
    bool first = true;            // the line starts with this piece
    bool last = true;             // the line ends with this piece

    // The first piece's keyword; a later piece has none.
    std::string_view keyword() const { return first ? text.substr(0, keywordLength(kind)) : std::string_view{}; }
    // What follows the keyword: on the first piece, the text after it; a later piece's whole text.
    std::string_view words() const { return text.substr(keyword().size()); }
};

inline constexpr std::size_t defaultMaxHeld = 64 * 1024;

// The kinds a reader counts in runs (see counted() below), among those it wants.
struct CountedRuns {
    LineKinds kinds = 0;
};

// The most lines of a counted run.
inline constexpr std::uint64_t maxCountedRun = 64;

// Whole lines of one kind, one after another, as a reader that counts them hands them over: their
// bytes, indentation and line ends included, and where each starts. The views are valid during
// the call that hands them over.
struct CountedRun {
    LineKind kind = LineKind::Other;
    std::string_view bytes;
    std::uint64_t lines = 0;
    const std::size_t* starts = nullptr;  // lines + 1 places in bytes: each line's start, then bytes' end

    // Line i's text from its first word on, without its line end, as ObjLine::text holds it.
    std::string_view text(std::uint64_t i) const {
        const char* line = bytes.data() + starts[i];
        const char* next = bytes.data() + starts[i + 1];
        while (line < next && (*line == ' ' || *line == '\t')) ++line;
        while (next > line && (next[-1] == '\n' || next[-1] == '\r')) --next;  // a line holds neither
        return {line, static_cast<std::size_t>(next - line)};
    }
    // What follows the keyword, as ObjLine::words gives it.
    std::string_view words(std::uint64_t i) const { return text(i).substr(keywordLength(kind)); }
};

// Where the first line that starts in p..end starts, for reading a text from the middle: just
// after its first line feed (which always ends a line, alone or after a carriage return), or
// nullptr when it has none.
inline const char* nextLineStart(const char* p, const char* end) {
    const void* lineFeed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return lineFeed != nullptr ? static_cast<const char*>(lineFeed) + 1 : nullptr;
}

// Consumer provides:
//   void text(std::string_view bytes);   // bytes of the text that are no wanted line, in order
//   void line(const ObjLine& line);      // a wanted line or piece
// and may provide:
//   bool passesAsText(const ObjLine& line);
// which is offered each whole wanted line that lies, with its line end, in the block being read,
// before line(). True: the consumer has taken the line as the bytes it is, and they come in the
// text (indentation and line end included), so that a run of lines that go out unchanged costs
// one text() call. False: line() follows at once with the same line.
// A reader made with CountedRuns calls, for the kinds counted:
//   void counted(const CountedRun& run);
// with 1 to maxCountedRun whole lines of that kind, one after another in the block, each shorter
// than what is held, in their place among the text and the lines. A line of a counted kind that
// is not whole in the block, or is longer, comes to line() as any wanted line. Line numbers count
// the lines of a run. A reader that adds carriage returns counts nothing: it hands over each
// line.
template <class Consumer>
class ObjReader {
public:
    // wanted: the kinds handed over as lines. crlf: hand everything over with a carriage return
    // before every line feed that has none (a line's end LF becomes CR LF), as Windows text files
    // are. atTextStart: the first block starts the text, so a byte-order mark may open it (a part
    // of a text read from a line start in its middle has none).
    ObjReader(Consumer& consumer, LineKinds wanted, bool crlf = false, bool atTextStart = true,
              std::size_t maxHeld = defaultMaxHeld)
        : consumer_(consumer), wanted_(wanted & everyKindAndMaterial), skimming_(wanted_ == kindBit(LineKind::TexCoord)),
          crlf_(crlf), maxHeld_(std::max<std::size_t>(maxHeld, 2)), markPossible_(atTextStart) {}

    // counted: kinds among wanted whose whole lines come in runs to counted() (see above).
    ObjReader(Consumer& consumer, LineKinds wanted, CountedRuns counted, bool atTextStart = true)
        : ObjReader(consumer, wanted, false, atTextStart) {
        static_assert(takesCountedRuns, "a reader that counts lines in runs hands them to its consumer's counted()");
        counted_ = counted.kinds & wanted_;
    }

    void feed(const char* p, const char* end) {
        if (markPossible_) p = takeByteOrderMark(p, end);
        if (p < end) readBlock(p, end);
    }

    // The number the next line would have: after a text that ends with a line end, one more than
    // its lines. A reader that skims counts no lines.
    std::uint64_t nextLineNumber() const { return number_; }

    // The text ends: a last line without a line end is handed over.
    void finish() {
        if (markPossible_) endWithoutAMark();
        switch (state_) {
        case State::LineStart: finishLineStart(); break;
        case State::Wanted: endWantedLine(heldCr_ ? LineEnd::Cr : LineEnd::None); break;
        case State::Unwanted: break;  // its bytes are out
        }
        state_ = State::LineStart;
        heldCr_ = false;
        lfMayFollow_ = false;
    }

private:
    enum class State : std::uint8_t {
        LineStart,  // at a line's start; carry_ holds its indentation and first bytes, if any
        Wanted,     // inside a wanted line; carry_ holds it up to maxHeld, unless firstSent_
        Unwanted,   // inside a line that goes out as text
    };

    static constexpr bool takesCountedRuns = requires(Consumer& consumer, const CountedRun& run) { consumer.counted(run); };

    static bool isBlank(char c) { return c == ' ' || c == '\t'; }
    static bool isLineEndByte(char c) { return c == '\n' || c == '\r'; }
    static bool endsWord(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static const char* skipBlanks(const char* p, const char* end) {
        while (p < end && isBlank(*p)) ++p;
        return p;
    }

    // The kind of a line from the bytes of its first word on, held in word[0..size). What comes
    // after them: more bytes (the kind may stay open: nothing), or the end of the text.
    // The most bytes of a line's first word, and the one after it, that decide its kind.
    static constexpr std::size_t kindBytes = 7;  // "usemtl" and a blank

    static std::optional<LineKind> kindOf(const char* word, std::size_t size, bool textEnds) {
        constexpr int needMore = -1;
        constexpr int textEnd = -2;
        const auto at = [&](std::size_t i) -> int {
            if (i < size) return static_cast<unsigned char>(word[i]);
            return textEnds ? textEnd : needMore;
        };
        const auto byWord = [&](std::size_t length, LineKind kind) -> std::optional<LineKind> {
            const int after = at(length);
            if (after == needMore) return std::nullopt;
            return endsWord(after) ? kind : LineKind::Other;
        };
        switch (at(0)) {
        case needMore: return std::nullopt;
        case 'v':
            switch (at(1)) {
            case needMore: return std::nullopt;
            case 't': return LineKind::TexCoord;
            case 'n': return byWord(2, LineKind::Normal);
            default: return byWord(1, LineKind::Vertex);
            }
        case 'f': return byWord(1, LineKind::Face);
        case 'l': return byWord(1, LineKind::Polyline);
        case 'p': return byWord(1, LineKind::Point);
        case 'o': return byWord(1, LineKind::Object);
        case 'g': return byWord(1, LineKind::Group);
        case 'u': {
            constexpr std::string_view keyword = "usemtl";
            for (std::size_t i = 1; i < keyword.size(); ++i) {
                const int c = at(i);
                if (c == needMore) return std::nullopt;
                if (c != keyword[i]) return LineKind::Other;
            }
            return byWord(keyword.size(), LineKind::Material);
        }
        default: return LineKind::Other;
        }
    }

    // The kind of a line whose text and line end, word..next, lie in the block: the common
    // words at once, the rest as kindOf tells them. A byte looked at past the first is inside
    // the line or its end: the line is not empty where it starts with a letter.
    static LineKind kindOfWhole(const char* word, const char* next) {
        const char first = word[0];
        if (first == 'v') {
            const char second = word[1];
            if (second == ' ') return LineKind::Vertex;
            if (second == 't') return LineKind::TexCoord;
            if (second == 'n' && isBlank(word[2])) return LineKind::Normal;
        } else if (first == 'f' && word[1] == ' ') {
            return LineKind::Face;
        }
        return *kindOf(word, static_cast<std::size_t>(next - word), false);
    }

    bool wants(LineKind kind) const { return (wanted_ & kindBit(kind)) != 0; }
    bool counts(LineKind kind) const { return (counted_ & kindBit(kind)) != 0; }
    LineEnd converted(LineEnd end) const { return crlf_ && end == LineEnd::Lf ? LineEnd::CrLf : end; }

    // The line end at p, whose next byte, if p is a carriage return, is in the block.
    static LineEnd endAt(const char* p) {
        if (*p == '\n') return LineEnd::Lf;
        return p[1] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
    }
    static const char* after(const char* p, LineEnd end) { return p + (end == LineEnd::CrLf ? 2 : 1); }

    // The first line end byte in p..end, or end, from the block's masks of line ends (see
    // line_ends.h): each byte of the block is looked at once, however short its lines.
    const char* findLineEnd(const char* p, const char* end) { return lineEnds_.find(p, end); }

    // ---- blocks ----------------------------------------------------------------------------

    const char* takeByteOrderMark(const char* p, const char* end) {
        while (p < end && markHeld_ < 3 && *p == byteOrderMark[markHeld_]) {
            ++markHeld_;
            ++p;
        }
        if (markHeld_ == 3) {
            markPossible_ = false;
            consumer_.text(std::string_view(byteOrderMark, 3));
            return p;
        }
        if (p == end) return p;  // it may go on in the next block
        endWithoutAMark();
        return p;
    }

    // The bytes taken for the start of a mark that did not come begin the first line.
    void endWithoutAMark() {
        markPossible_ = false;
        if (markHeld_ > 0) readBlock(byteOrderMark, byteOrderMark + markHeld_);
    }

    void readBlock(const char* p, const char* end) {
        lineEnds_.reset(p, end);
        if (lfMayFollow_) {
            lfMayFollow_ = false;
            if (*p == '\n') {  // the rest of a line end that went out as text
                addToRun(p, p + 1);
                ++p;
            }
        }
        if (heldCr_ && p < end) p = endHeldCr(p);
        while (p < end) {
            switch (state_) {
            case State::LineStart: p = carry_.empty() && !indentSent_ ? readLines(p, end) : continueLineStart(p, end); break;
            case State::Wanted: p = continueWanted(p, end); break;
            case State::Unwanted: p = continueUnwanted(p, end); break;
            }
        }
        flushRun();
    }

    // The common case: whole lines, one after another, from a line start with nothing held.
    const char* readLines(const char* p, const char* end) {
        while (p < end) {
            if (skimming_) {
                p = skimToTexCoordLine(p, end);
                // Anything but a coordinate line's start, with nothing held, is for the slow path.
                if (p == end || state_ != State::LineStart || !carry_.empty() || indentSent_) return p;
            }
            const char* word = skipBlanks(p, end);
            const char* stop = findLineEnd(word, end);
            const bool endKnown = stop < end && (*stop == '\n' || stop + 1 < end);
            if (!endKnown) return continueLineStart(p, end);  // the line goes on in the next block
            const LineEnd lineEnd = endAt(stop);
            const char* next = after(stop, lineEnd);
            const LineKind kind = kindOfWhole(word, next);
            if (counts(kind) && static_cast<std::size_t>(stop - word) < maxHeld_) {
                p = sendCountedRun(kind, p, next, end);
                continue;
            }
            if (wants(kind)) {
                sendWhole(kind, p, word, stop, lineEnd);
            } else {
                addToRun(p, next);
                ++number_;
            }
            p = next;
        }
        return p;
    }

    // Skimming, at a line's start: passes every line up to the next that starts "vt" and returns
    // its start; or, at the block's end, leaves a last line that may still become one held.
    const char* skimToTexCoordLine(const char* p, const char* end) {
        const char* word = skipBlanks(p, end);
        if (end - word < 2) return continueLineStart(p, end);  // too little of it to tell
        if (word[0] == 'v' && word[1] == 't') return p;
        for (const char* t = p + 1; t < end; ++t) {
            t = static_cast<const char*>(std::memchr(t, 't', static_cast<std::size_t>(end - t)));
            if (t == nullptr) break;
            if (t[-1] != 'v') continue;
            const char* lineStart = skipBlanksBack(t - 1, p);
            if (lineStart > p && isLineEndByte(lineStart[-1])) {
                addToRun(p, lineStart);
                return lineStart;
            }
        }
        const char* lastStart = lastLineStart(p, end);
        if (lastStart == nullptr) {  // the line at p goes on past the block
            addToRun(p, end);
            state_ = State::Unwanted;
            return end;
        }
        addToRun(p, lastStart);
        if (lastStart < end) return continueLineStart(lastStart, end);
        lfMayFollow_ = end[-1] == '\r';
        return end;
    }

    // A counted run: the whole line at lineStart..next, of a counted kind, and the lines after it
    // of the same kind, unindented and whole in the block, up to maxCountedRun. Returns where the
    // next line starts.
    const char* sendCountedRun(LineKind kind, const char* lineStart, const char* next, const char* end) {
        std::uint64_t lines = 1;
        runStarts_[0] = 0;
        const char* p = next;
        while (lines < maxCountedRun && startsLineOf(kind, p, end)) {
            const char* stop = findLineEnd(p, end);
            if (stop == end || (*stop == '\r' && stop + 1 == end)) break;  // its end is in the next block
            if (static_cast<std::size_t>(stop - p) >= maxHeld_) break;      // a long line, in pieces
            runStarts_[lines++] = static_cast<std::size_t>(p - lineStart);
            p = after(stop, endAt(stop));
        }
        runStarts_[lines] = static_cast<std::size_t>(p - lineStart);
        flushRun();
        if constexpr (takesCountedRuns) {
            consumer_.counted(CountedRun{kind, std::string_view(lineStart, runStarts_[lines]), lines, runStarts_});
        }
        number_ += lines;
        return p;
    }

    // Whether the line at p, whose first bytes are in p..end, starts with the keyword of kind,
    // unindented: the common kinds at once, the rest by kindOf.
    static bool startsLineOf(LineKind kind, const char* p, const char* end) {
        const std::size_t size = static_cast<std::size_t>(end - p);
        if (size < 3) return false;
        switch (kind) {
        case LineKind::Vertex: return p[0] == 'v' && isBlank(p[1]);
        case LineKind::TexCoord: return p[0] == 'v' && p[1] == 't';
        case LineKind::Normal: return p[0] == 'v' && p[1] == 'n' && isBlank(p[2]);
        case LineKind::Face: return p[0] == 'f' && isBlank(p[1]);
        case LineKind::Polyline:
        case LineKind::Point:
        case LineKind::Object:
        case LineKind::Group:
        case LineKind::Material:
        case LineKind::Other: break;
        }
        if (isBlank(p[0])) return false;
        return kindOf(p, std::min(size, kindBytes), false) == kind;
    }

    static const char* skipBlanksBack(const char* p, const char* floor) {
        while (p > floor && isBlank(p[-1])) --p;
        return p;
    }

    // Where the last line that starts in p..end starts (end if a line end is the last byte), or
    // nothing when no line starts there after p.
    static const char* lastLineStart(const char* p, const char* end) {
        for (const char* q = end; q > p; --q) {
            if (isLineEndByte(q[-1])) return q;
        }
        return nullptr;
    }

    // ---- a line that began in an earlier block, or runs past this one -----------------------

    const char* continueLineStart(const char* p, const char* end) {
        if (carry_.size() == indentLength_) {  // still in the indentation
            const char* word = skipBlanks(p, end);
            holdIndent(p, word);
            p = word;
            if (p == end) return end;
        }
        // The first word's bytes held so far and those here, up to what decides the kind.
        char word[kindBytes];
        std::size_t size = std::min<std::size_t>(carry_.size() - indentLength_, kindBytes);
        std::memcpy(word, carry_.data() + indentLength_, size);
        for (const char* q = p; size < kindBytes && q < end; ++q) word[size++] = *q;
        const std::optional<LineKind> kind = kindOf(word, size, false);
        if (!kind) {
            carry_.append(p, end);
            return end;
        }
        kind_ = *kind;
        if (wants(kind_)) {
            state_ = State::Wanted;
            return p;
        }
        sendHeldAsText();
        state_ = State::Unwanted;
        return p;
    }

    // Blanks at a line's start are held while they are no longer than maxHeld; a longer
    // indentation goes out as text, all of it.
    void holdIndent(const char* from, const char* to) {
        if (indentSent_) {
            addToRun(from, to);
            return;
        }
        carry_.append(from, to);
        indentLength_ = carry_.size();
        if (indentLength_ <= maxHeld_) return;
        sendHeldAsText();
        indentSent_ = true;
    }

    const char* continueWanted(const char* p, const char* end) {
        if (!firstSent_) {
            const std::size_t room = maxHeld_ - (carry_.size() - indentLength_);
            const char* limit = p + std::min(static_cast<std::size_t>(end - p), room);
            const char* stop = findLineEnd(p, limit);
            if (stop < limit) {
                carry_.append(p, stop);
                if (*stop == '\r' && stop + 1 == end) return holdCr(end);
                const LineEnd lineEnd = endAt(stop);
                endWantedLine(lineEnd);
                return after(stop, lineEnd);
            }
            carry_.append(p, limit);
            if (carry_.size() - indentLength_ < maxHeld_) return limit;
            sendFirstPiece();
            p = limit;
            if (p == end) return end;
        }
        // The rest of a long line, in pieces as it comes.
        const char* stop = findLineEnd(p, end);
        if (stop == end || (*stop == '\r' && stop + 1 == end)) {
            sendPiece(std::string_view(p, static_cast<std::size_t>(stop - p)), false, LineEnd::None);
            return stop == end ? end : holdCr(end);
        }
        const LineEnd lineEnd = endAt(stop);
        sendPiece(std::string_view(p, static_cast<std::size_t>(stop - p)), true, converted(lineEnd));
        endLine();
        return after(stop, lineEnd);
    }

    // A wanted line's last byte here is a carriage return: the next block's first byte says
    // whether a line feed goes with it.
    const char* holdCr(const char* end) {
        heldCr_ = true;
        return end;
    }

    const char* endHeldCr(const char* p) {
        heldCr_ = false;
        const bool lineFeed = *p == '\n';
        endWantedLine(lineFeed ? LineEnd::CrLf : LineEnd::Cr);
        return lineFeed ? p + 1 : p;
    }

    const char* continueUnwanted(const char* p, const char* end) {
        const char* stop = findLineEnd(p, end);
        if (stop == end) {
            addToRun(p, end);
            return end;
        }
        if (*stop == '\r' && stop + 1 == end) {
            addToRun(p, end);
            lfMayFollow_ = true;
            endLine();
            return end;
        }
        const char* next = after(stop, endAt(stop));
        addToRun(p, next);
        endLine();
        return next;
    }

    // At the text's end, at a line start: what is held is a line of its own without a line end.
    void finishLineStart() {
        if (carry_.empty()) return;
        const std::size_t wordSize = carry_.size() - indentLength_;
        kind_ = *kindOf(carry_.data() + indentLength_, wordSize, true);
        if (wants(kind_)) {
            endWantedLine(LineEnd::None);
        } else {
            sendHeldAsText();
            endLine();
        }
    }

    // ---- handing over ----------------------------------------------------------------------

    // A whole line in the block: lineStart..word its indentation, word..stop its text.
    void sendWhole(LineKind kind, const char* lineStart, const char* word, const char* stop, LineEnd lineEnd) {
        std::string_view indent(lineStart, static_cast<std::size_t>(word - lineStart));
        if (indent.size() > maxHeld_) {
            addToRun(lineStart, word);
            indent = {};
        }
        const std::string_view text(word, static_cast<std::size_t>(stop - word));
        kind_ = kind;
        if (text.size() < maxHeld_) {
            const ObjLine line{kind, lineNumber(), indent, text, converted(lineEnd), true, true};
            if (passesAsText(line)) {
                addToRun(word - indent.size(), after(stop, lineEnd));
            } else {
                flushRun();
                send(line);
            }
        } else {
            flushRun();
            send({kind, lineNumber(), indent, text.substr(0, maxHeld_), LineEnd::None, true, false});
            send({kind, lineNumber(), {}, text.substr(maxHeld_), converted(lineEnd), false, true});
        }
        ++number_;
    }

    // The held line, whole, with its end.
    void endWantedLine(LineEnd lineEnd) {
        if (firstSent_) {
            sendPiece({}, true, converted(lineEnd));
        } else {
            flushRun();
            const std::string_view held(carry_);
            send({kind_, lineNumber(), held.substr(0, indentLength_), held.substr(indentLength_), converted(lineEnd), true,
                  true});
        }
        endLine();
    }

    void sendFirstPiece() {
        flushRun();
        const std::string_view held(carry_);
        send({kind_, lineNumber(), held.substr(0, indentLength_), held.substr(indentLength_), LineEnd::None, true, false});
        firstSent_ = true;
        carry_.clear();
        indentLength_ = 0;
    }

    void sendPiece(std::string_view text, bool last, LineEnd lineEnd) {
        if (text.empty() && !last) return;
        flushRun();
        send({kind_, lineNumber(), {}, text, lineEnd, false, last});
    }

    bool passesAsText(const ObjLine& line) {
        if constexpr (requires { { consumer_.passesAsText(line) } -> std::same_as<bool>; }) {
            return consumer_.passesAsText(line);
        } else {
            return false;
        }
    }

    void send(const ObjLine& line) {
        consumer_.line(line);
        lastTextByte_ = 0;  // a line feed after a line is a new line's, and wants its carriage return
    }

    std::uint64_t lineNumber() const { return skimming_ ? 0 : number_; }

    // The next line starts.
    void endLine() {
        ++number_;
        state_ = State::LineStart;
        carry_.clear();
        indentLength_ = 0;
        indentSent_ = false;
        firstSent_ = false;
    }

    // ---- text ------------------------------------------------------------------------------

    // Bytes of this block that go out as text, gathered while they follow one another.
    void addToRun(const char* from, const char* to) {
        if (from == to) return;
        if (runEnd_ != from) {
            flushRun();
            runBegin_ = from;
        }
        runEnd_ = to;
    }

    void flushRun() {
        if (runBegin_ != runEnd_) sendText(runBegin_, runEnd_);
        runBegin_ = runEnd_ = nullptr;
    }

    void sendHeldAsText() {
        flushRun();
        sendText(carry_.data(), carry_.data() + carry_.size());
        carry_.clear();
        indentLength_ = 0;
    }

    void sendText(const char* p, const char* end) {
        if (p == end) return;
        if (!crlf_) {
            consumer_.text(std::string_view(p, static_cast<std::size_t>(end - p)));
            return;
        }
        while (p < end) p = sendSomeWithCrlf(p, end);
    }

    // Converts and hands over a part of p..end, at most what the scratch space holds; returns
    // where the rest starts.
    const char* sendSomeWithCrlf(const char* p, const char* end) {
        constexpr std::size_t piece = scratchSize / 2;  // each byte may become two
        if (!scratch_) scratch_ = std::make_unique<char[]>(scratchSize);
        const char* pieceEnd = p + std::min(piece, static_cast<std::size_t>(end - p));
        char* out = scratch_.get();
        for (const char* q = p; q < pieceEnd;) {
            const void* found = std::memchr(q, '\n', static_cast<std::size_t>(pieceEnd - q));
            const char* lineFeed = found != nullptr ? static_cast<const char*>(found) : pieceEnd;
            out = std::copy(q, lineFeed, out);
            if (lineFeed > q) lastTextByte_ = lineFeed[-1];
            if (lineFeed == pieceEnd) break;
            if (lastTextByte_ != '\r') *out++ = '\r';
            *out++ = '\n';
            lastTextByte_ = '\n';
            q = lineFeed + 1;
        }
        consumer_.text(std::string_view(scratch_.get(), static_cast<std::size_t>(out - scratch_.get())));
        return pieceEnd;
    }

    static constexpr char byteOrderMark[] = "\xEF\xBB\xBF";
    static constexpr std::size_t scratchSize = 64 * 1024;

    Consumer& consumer_;
    const LineKinds wanted_;
    LineKinds counted_ = 0;  // among wanted_; set only by the constructor
    const bool skimming_;
    const bool crlf_;
    const std::size_t maxHeld_;
    bool markPossible_;
    std::size_t markHeld_ = 0;  // bytes of a byte-order mark seen at the text's start

    State state_ = State::LineStart;
    std::uint64_t number_ = 1;   // of the line being read
    LineKind kind_ = LineKind::Other;
    std::string carry_;          // what is held of the line being read
    std::size_t indentLength_ = 0;  // of carry_, its indentation
    bool indentSent_ = false;    // the line's indentation was too long to hold and went out
    bool firstSent_ = false;     // the line is long: its first piece went out
    bool heldCr_ = false;        // a wanted line ends in the carriage return that ended the last block
    bool lfMayFollow_ = false;   // the last block ended in a carriage return that ended a line

    LineEndIndex lineEnds_;  // of the block being read
    std::size_t runStarts_[maxCountedRun + 1] = {};  // of the counted run being handed over
    const char* runBegin_ = nullptr;
    const char* runEnd_ = nullptr;
    char lastTextByte_ = 0;         // with crlf: the last byte handed over
    std::unique_ptr<char[]> scratch_;  // with crlf: the converted text
};

}  // namespace quorvane
