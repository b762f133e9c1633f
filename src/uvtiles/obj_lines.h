// Splits an OBJ text, fed in blocks of any size, into what the tile scan and the tile writer
// need: texture-coordinate lines, parsed, and everything else as runs of bytes to pass on
// unchanged.
//
// A line ends at a line feed, at a carriage return and line feed, or at a carriage return not
// followed by a line feed, as OBJ readers take them; or at the end of the text. A line that
// starts with "vt", after any spaces and tabs (and, on the first line, a UTF-8 byte-order mark),
// and whose text after the "vt" starts with a readable number is a texture coordinate; its
// indentation is dropped, unless it is longer than the held limit below. A "vt" line without a
// number is passed on unchanged like any other line.
//
// Only "vt" lines are looked at: the splitter jumps from one 't' to the next and checks whether
// it follows a 'v' at a line's start, so the vertex, normal and face sections of a mesh pass as
// long runs. Lines may be of any length; memory stays bounded because a "vt" line is held only
// up to maxHeldVtBytes from its "vt", and its numbers are read from that much of it.
//
// Runs of plain coordinate lines (see plain_uv_line.h) can go to a handler whole instead, their
// numbers neither converted nor printed: the bulk of the work on most meshes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "plain_uv_line.h"
#include "uv_numbers.h"
#include "uv_pair.h"

namespace quorvane {

inline constexpr std::size_t defaultMaxHeldVtBytes = 64 * 1024;
// The most text of plain lines given to a handler at once: bounds what printing them takes.
inline constexpr std::ptrdiff_t maxPlainRun = 64 * 1024;

// Handler must provide:
//   void passOn(const char* bytes, std::size_t size);   // bytes to copy unchanged
//   void texCoord(UvPair uv, LineEnd end);               // a texture-coordinate line
// and may provide, for a run of count plain lines one after another in the text, of one tile
// (or all off the grid) and one line end, in place of a texCoord for each, either
//   void plainCoordinates(const char* printed, std::size_t size, std::uint64_t count,
//                         std::optional<Tile> tile, LineEnd end);   // the lines as printed
// or, for a handler that only counts them,
//   void coordinatesOfTile(std::uint64_t count, std::optional<Tile> tile);
// A coordinate line without a line end is reported as ending in a line feed. Runs given to
// passOn point into the fed block and are valid only during that call.
template <class Handler>
concept PrintsPlainLines = requires(Handler& handler, const char* printed, std::size_t size, std::uint64_t count,
                                    std::optional<Tile> tile, LineEnd end) {
    handler.plainCoordinates(printed, size, count, tile, end);
};
template <class Handler>
concept CountsPlainLines = requires(Handler& handler, std::uint64_t count, std::optional<Tile> tile) {
    handler.coordinatesOfTile(count, tile);
};

template <class Handler>
class ObjLineSplitter {
public:
    // startOffset: where in the text the first block starts, at a line's start; a part of a
    // text after its first line end has no byte-order mark.
    explicit ObjLineSplitter(Handler& handler, std::size_t maxHeldVtBytes = defaultMaxHeldVtBytes,
                             std::uint64_t startOffset = 0)
        : handler_(handler), maxHeld_(std::max<std::size_t>(maxHeldVtBytes, 2)), offset_(startOffset) {}

    void feed(const char* p, const char* end) {
        if (p == end) return;
        blockStart_ = p;
        noteFirstBytes(p, end);
        switch (state_) {
        case State::LinePrefix:
            p = continueLinePrefix(p, end);
            break;
        case State::HeldVtLine:
            p = continueHeldVtLine(p, end);
            break;
        case State::VtLineTail:
            p = skipVtLineTail(p, end);
            break;
        case State::Text:
            break;
        }
        if (state_ == State::Text) scanText(p, end);
        offset_ += static_cast<std::uint64_t>(end - blockStart_);
    }

