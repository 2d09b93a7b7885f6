/*
 * Writes numbers as text in the program's formats: fixed decimals with grouped thousands, whole
 * numbers, and half-to-even rounding to long long. Each formatter lets AppendNonFinite handle NaN
 * and infinities first, and each string-returning form wraps its Append form.
 */
#include "number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
bool AppendNonFinite(std::string& out, double value)
{
    if (std::isnan(value))
        out += "nan";
    else if (std::isinf(value))
        out += value < 0 ? "-inf" : "inf";
    else
        return false;
    return true;
}

bool AllZeroDigits(const char* text)
{
    for (; *text; ++text)
        if (*text >= '1' && *text <= '9')
            return false;
    return true;
}
} // namespace

void AppendFormatN(std::string& out, double value, int decimals, const NumberSeparators& sep)
{
    if (AppendNonFinite(out, value))
        return;
    // Clamping to 0..30 decimals keeps the text inside buf, with one byte left for the NUL written
    // after it.
    if (decimals < 0)
        decimals = 0;
    if (decimals > 30)
        decimals = 30;
    char buf[400]; // 309 digits of the largest double, the point and 30 decimals
    // to_chars rounds exactly as printf's "%.*f" does, only faster.
    const auto written =
        std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::fixed, decimals);
    *written.ptr = '\0';
    const char* point = std::strchr(buf, '.');
    const std::size_t whole = point ? std::size_t(point - buf) : std::strlen(buf);

    // Only the magnitude was printed, so the sign is added here, and only when a non-zero digit
    // shows: -0.004 with 2 decimals gives "0.00".
    if (value < 0 && !AllZeroDigits(buf))
        out += '-';
    for (std::size_t i = 0; i < whole; ++i) {
        out += buf[i];
        const std::size_t left = whole - 1 - i;
        // left counts the whole digits still to come; for "1234567" separators follow the 1 and
        // the 4, giving "1,234,567".
        if (left > 0 && left % 3 == 0)
            out += sep.thousands;
    }
    if (point) {
        out += sep.decimal;
        out += point + 1;
    }
}

std::string FormatN(double value, int decimals, const NumberSeparators& sep)
{
    std::string out;
    AppendFormatN(out, value, decimals, sep);
    return out;
}

void AppendWhole(std::string& out, double value)
{
    if (AppendNonFinite(out, value))
        return;
    const double r = std::round(value); // halves away from zero
    char buf[400];
    // Replacing a zero result by +0.0 keeps -0.4, which rounds to -0.0, from printing as "-0".
    const auto written = std::to_chars(buf, buf + sizeof buf, r == 0 ? 0.0 : r, std::chars_format::fixed, 0);
    out.append(buf, written.ptr);
}

std::string FormatWhole(double value)
{
    std::string out;
    AppendWhole(out, value);
    return out;
}

long long RoundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    const double r = std::nearbyint(value); // default rounding mode: halves to even
    // As a double, 9223372036854775807 is 2^63, just past the range, so anything at or above it
    // clamps; -2^63 is exact, and between the two the cast is defined.
    if (r >= 9223372036854775807.0)
        return std::numeric_limits<long long>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<long long>::min();
    return static_cast<long long>(r);
}
