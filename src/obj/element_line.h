// One "f", "l" or "p" line's corners, as the face scan and the per-tile meshes read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "digits.h"
#include "obj_reader.h"
#include "quorvane/error.h"

namespace quorvane {

// A corner's normal index when it has none.
inline constexpr std::int64_t noIndex = std::numeric_limits<std::int64_t>::min();

// An element line's corners, read from the text after its keyword: a whole line in one go
// (readWhole), or a piece at a time (feed) where the line is too long to be held whole. A corner
// is "v", "v/vt", "v/vt/vn" or "v//vn" with optionally signed whole numbers; anything else makes
// the line unreadable. With keepAll, the vertex and normal indices are kept too.
class ElementLine {
public:
    void start(bool isFace, bool keepAll = false) {
        isFace_ = isFace;
        keepAll_ = keepAll;
        vertexIndices_.clear();
        normalIndices_.clear();
        corners_ = 0;
        untexturedCorners_ = 0;
        unreadable_ = false;
        tooMany_ = false;
        comment_ = false;
        textureIndices_.clear();
        startToken();
        inToken_ = false;
    }

    void feed(std::string_view piece) {
        for (const char c : piece) feed(c);
    }

    void end() { endToken(); }

    // A whole line's rest after its keyword, its line end excluded: the same as feeding it, but
    // a corner of the usual form is read in one go; any other goes byte by byte.
    void readWhole(std::string_view rest) {
        const char* p = rest.data();
        const char* end = p + rest.size();
        while (p < end) {
            if (isBlank(*p)) {
                ++p;
                continue;
            }
            if (*p == '#') return;  // a comment to the line's end
            if (const char* next = readPlainCorner(rest.data(), p, end)) {
                p = next;
                continue;
            }
            const char* tokenEnd = p;
            while (tokenEnd < end && !isBlank(*tokenEnd)) ++tokenEnd;
            for (const char* c = p; c < tokenEnd; ++c) feed(*c);
            endToken();
            p = tokenEnd;
        }
    }

    // An element line as the reader hands it over, whole or a piece at a time, after start: its
    // corners follow the first piece's keyword, and the last piece ends it.
    void take(const ObjLine& line) {
        const std::string_view corners = line.words();
        if (line.first && line.last) {
            readWhole(corners);
        } else {
            feed(corners);
        }
        if (line.last) end();
    }

    bool isFace() const { return isFace_; }
    std::size_t corners() const { return corners_; }
    std::size_t untexturedCorners() const { return untexturedCorners_; }
    bool unreadable() const { return unreadable_; }
    bool tooMany() const { return tooMany_; }
    const std::vector<std::int64_t>& textureIndices() const { return textureIndices_; }
    // keepAll: for each corner, its vertex index and its normal index or noIndex.
    const std::vector<std::int64_t>& vertexIndices() const { return vertexIndices_; }
    const std::vector<std::int64_t>& normalIndices() const { return normalIndices_; }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t'; }

    void feed(char c) {
        if (comment_) return;
        if (isBlank(c)) {
            endToken();
            return;
        }
        if (!inToken_ && c == '#') {
            comment_ = true;
            return;
        }
        inToken_ = true;
        if (c >= '0' && c <= '9') {
            if (value_ > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
                unreadable_ = true;  // and the value stops growing
            } else {
                value_ = value_ * 10 + (c - '0');
            }
            digits_ = true;
        } else if (c == '/') {
            endField();
            if (++field_ > 2) unreadable_ = true;
        } else if ((c == '-' || c == '+') && !digits_ && !signed_) {
            signed_ = true;
            negative_ = c == '-';
        } else {
            unreadable_ = true;
        }
    }