    // Ends the text: a last line without a line end is handled here.
    void finish() {
        switch (state_) {
        case State::LinePrefix:
            passOn(prefix_);
            break;
        case State::HeldVtLine:
            endHeldVtLine(pendingCr_ ? LineEnd::Cr : LineEnd::Lf);
            break;
        case State::VtLineTail:
            handler_.texCoord(heldUv_, pendingCr_ ? LineEnd::Cr : LineEnd::Lf);
            break;
        case State::Text:
            break;
        }
        state_ = State::LinePrefix;
        pendingCr_ = false;
        indentPassedOn_ = false;
        offset_ = 0;
        prefix_.clear();
        indent_.clear();
        held_.clear();
    }

private:
    enum class State {
        Text,        // inside a line that is not a "vt" line
        LinePrefix,  // at a line's start, after blanks and perhaps a 'v', held in prefix_
        HeldVtLine,  // inside a "vt" line, its bytes so far in held_
        VtLineTail,  // past the held part of a long texture-coordinate line
    };

    static bool isBlank(char c) { return c == ' ' || c == '\t'; }
    static bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

    // The first line end byte in p..end, or end. Two memchr calls beat a loop over the bytes: a
    // carriage return is looked for only before the line feed.
    static const char* findLineEnd(const char* p, const char* end) {
        const void* lineFeed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* stop = lineFeed != nullptr ? static_cast<const char*>(lineFeed) : end;
        const void* carriageReturn = std::memchr(p, '\r', static_cast<std::size_t>(stop - p));
        return carriageReturn != nullptr ? static_cast<const char*>(carriageReturn) : stop;
    }

    void passOn(const char* begin, const char* end) {
        if (begin < end) handler_.passOn(begin, static_cast<std::size_t>(end - begin));
    }
    void passOn(const std::string& bytes) { passOn(bytes.data(), bytes.data() + bytes.size()); }

    void noteFirstBytes(const char* p, const char* end) {
        for (std::uint64_t at = offset_; at < firstBytes_.size() && p < end; ++at) {
            firstBytes_[static_cast<std::size_t>(at)] = *p++;
        }
    }

    // Whether a line starts at p, a position inside the block past its first byte. A block's first
    // byte in the Text state is never one: a line start at a block's edge is the LinePrefix state.
    bool startsLine(const char* p) const {
        if (p <= blockStart_) return false;
        if (isLineEnd(p[-1])) return true;
        const bool afterByteOrderMark = offset_ + static_cast<std::uint64_t>(p - blockStart_) == 3 &&
                                        firstBytes_ == std::array<char, 3>{'\xEF', '\xBB', '\xBF'};
        return afterByteOrderMark;
    }

    // Passes on everything up to the next "vt" line, handles that line, and so on to the end of
    // the block.
    void scanText(const char* p, const char* end) {
        const char* run = p;
        while (p < end) {
            const char* v = nullptr;
            const char* lineStart = nullptr;
            if (end - p >= 2 && p[0] == 'v' && p[1] == 't' && startsLine(p)) {
                v = lineStart = p;  // the common case in a block of coordinates: the next line is one too
            } else {
                const void* found = std::memchr(p, 't', static_cast<std::size_t>(end - p));
                if (found == nullptr) break;
                const char* t = static_cast<const char*>(found);
                p = t + 1;
                if (t == blockStart_ || t[-1] != 'v') continue;
                v = lineStart = t - 1;
                while (lineStart > blockStart_ && isBlank(lineStart[-1])) --lineStart;
                if (!startsLine(lineStart)) continue;
            }
            const char* indent = keepsIndent(v - lineStart) ? v : lineStart;
            passOn(run, indent);
            p = startVtLine(indent, v, end);
            run = p;
            if (state_ != State::Text) return;
        }
        // Hold back a line's start that the next block may make a "vt" line: blanks and a 'v'.
        const char* prefixStart = end;
        if (prefixStart > run && prefixStart[-1] == 'v') --prefixStart;
        while (prefixStart > run && isBlank(prefixStart[-1])) --prefixStart;
        if (startsLine(prefixStart)) {
            passOn(run, prefixStart);
            state_ = State::LinePrefix;
            continueLinePrefix(prefixStart, end);
            return;
        }
        passOn(run, end);
    }

    // An indentation longer than what is held is passed on rather than held; the coordinate line
    // keeps it, whatever the block sizes.
    bool keepsIndent(std::ptrdiff_t size) const { return static_cast<std::size_t>(size) > maxHeld_; }

