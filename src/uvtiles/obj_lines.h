// Splits an OBJ text, fed in blocks of any size, into what the tile scan and the tile writer
// need: texture-coordinate lines, parsed, and everything else as runs of bytes to pass on
// unchanged.
//
// A line is every byte up to and including its line feed, or to the end of the text. A line
// whose first two bytes are "vt" and whose text after them starts with a readable number is a
// texture coordinate; a "vt" line without one is passed on unchanged like any other line.
// Lines may be of any length; memory stays bounded because a "vt" line is held only up to
// maxHeldVtBytes, and its numbers are read from that much of it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "uv_numbers.h"
#include "uv_pair.h"

namespace quorvane {

inline constexpr std::size_t defaultMaxHeldVtBytes = 64 * 1024;

// Handler must provide:
//   void passOn(const char* bytes, std::size_t size);   // bytes to copy unchanged
//   void texCoord(UvPair uv, bool crlf);                 // a texture-coordinate line
// Runs given to passOn point into the fed block and are valid only during that call.
template <class Handler>
class ObjLineSplitter {
public:
    explicit ObjLineSplitter(Handler& handler, std::size_t maxHeldVtBytes = defaultMaxHeldVtBytes)
        : handler_(handler), maxHeld_(std::max<std::size_t>(maxHeldVtBytes, 2)) {}

    void feed(const char* p, const char* end) {
        const char* run = p;  // start of the bytes not yet passed on
        while (p < end) {
            switch (state_) {
            case State::LineStart:
                p = atLineStart(p, end, run);
                break;
            case State::OtherLine:
                p = toNextLine(p, end);
                break;
            case State::AfterV:
                p = afterV(p, run);
                break;
            case State::HeldVtLine:
                p = continueHeldVtLine(p, end);
                run = p;
                break;
            case State::VtLineTail:
                p = skipVtLineTail(p, end);
                run = p;
                break;
            }
        }
        passOn(run, end);
    }

    // Ends the text: a last line without a line feed is handled here.
    void finish() {
        switch (state_) {
        case State::AfterV:
            handler_.passOn("v", 1);
            break;
        case State::HeldVtLine:
            endHeldVtLine(false);
            break;
        case State::VtLineTail:
            handler_.texCoord(heldUv_, false);
            break;
        case State::LineStart:
        case State::OtherLine:
            break;
        }
        state_ = State::LineStart;
        held_.clear();
    }

private:
    enum class State {
        LineStart,   // nothing of the current line seen yet
        OtherLine,   // inside a line that is passed on unchanged
        AfterV,      // the line's first byte, 'v', ended the last block
        HeldVtLine,  // inside a "vt" line, its bytes so far in held_
        VtLineTail,  // past the held part of a long texture-coordinate line
    };

    void passOn(const char* begin, const char* end) {
        if (begin < end) handler_.passOn(begin, static_cast<std::size_t>(end - begin));
    }

    const char* toNextLine(const char* p, const char* end) {
        const void* lineFeed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (lineFeed == nullptr) return end;
        state_ = State::LineStart;
        return static_cast<const char*>(lineFeed) + 1;
    }

    const char* atLineStart(const char* p, const char* end, const char*& run) {
        if (p[0] != 'v') {
            state_ = State::OtherLine;
            return p;
        }
        if (end - p == 1) {
            passOn(run, p);
            run = end;
            state_ = State::AfterV;
            return end;
        }
        if (p[1] != 't') {
            state_ = State::OtherLine;
            return p;
        }
        passOn(run, p);
        // The common case: the whole line is in this block and short enough to read in place.
        const std::size_t searchable = std::min(static_cast<std::size_t>(end - p), maxHeld_);
        const void* lineFeed = std::memchr(p + 2, '\n', searchable - 2);
        if (lineFeed != nullptr) {
            const char* next = static_cast<const char*>(lineFeed) + 1;
            endVtLine(p, next, true);
            run = next;
            return next;
        }
        held_.assign(p, 2);
        run = p + 2;
        state_ = State::HeldVtLine;
        return p + 2;
    }

    const char* afterV(const char* p, const char*& run) {
        if (*p == 't') {
            held_.assign("vt", 2);
            run = p + 1;
            state_ = State::HeldVtLine;
            return p + 1;
        }
        handler_.passOn("v", 1);
        state_ = State::OtherLine;
        return p;
    }

    const char* continueHeldVtLine(const char* p, const char* end) {
        const std::size_t room = maxHeld_ - held_.size();
        const std::size_t take = std::min(static_cast<std::size_t>(end - p), room);
        const void* lineFeed = std::memchr(p, '\n', take);
        if (lineFeed != nullptr) {
            const char* next = static_cast<const char*>(lineFeed) + 1;
            held_.append(p, static_cast<std::size_t>(next - p));
            endHeldVtLine(true);
            return next;
        }
        held_.append(p, take);
        if (held_.size() == maxHeld_) decideLongVtLine();
        return p + take;
    }

    // A "vt" line longer than what is held: its numbers are read from the held part.
    void decideLongVtLine() {
        if (readUvNumbers(held_.data() + 2, held_.data() + held_.size(), heldUv_) > 0) {
            lastByte_ = held_.back();
            state_ = State::VtLineTail;
        } else {
            handler_.passOn(held_.data(), held_.size());
            state_ = State::OtherLine;
        }
        held_.clear();
    }

    const char* skipVtLineTail(const char* p, const char* end) {
        const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (found == nullptr) {
            lastByte_ = end[-1];
            return end;
        }
        const char* lineFeed = static_cast<const char*>(found);
        const char before = lineFeed > p ? lineFeed[-1] : lastByte_;
        handler_.texCoord(heldUv_, before == '\r');
        state_ = State::LineStart;
        return lineFeed + 1;
    }

    void endHeldVtLine(bool hasLineFeed) {
        endVtLine(held_.data(), held_.data() + held_.size(), hasLineFeed);
        held_.clear();
        state_ = State::LineStart;
    }

    // begin..end is a whole "vt" line, its line feed included when it has one.
    void endVtLine(const char* begin, const char* end, bool hasLineFeed) {
        UvPair uv;
        if (readUvNumbers(begin + 2, end, uv) == 0) {
            handler_.passOn(begin, static_cast<std::size_t>(end - begin));
            return;
        }
        const bool crlf = hasLineFeed && end - begin >= 4 && end[-2] == '\r';
        handler_.texCoord(uv, crlf);
    }

    Handler& handler_;
    const std::size_t maxHeld_;
    State state_ = State::LineStart;
    std::string held_;
    UvPair heldUv_;
    char lastByte_ = 0;
};

}  // namespace quorvane