    // A corner of the form "v", "v/vt", "v/vt/vn" or "v//vn", with optionally signed numbers of
    // up to 18 digits, that starts at p and ends at a blank or at end: returns where it ends.
    // Returns nullptr, having changed nothing, for anything else. begin..end is readable: numbers
    // of up to 7 digits are read eight bytes at a time (digits.h).
    const char* readPlainCorner(const char* begin, const char* p, const char* end) {
        std::int64_t values[3] = {};
        bool present[3] = {};
        for (int field = 0;; ++field) {
            const bool sign = p < end && (*p == '-' || *p == '+');
            const bool negative = sign && *p == '-';
            if (sign) ++p;
            const bool wanted = field == 1 || keepAll_;  // else only the texture index's value is wanted
            std::int64_t value = 0;
            const char* digits = p;
            std::uint64_t word = 0;
            unsigned count = 8;
            if constexpr (digits::wordsWork) {
                word = digits::load(p, begin, end);
                count = digits::leading(word);
            }
            if (count < 8) {
                p += count;
                if (wanted && count > 0) value = static_cast<std::int64_t>(digits::value(word, count));
            } else {
                while (p < end && *p >= '0' && *p <= '9') ++p;
                if (p - digits > 18) return nullptr;  // longer numbers byte by byte
                if (wanted) {
                    for (const char* d = digits; d < p; ++d) value = value * 10 + (*d - '0');
                }
            }
            if (sign && p == digits) return nullptr;
            present[field] = p > digits;
            values[field] = negative ? -value : value;
            if (p == end || isBlank(*p)) break;
            if (*p != '/' || field == 2) return nullptr;
            ++p;
        }
        if (!present[0]) return nullptr;
        addCorner(values[0], present[1] ? values[1] : noIndex, present[2] ? values[2] : noIndex);
        return p;
    }

    // A corner's indices are held only as far as maxElementCorners, which bounds a line's memory;
    // an element of more corners is too many whichever of them are held. texture and normal:
    // noIndex where the corner has none (a plain index, not an optional: the optional's flag,
    // stored as a byte and read back with its value, stalled the hot loop).
    void addCorner(std::int64_t vertex, std::int64_t texture, std::int64_t normal) {
        const bool textured = texture != noIndex;
        ++corners_;
        if (!textured) ++untexturedCorners_;
        if (corners_ > maxElementCorners) {
            tooMany_ = true;
            return;
        }
        if (!textured && !keepAll_) return;
        if (textured) textureIndices_.push_back(texture);
        if (keepAll_) {
            vertexIndices_.push_back(vertex);
            normalIndices_.push_back(normal);
        }
    }

    void startToken() {
        field_ = 0;
        value_ = 0;
        digits_ = false;
        signed_ = false;
        negative_ = false;
        vertexRead_ = false;
        vertex_ = 0;
        texture_ = noIndex;
        normal_ = noIndex;
    }

    void endField() {
        const std::int64_t value = negative_ ? -value_ : value_;
        if (field_ == 0) {
            vertexRead_ = digits_;
            vertex_ = value;
        }
        if (field_ == 1 && digits_) texture_ = value;
        if (field_ == 2 && digits_) normal_ = value;
        if (signed_ && !digits_) unreadable_ = true;
        value_ = 0;
        digits_ = false;
        signed_ = false;
        negative_ = false;
    }

    void endToken() {
        if (!inToken_) return;
        endField();
        if (!vertexRead_) unreadable_ = true;
        addCorner(vertex_, texture_, normal_);
        inToken_ = false;
        startToken();
    }

    bool isFace_ = true;
    bool keepAll_ = false;
    std::size_t corners_ = 0;
    std::size_t untexturedCorners_ = 0;
    bool unreadable_ = false;
    bool tooMany_ = false;
    bool comment_ = false;
    std::vector<std::int64_t> textureIndices_;
    std::vector<std::int64_t> vertexIndices_;
    std::vector<std::int64_t> normalIndices_;
    // The corner being read.
    bool inToken_ = false;
    int field_ = 0;
    std::int64_t value_ = 0;
    bool digits_ = false;
    bool signed_ = false;
    bool negative_ = false;
    bool vertexRead_ = false;
    std::int64_t vertex_ = 0;
    std::int64_t texture_ = noIndex;
    std::int64_t normal_ = noIndex;
};

}  // namespace quorvane
