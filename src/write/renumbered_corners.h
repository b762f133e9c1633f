// An element line's corners written anew with some indices changed, every other byte as it was:
// where the cut adds lines above an element it does not rewrite, that element's indices to lines
// below them (or, counting back, above them) change by the lines added between.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <charconv>

namespace quorvane {

// Renumber: std::int64_t(int field, std::int64_t index), field 0 for a vertex, 1 for a texture
// coordinate, 2 for a normal; index as written (not 0). Out: void(std::string_view).
//
// A corner is read as the library's element reader reads it ("v", "v/vt", "v/vt/vn" or "v//vn",
// each an optionally signed whole number); any other word, and a comment, is written as it is.
// The text may come in pieces: a word is held until it ends, up to maxWord bytes (a longer one
// is no corner the reader takes, and goes out as it comes).
template <class Renumber, class Out>
class RenumberedCorners {
public:
    static constexpr std::size_t maxWord = 1024;

    RenumberedCorners(Renumber renumber, Out out) : renumber_(renumber), out_(out) {}

    // The text after the keyword, a piece at a time; end() after the last.
    void feed(std::string_view piece) {
        std::size_t start = 0;
        for (std::size_t k = 0; k < piece.size(); ++k) {
            const char c = piece[k];
            if (comment_ || passing_) {
                if (passing_ && isBlank(c)) passing_ = false;
                continue;  // goes out with the run
            }
            if (isBlank(c)) {
                flushRun(piece, start, k);
                endWord();
                start = k;  // the blank goes out with the next run
                continue;
            }
            if (word_.empty() && c == '#') {
                flushRun(piece, start, k);
                start = k;
                comment_ = true;
                continue;
            }
            flushRun(piece, start, k);
            start = k + 1;
            word_ += c;
            if (word_.size() > maxWord) {
                out_(std::string_view(word_));
                word_.clear();
                passing_ = true;
            }
        }
        flushRun(piece, start, piece.size());
    }

    void end() { endWord(); }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t'; }

    // Bytes that are no part of a word held: blanks, a comment, a word too long to hold.
    void flushRun(std::string_view piece, std::size_t from, std::size_t to) {
        if (to > from) out_(piece.substr(from, to - from));
    }

    void endWord() {
        if (word_.empty()) return;
        std::string renumbered;
        out_(renumberedCorner(renumbered) ? std::string_view(renumbered) : std::string_view(word_));
        word_.clear();
    }

    // The held word with its indices renumbered, when it is a corner.
    bool renumberedCorner(std::string& into) {
        std::string_view rest = word_;
        for (int field = 0; field < 3; ++field) {
            const std::size_t slash = rest.find('/');
            const std::string_view text = rest.substr(0, slash);
            std::int64_t index = 0;
            if (!readIndex(text, index) || (field == 0 && text.empty())) return false;
            if (index == 0) {
                into += text;
            } else if (const std::int64_t changed = renumber_(field, index); changed == index) {
                into += text;
            } else {
                char digits[24];
                into.append(digits, std::to_chars(digits, digits + sizeof digits, changed).ptr);
            }
            if (slash == std::string_view::npos) return true;
            into += '/';
            rest.remove_prefix(slash + 1);
        }
        return false;  // a fourth field
    }

    // An optionally signed whole number, or nothing (0); false for anything else.
    static bool readIndex(std::string_view text, std::int64_t& index) {
        if (text.empty()) return true;
        const bool negative = text.front() == '-';
        if (negative || text.front() == '+') text.remove_prefix(1);
        if (text.empty()) return false;
        std::int64_t value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9' || value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return false;
            value = value * 10 + (c - '0');
        }
        index = negative ? -value : value;
        return true;
    }

    Renumber renumber_;
    Out out_;
    std::string word_;
    bool comment_ = false;
    bool passing_ = false;
};

}  // namespace quorvane
