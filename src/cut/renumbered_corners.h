// An element line's corners written anew with some indices changed, every other byte as it was:
// where the cut adds lines above an element it does not rewrite, that element's indices to lines
// below them (or, counting back, above them) change by the lines added between.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace quorvane {

// Renumber: std::int64_t(int field, std::int64_t index), field 0 for a vertex, 1 for a texture
// coordinate, 2 for a normal; index as written (not 0).
//
// A corner is read as the library's element reader reads it ("v", "v/vt", "v/vt/vn" or "v//vn",
// each an optionally signed whole number); any other word, and a comment, is written as it is.
// The text may come in pieces: a word that a piece ends in is held until it ends, up to maxWord
// bytes (a longer one is no corner the reader takes, and goes out as it comes).
template <class Renumber>
class RenumberedCorners {
public:
    static constexpr std::size_t maxWord = 1024;

    explicit RenumberedCorners(Renumber renumber) : renumber_(renumber) {}

    // The text after the keyword, a piece at a time, appended to out; end() after the last.
    void feed(std::string_view piece, std::string& out) {
        std::size_t k = 0;
        const std::size_t n = piece.size();
        while (k < n) {
            if (comment_) {
                out += piece.substr(k);
                return;
            }
            if (passing_ || !held_.empty()) {
                const std::size_t blank = nextBlank(piece, k);
                if (passing_) {
                    out += piece.substr(k, blank - k);
                } else {
                    hold(piece.substr(k, blank - k), out);
                }
                k = blank;
                if (k == n) return;
                passing_ = false;
                if (!held_.empty()) {
                    writeWord(held_, out);
                    held_.clear();
                }
                continue;
            }
            std::size_t blanks = k;
            while (blanks < n && isBlank(piece[blanks])) ++blanks;
            out += piece.substr(k, blanks - k);
            k = blanks;
            if (k == n) return;
            if (piece[k] == '#') {
                comment_ = true;
                continue;
            }
            const std::size_t blank = nextBlank(piece, k);
            if (blank == n) {  // the word may go on in the next piece
                hold(piece.substr(k), out);
                return;
            }
            writeWord(piece.substr(k, blank - k), out);
            k = blank;
        }
    }

    void end(std::string& out) {
        if (!held_.empty()) writeWord(held_, out);
        held_.clear();
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t'; }

    static std::size_t nextBlank(std::string_view text, std::size_t from) {
        while (from < text.size() && !isBlank(text[from])) ++from;
        return from;
    }

    void hold(std::string_view part, std::string& out) {
        held_ += part;
        if (held_.size() <= maxWord) return;
        out += held_;
        held_.clear();
        passing_ = true;
    }

    // A word with its indices renumbered where it is a corner; as it is otherwise.
    void writeWord(std::string_view word, std::string& out) {
        const std::size_t start = out.size();
        if (!appendRenumbered(word, out)) {
            out.resize(start);
            out += word;
        }
    }

    bool appendRenumbered(std::string_view word, std::string& out) {
        std::string_view rest = word;
        for (int field = 0; field < 3; ++field) {
            const std::size_t slash = rest.find('/');
            const std::string_view text = rest.substr(0, slash);
            std::int64_t index = 0;
            if (!readIndex(text, index) || (field == 0 && text.empty())) return false;
            const std::int64_t renumbered = index == 0 ? 0 : renumber_(field, index);
            if (renumbered == index) {
                out += text;
            } else {
                char digits[24];
                out.append(digits, std::to_chars(digits, digits + sizeof digits, renumbered).ptr);
            }
            if (slash == std::string_view::npos) return true;
            out += '/';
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
    std::string held_;
    bool comment_ = false;
    bool passing_ = false;
};

}  // namespace quorvane
