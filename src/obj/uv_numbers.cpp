#include "uv_numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "digits.h"

namespace quorvane {

namespace {

// ' ', or '\t', '\n', '\v', '\f' and '\r', which follow one another: two comparisons for every
// byte before a number.
bool isCSpace(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }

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
// gives. Returns false, touching nothing, for every other form. begin..end is readable: the
// digits are read eight at a time (digits.h).
[[gnu::always_inline]] inline bool readPlainDecimal(const char* begin, const char*& text, const char* end, float& value) {
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const char* p = text;
    std::uint64_t digits = 0;
    std::ptrdiff_t integerDigits = 0;
    std::ptrdiff_t decimals = 0;
    if constexpr (digits::wordsWork) {
        static constexpr std::uint64_t scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        const std::uint64_t integerWord = digits::load(p, begin, end);
        const unsigned integerCount = digits::leading(integerWord);
        if (integerCount > 7) return false;
        if (integerCount > 0) digits = digits::value(integerWord, integerCount);
        integerDigits = integerCount;
        p += integerCount;
        // The byte after the digits, from the word (0 past end).
        if (((integerWord >> (8 * integerCount)) & 0xFFu) == '.') {
            ++p;
            const std::uint64_t decimalWord = digits::load(p, begin, end);
            const unsigned decimalCount = digits::leading(decimalWord);
            if (decimalCount == 8 && p + 8 < end && isDigit(p[8])) return false;  // more than 8 decimals
            if (decimalCount > 0) digits = digits * scales[decimalCount] + digits::value(decimalWord, decimalCount);
            decimals = decimalCount;
            p += decimalCount;
        }
    } else {
        while (p < end && isDigit(*p)) digits = digits * 10 + static_cast<unsigned>(*p++ - '0');  // may wrap: turned down below
        integerDigits = p - text;
        if (p < end && *p == '.') {
            const char* firstDecimal = ++p;
            while (p < end && isDigit(*p)) digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
            decimals = p - firstDecimal;
        }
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


// readNumber, with begin..end readable around text. Inlined into its callers: a coordinate
// line's two numbers are a quarter of a face scan's work, and the call's own cost was a tenth of
// theirs (measured with callgrind).
[[gnu::always_inline]] inline bool readNumberIn(const char* begin, const char*& text, const char* end, float& value) {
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
    if (readPlainDecimal(begin, p, end, parsed)) {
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

}  // namespace

bool readNumber(const char*& text, const char* end, float& value) { return readNumberIn(text, text, end, value); }

int readUvNumbers(const char* text, const char* end, UvPair& uv) {
    const char* begin = text;
    uv = {};
    if (!readNumberIn(begin, text, end, uv.u)) return 0;
    if (!readNumberIn(begin, text, end, uv.v)) return 1;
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

namespace {

// Writes the whole number magnitude + delta or, when subtract, magnitude - delta (magnitude a
// float of 2^43 or more, so a whole number, and far above delta), with six zero decimals.
char* writeWholeMoved(float magnitude, bool subtract, int delta, char* p) {
    char digits[maxFixed6Length + 1] = {'0'};  // one digit more, for a carry
    char* end =
        std::to_chars(digits + 1, digits + sizeof digits, static_cast<double>(magnitude), std::chars_format::fixed, 0).ptr;
    // Decimal addition or subtraction of delta, from the last digit, with carry or borrow.
    int carry = subtract ? -delta : delta;
    for (char* d = end; carry != 0 && d-- > digits;) {
        int digit = (*d - '0') + carry;
        carry = 0;
        while (digit < 0) {
            digit += 10;
            --carry;
        }
        carry += digit / 10;
        *d = static_cast<char>('0' + digit % 10);
    }
    const char* first = digits;
    while (first + 1 < end && *first == '0') ++first;
    p = std::copy(first, static_cast<const char*>(end), p);
    std::memcpy(p, ".000000", 7);
    return p + 7;
}

}  // namespace

std::size_t formatMovedFixed6(float value, int by, char* out) {
    if (by == 0 || !std::isfinite(value)) return formatFixed6(value, out);
    char* p = out;
    const float magnitude = std::fabs(value);
    if (magnitude < 0x1p-21f) {
        // Within 2^-21, under half a millionth, of -by: that is what it rounds to.
        *p++ = '-';
        p = writeUnsigned(static_cast<std::uint64_t>(by), p);
        std::memcpy(p, ".000000", 7);
        return static_cast<std::size_t>(p + 7 - out);
    }
    if (magnitude >= 0x1p43f) {
        if (value < 0) *p++ = '-';
        return static_cast<std::size_t>(writeWholeMoved(magnitude, value > 0, by, p) - out);
    }
    // value = ±mantissa / 2^shift exactly, shift at most 44, so value - by is a whole number of
    // 2^-shift below 2^53: exact in 64 bits.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
    const int shift = 150 - static_cast<int>(bits >> 23);
    const std::int64_t mantissa = (bits & 0x7fffffu) | 0x800000u;
    const std::int64_t scaledValue = shift >= 0 ? mantissa : mantissa << -shift;
    const int fractionBits = std::max(shift, 0);
    const std::int64_t moved = (value < 0 ? -scaledValue : scaledValue) - (std::int64_t{by} << fractionBits);
    const auto size = static_cast<std::uint64_t>(moved < 0 ? -moved : moved);
    std::uint64_t whole = size >> fractionBits;
    const std::uint64_t fraction = size & ((std::uint64_t{1} << fractionBits) - 1);
    // The fraction in millionths, rounded half away from zero: fraction * 10^6 / 2^fractionBits,
    // as fraction * 15625 / 2^(fractionBits - 6) so that it stays below 2^64.
    std::uint64_t millionths = 0;
    if (fractionBits <= 6) {
        millionths = (fraction * 1'000'000u) >> fractionBits;  // exact: 2^6 divides 10^6
    } else {
        const std::uint64_t scaled = fraction * 15625u;
        const int dropped = fractionBits - 6;
        millionths = scaled >> dropped;
        if (((scaled >> (dropped - 1)) & 1u) != 0) ++millionths;
    }
    if (millionths == 1'000'000u) {
        ++whole;
        millionths = 0;
    }
    if (moved < 0) *p++ = '-';
    p = writeUnsigned(whole, p);
    *p++ = '.';
    for (int i = 5; i >= 0; --i) {
        p[i] = static_cast<char>('0' + millionths % 10);
        millionths /= 10;
    }
    return static_cast<std::size_t>(p + 6 - out);
}

std::size_t formatUvLine(UvPair uv, LineEnd end, char* out, Tile movedBy) {
    char* p = out;
    std::memcpy(p, "vt ", 3);
    p += 3;
    p += formatMovedFixed6(uv.u, movedBy.u, p);
    *p++ = ' ';
    p += formatMovedFixed6(uv.v, movedBy.v, p);
    const std::string_view ending = lineEndText(end);
    std::memcpy(p, ending.data(), ending.size());
    return static_cast<std::size_t>(p + ending.size() - out);
}

}  // namespace quorvane