    // In the LinePrefix state: takes blanks and a 'v' until the line shows what it is.
    const char* continueLinePrefix(const char* p, const char* end) {
        while (p < end) {
            if (!prefix_.empty() && prefix_.back() == 'v') {
                if (*p != 't') break;
                prefix_.pop_back();
                indent_.swap(prefix_);
                prefix_.clear();
                held_.assign("vt");
                state_ = State::HeldVtLine;
                return continueHeldVtLine(p + 1, end);
            }
            if (*p == 'v') {
                prefix_.push_back('v');
                ++p;
                continue;
            }
            const char* blanks = p;
            while (p < end && isBlank(*p)) ++p;
            if (p == blanks) break;
            if (indentPassedOn_) {
                passOn(blanks, p);
                continue;
            }
            prefix_.append(blanks, p);
            if (keepsIndent(static_cast<std::ptrdiff_t>(prefix_.size()))) {
                passOn(prefix_);
                prefix_.clear();
                indentPassedOn_ = true;
            }
        }
        if (p == end) return end;
        // Not a "vt" line.
        passOn(prefix_);
        prefix_.clear();
        indentPassedOn_ = false;
        state_ = State::Text;
        return p;
    }

    // v points at a "vt" line's 'v', after its held indentation; returns where the text after the
    // line starts.
    const char* startVtLine(const char* indent, const char* v, const char* end) {
        if constexpr (PrintsPlainLines<Handler> || CountsPlainLines<Handler>) {
            if (const char* next = passPlainRun(v, end)) return next;
        }
        // The common case: the whole line is in this block and short enough to read in place.
        const char* limit = v + std::min(static_cast<std::size_t>(end - v), maxHeld_);
        const char* lineEnd = findLineEnd(v + 2, limit);
        if (lineEnd < limit && (*lineEnd == '\n' || lineEnd + 1 < end)) {
            const LineEnd kind = lineEndAt(lineEnd);
            const char* next = lineEnd + (kind == LineEnd::CrLf ? 2 : 1);
            endVtLine(indent, v, v, next, kind);
            return next;
        }
        indent_.assign(indent, v);
        held_.assign(v, v + 2);
        state_ = State::HeldVtLine;
        return continueHeldVtLine(v + 2, end);
    }

    // Gives the handler the run of plain lines of one tile and line end that starts at v, all in
    // this block; returns where the text after it starts, or nullptr when the line at v is not
    // plain. A line longer than what is held is read from its held part, so it is left to that.
    const char* passPlainRun(const char* v, const char* end) {
        PlainUvLine line;
        if (!readPlainUvLine(v, end, line) || line.size > maxHeld_) return nullptr;
        const Tile tile = line.tile;
        const LineEnd kind = line.end;
        const char* next = v;
        std::uint64_t count = 0;
        bool asInText = true;  // the lines so far are as printed: passed on where they are
        printed_.clear();
        do {
            if constexpr (PrintsPlainLines<Handler>) {
                if (asInText && !line.printed) {
                    asInText = false;
                    printed_.assign(v, next);
                }
                if (!asInText) {
                    char text[maxPrintedPlainLine];
                    printed_.append(text, printPlainUvLine(line, text));
                }
            }
            next += line.size;
            ++count;
        } while (next - v < maxPlainRun && readPlainUvLine(next, end, line) && line.size <= maxHeld_ &&
                 line.tile == tile && line.end == kind);
        const std::optional<Tile> gridTile = tile.u < 0 ? std::nullopt : std::optional<Tile>(tile);
        if constexpr (PrintsPlainLines<Handler>) {
            const char* text = asInText ? v : printed_.data();
            const std::size_t size = asInText ? static_cast<std::size_t>(next - v) : printed_.size();
            handler_.plainCoordinates(text, size, count, gridTile, kind);
        } else {
            handler_.coordinatesOfTile(count, gridTile);
        }
        return next;
    }

    // The line end at p, whose next byte, if p is a carriage return, is in the block.
    static LineEnd lineEndAt(const char* p) {
        if (*p == '\n') return LineEnd::Lf;
        return p[1] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
    }

    // After a carriage return that ended the last block: a line feed at p belongs to it.
    const char* endAfterCr(const char* p, LineEnd& kind) {
        pendingCr_ = false;
        kind = *p == '\n' ? LineEnd::CrLf : LineEnd::Cr;
        return kind == LineEnd::CrLf ? p + 1 : p;
    }

