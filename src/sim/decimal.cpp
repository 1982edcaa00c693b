// Decimal values made integers from their digits.
#include "sim/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace sim {

namespace {

constexpr int64_t kMaxBeforeDigit = (INT64_MAX - 9) / 10;  // a digit more still fits

// Appends one decimal digit to an integer; false when it would not fit.
bool push_digit(int64_t& n, int digit) {
    if (n > kMaxBeforeDigit) return false;
    n = n * 10 + digit;
    return true;
}

}  // namespace

bool scaled_decimal(double value, int scale, int64_t& out) {
    if (!std::isfinite(value)) return false;
    char buf[64];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (r.ec != std::errc()) return false;
    std::string text(buf, r.ptr);  // [-]D[.DDD]e[+-]XX
    bool negative = text[0] == '-';
    size_t e_at = text.find('e');
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e_at; ++i)
        if (text[i] != '.') digits += text[i];
    // value = digits * 10^(exponent - (digits - 1)); the point after `whole` digits once scaled
    long whole = std::strtol(text.c_str() + e_at + 1, nullptr, 10) + 1 + scale;
    int64_t n = 0;
    for (long i = 0; i < whole; ++i) {
        int digit = i < (long)digits.size() ? digits[(size_t)i] - '0' : 0;
        if (!push_digit(n, digit)) return false;
    }
    bool half_or_more = whole >= 0 && whole < (long)digits.size() && digits[(size_t)whole] >= '5';
    if (half_or_more && n == INT64_MAX) return false;
    if (half_or_more) ++n;
    out = negative ? -n : n;
    return true;
}

}  // namespace sim
