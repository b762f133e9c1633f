#include "uv_numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quorvane {

namespace {

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// For a decimal number that from_chars found out of the float range: true when it overflows
// (its magnitude is at least 1), false when it underflows to zero.
bool isAtLeastOne(const char* text, const char* end) {
    constexpr long long saturation = 1'000'000'000'000LL;
    bool seenNonZero = false;
    long long digitExponent = 0;  // power of ten of the first non-zero digit
    const char* p = text;
    for (; p < end && isDigit(*p); ++p) {
        if (seenNonZero) {
            if (digitExponent < saturation) ++digitExponent;
        } else if (*p != '0') {
            seenNonZero = true;
        }
    }
    if (p < end && *p == '.') {
        long long place = 0;
        for (++p; p < end && isDigit(*p); ++p) {
            if (place > -saturation) --place;
            if (!seenNonZero && *p != '0') {
                seenNonZero = true;
                digitExponent = place;
            }
        }
    }
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        for (; p < end && isDigit(*p); ++p) {
            if (exponent < saturation) exponent = exponent * 10 + (*p - '0');
        }
        if (negative) exponent = -exponent;
    }
    return seenNonZero && digitExponent + exponent >= 0;
}

// The usual form of a coordinate, "digits.digits" with at most 7 digits before the point and 8
// after it, read exactly: the integer and the power of ten are exact doubles,
// and with at most 8 decimals no value between a quotient rounded to 53 or more bits and the
// exact quotient can be halfway between two floats, so rounding it to float gives what strtof
// gives. Returns false, touching nothing, for every other form.
bool readPlainDecimal(const char*& text, const char* end, float& value) {
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const char* p = text;
    std::uint64_t digits = 0;  // may wrap for long texts, which are turned down below
    while (p < end && isDigit(*p)) digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
    const auto integerDigits = p - text;
    std::ptrdiff_t decimals = 0;
    if (p < end && *p == '.') {
        const char* firstDecimal = ++p;
        while (p < end && isDigit(*p)) digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
        decimals = p - firstDecimal;
    }
    if (integerDigits + decimals == 0 || integerDigits > 7 || decimals > 8) return false;
    if (p < end && (*p == 'e' || *p == 'E')) return false;
    value = static_cast<float>(static_cast<double>(digits) / powersOfTen[decimals]);
    text = p;
    return true;
}

char* writeUnsigned(std::uint64_t value, char* out) {
    return std::to_chars(out, out + 20, value).ptr;
}

}  // namespace

bool readNumber(const char*& text, const char* end, float& value) {
    const char* p = text;
    while (p < end && isCSpace(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes no '+' and would take a second '-': strtof takes neither after a sign.
    if (p == end || *p == '+' || *p == '-') return false;
    float parsed = 0.0f;
    if (readPlainDecimal(p, end, parsed)) {
        value = negative ? -parsed : parsed;
        text = p;
        return true;
    }
    const auto [next, error] = std::from_chars(p, end, parsed, std::chars_format::general);
    if (error == std::errc::invalid_argument) return false;
    if (error == std::errc::result_out_of_range) {
        parsed = isAtLeastOne(p, next) ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    value = negative ? -parsed : parsed;
    text = next;
    return true;
}

int readUvNumbers(const char* text, const char* end, UvPair& uv) {
    uv = {};
    if (!readNumber(text, end, uv.u)) return 0;
    if (!readNumber(text, end, uv.v)) return 1;
    return 2;
}

std::size_t formatFixed6(float value, char* out) {
    const double widened = value;
    char* p = out;
    if (std::signbit(widened)) *p++ = '-';
    if (std::isnan(widened) || std::isinf(widened)) {
        std::memcpy(p, std::isnan(widened) ? "nan" : "inf", 3);
        return static_cast<std::size_t>(p + 3 - out);
    }
    const double magnitude = std::fabs(widened);
    if (magnitude >= 0x1p43) {
        // Floats this large are whole numbers, so there is nothing to round.
        return static_cast<std::size_t>(
            std::to_chars(p, out + maxFixed6Length, magnitude, std::chars_format::fixed, 6).ptr - out);
    }
    // magnitude = mantissa / 2^shift exactly, with mantissa below 2^24.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value) & 0x7fffffffu;
    const int biasedExponent = static_cast<int>(bits >> 23);
    const std::uint64_t mantissa = biasedExponent == 0 ? (bits & 0x7fffffu) : ((bits & 0x7fffffu) | 0x800000u);
    const int shift = biasedExponent == 0 ? 149 : 150 - biasedExponent;
    std::uint64_t millionths = 0;
    if (shift <= 0) {
        millionths = (mantissa << -shift) * 1'000'000u;
    } else if (shift < 64) {
        const std::uint64_t scaled = mantissa * 1'000'000u;  // below 2^44
        millionths = scaled >> shift;
        const std::uint64_t remainder = scaled & ((std::uint64_t{1} << shift) - 1);
        if (remainder >= (std::uint64_t{1} << (shift - 1))) ++millionths;  // ties away from zero
    }  // else below 2^-40: rounds to zero
    p = writeUnsigned(millionths / 1'000'000u, p);
    *p++ = '.';
    auto decimals = static_cast<std::uint32_t>(millionths % 1'000'000u);
    for (int i = 5; i >= 0; --i) {
        p[i] = static_cast<char>('0' + decimals % 10);
        decimals /= 10;
    }
    return static_cast<std::size_t>(p + 6 - out);
}

std::size_t formatUvLine(UvPair uv, LineEnd end, char* out) {
    char* p = out;
    std::memcpy(p, "vt ", 3);
    p += 3;
    p += formatFixed6(uv.u, p);
    *p++ = ' ';
    p += formatFixed6(uv.v, p);
    const std::string_view ending = lineEndText(end);
    std::memcpy(p, ending.data(), ending.size());
    return static_cast<std::size_t>(p + ending.size() - out);
}

}  // namespace quorvane
