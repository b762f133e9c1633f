// Splits an OBJ text, fed in blocks of any size, into what the tile scan and the tile writer
// need: texture-coordinate lines, parsed, and everything else as runs of bytes to pass on
// unchanged.
//
// A line is every byte up to and including its line feed, or to the end of the text. A line
// whose first two bytes are "vt" and whose text after them starts with a readable number is a
// texture coordinate; a "vt" line without one is passed on unchanged like any other line.
//
// Only "vt" lines are looked at: the splitter jumps from one 't' to the next and checks whether
// it is the second byte of a line, so the vertex, normal and face sections of a mesh pass as
// long runs. Lines may be of any length; memory stays bounded because a "vt" line is held only
// up to maxHeldVtBytes, and its numbers are read from that much of it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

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
        if (p == end) return;
        blockStart_ = p;
        switch (state_) {
        case State::AfterV:
            p = afterV(p, end);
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
        byteBeforeBlock_ = end[-1];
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
        case State::Text:
            break;
        }
        state_ = State::Text;
        byteBeforeBlock_ = '\n';
        held_.clear();
    }

private:
    enum class State {
        Text,        // between "vt" lines
        AfterV,      // a line's first byte, 'v', ended the last block
        HeldVtLine,  // inside a "vt" line, its bytes so far in held_
        VtLineTail,  // past the held part of a long texture-coordinate line
    };

    void passOn(const char* begin, const char* end) {
        if (begin < end) handler_.passOn(begin, static_cast<std::size_t>(end - begin));
    }

    bool isLineStart(const char* p) const { return (p > blockStart_ ? p[-1] : byteBeforeBlock_) == '\n'; }

    // Passes on everything up to the next "vt" line, handles that line, and so on to the end of
    // the block.
    void scanText(const char* p, const char* end) {
        const char* run = p;
        while (p < end) {
            const char* vt = nullptr;
            if (end - p >= 2 && p[0] == 'v' && p[1] == 't' && isLineStart(p)) {
                vt = p;  // the common case in a block of coordinates: the next line is one too
            } else {
                const void* found = std::memchr(p, 't', static_cast<std::size_t>(end - p));
                if (found == nullptr) break;
                const char* t = static_cast<const char*>(found);
                p = t + 1;
                if (t == blockStart_ || t[-1] != 'v' || !isLineStart(t - 1)) continue;
                vt = t - 1;
            }
            passOn(run, vt);
            p = startVtLine(vt, end);
            run = p;
            if (state_ != State::Text) return;
        }
        // Hold back a 'v' that starts a line: with the next block it may begin a "vt" line.
        if (run < end && end[-1] == 'v' && isLineStart(end - 1)) {
            passOn(run, end - 1);
            state_ = State::AfterV;
            return;
        }
        passOn(run, end);
    }

    // vt points at a "vt" line's 'v'; returns where the text after the line starts.
    const char* startVtLine(const char* vt, const char* end) {
        // The common case: the whole line is in this block and short enough to read in place.
        const std::size_t searchable = std::min(static_cast<std::size_t>(end - vt), maxHeld_);
        const void* lineFeed = std::memchr(vt + 2, '\n', searchable - 2);
        if (lineFeed != nullptr) {
            const char* next = static_cast<const char*>(lineFeed) + 1;
            endVtLine(vt, next, true);
            return next;
        }
        held_.assign(vt, vt + 2);
        state_ = State::HeldVtLine;
        return continueHeldVtLine(vt + 2, end);
    }

    const char* afterV(const char* p, const char* end) {
        if (*p == 't') {
            held_.assign(1, 'v');
            state_ = State::HeldVtLine;
            return continueHeldVtLine(p, end);
        }
        handler_.passOn("v", 1);
        state_ = State::Text;
        return p;
    }

    const char* continueHeldVtLine(const char* p, const char* end) {
        const std::size_t room = maxHeld_ - held_.size();
        const std::size_t take = std::min(static_cast<std::size_t>(end - p), room);
        const void* lineFeed = std::memchr(p, '\n', take);
        if (lineFeed != nullptr) {
            const char* next = static_cast<const char*>(lineFeed) + 1;
            held_.insert(held_.end(), p, next);
            endHeldVtLine(true);
            return next;
        }
        held_.insert(held_.end(), p, p + take);
        p += take;
        if (held_.size() < maxHeld_) return p;
        decideLongVtLine();
        // A texture coordinate skips the rest of its line; any other line's rest is plain text,
        // which holds no line start before its line feed.
        return state_ == State::VtLineTail ? skipVtLineTail(p, end) : p;
    }

    // A "vt" line longer than what is held: its numbers are read from the held part.
    void decideLongVtLine() {
        if (readUvNumbers(held_.data() + 2, held_.data() + held_.size(), heldUv_) > 0) {
            lastByte_ = held_.back();
            state_ = State::VtLineTail;
        } else {
            handler_.passOn(held_.data(), held_.size());
            state_ = State::Text;
        }
        held_.clear();
    }

    const char* skipVtLineTail(const char* p, const char* end) {
        const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (found == nullptr) {
            if (p < end) lastByte_ = end[-1];
            return end;
        }
        const char* lineFeed = static_cast<const char*>(found);
        const char before = lineFeed > p ? lineFeed[-1] : lastByte_;
        handler_.texCoord(heldUv_, before == '\r');
        state_ = State::Text;
        return lineFeed + 1;
    }

    void endHeldVtLine(bool hasLineFeed) {
        endVtLine(held_.data(), held_.data() + held_.size(), hasLineFeed);
        held_.clear();
        state_ = State::Text;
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
    State state_ = State::Text;
    const char* blockStart_ = nullptr;
    char byteBeforeBlock_ = '\n';  // the last byte of the previous block; a line feed at the start
    std::vector<char> held_;
    UvPair heldUv_;
    char lastByte_ = 0;
};

}  // namespace quorvane