    const char* continueHeldVtLine(const char* p, const char* end) {
        if (p == end) return p;
        if (pendingCr_) {
            LineEnd kind;
            const char* next = endAfterCr(p, kind);
            if (kind == LineEnd::CrLf) held_.push_back('\n');
            endHeldVtLine(kind);
            return kind == LineEnd::Cr ? startLineAtBlockStart(next, end) : next;
        }
        const std::size_t room = maxHeld_ - held_.size();
        const char* limit = p + std::min(static_cast<std::size_t>(end - p), room);
        const char* lineEnd = findLineEnd(p, limit);
        if (lineEnd < limit) {
            if (*lineEnd == '\r' && lineEnd + 1 == end) {  // whether a line feed follows is in the next block
                held_.append(p, end);
                pendingCr_ = true;
                return end;
            }
            const LineEnd kind = lineEndAt(lineEnd);
            const char* next = lineEnd + (kind == LineEnd::CrLf ? 2 : 1);
            held_.append(p, next);
            endHeldVtLine(kind);
            return next;
        }
        held_.append(p, limit);
        if (held_.size() < maxHeld_) return limit;
        decideLongVtLine();
        // A texture coordinate skips the rest of its line; any other line's rest is plain text.
        return state_ == State::VtLineTail ? skipVtLineTail(limit, end) : limit;
    }

    // A "vt" line longer than what is held: its numbers are read from the held part.
    void decideLongVtLine() {
        if (readUvNumbers(held_.data() + 2, held_.data() + held_.size(), heldUv_) > 0) {
            state_ = State::VtLineTail;
        } else {
            passOn(indent_);
            passOn(held_);
            state_ = State::Text;
        }
        indent_.clear();
        held_.clear();
        indentPassedOn_ = false;
    }

    const char* skipVtLineTail(const char* p, const char* end) {
        if (p == end) return p;
        LineEnd kind = LineEnd::Lf;
        const char* next = nullptr;
        if (pendingCr_) {
            next = endAfterCr(p, kind);
        } else {
            const char* lineEnd = findLineEnd(p, end);
            if (lineEnd == end) return end;
            if (lineEnd + 1 == end && *lineEnd == '\r') {
                pendingCr_ = true;
                return end;
            }
            kind = lineEndAt(lineEnd);
            next = lineEnd + (kind == LineEnd::CrLf ? 2 : 1);
        }
        handler_.texCoord(heldUv_, kind);
        state_ = State::Text;
        return next == blockStart_ ? startLineAtBlockStart(next, end) : next;
    }

    // A line that ended with the last block's carriage return leaves the next one starting at
    // this block's first byte, which the Text state cannot see as a line start.
    const char* startLineAtBlockStart(const char* p, const char* end) {
        state_ = State::LinePrefix;
        return continueLinePrefix(p, end);
    }

    void endHeldVtLine(LineEnd kind) {
        endVtLine(indent_.data(), indent_.data() + indent_.size(), held_.data(), held_.data() + held_.size(), kind);
        indent_.clear();
        held_.clear();
        indentPassedOn_ = false;
        pendingCr_ = false;
        state_ = State::Text;
    }

    // v..end is a whole "vt" line, its line end included when it has one, and indent..indentEnd
    // its indentation not yet passed on.
    void endVtLine(const char* indent, const char* indentEnd, const char* v, const char* end, LineEnd kind) {
        UvPair uv;
        if (readUvNumbers(v + 2, end, uv) == 0) {
            passOn(indent, indentEnd);
            passOn(v, end);
            return;
        }
        handler_.texCoord(uv, kind);
    }

    Handler& handler_;
    const std::size_t maxHeld_;
    State state_ = State::LinePrefix;  // the text starts at a line's start
    const char* blockStart_ = nullptr;
    std::uint64_t offset_ = 0;               // of the block in the text
    std::array<char, 3> firstBytes_{};       // of the text, to know a byte-order mark
    std::string prefix_;                     // LinePrefix: the held blanks and 'v'
    bool indentPassedOn_ = false;            // LinePrefix: the indentation was too long to hold
    std::string indent_;                     // HeldVtLine: the line's held indentation
    std::string held_;                       // HeldVtLine: the line from its "vt"
    bool pendingCr_ = false;                 // the held part ends in a carriage return that ends the line
    UvPair heldUv_;
    std::string printed_;  // a run of plain lines as printed, when they are not so in the text
};

}  // namespace quorvane
