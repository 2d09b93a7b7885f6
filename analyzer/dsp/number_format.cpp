/*
 * Formats doubles as text. FormatN writes a fixed number of decimals and groups the integer part
 * in threes, taking both separators from the single NumberSeparators object that Separators()
 * returns, so changing that object changes every later call. FormatWhole rounds halves away from
 * zero and does no grouping. RoundHalfEven rounds under the current floating-point rounding mode.
 */
#include "number_format.h"

#include <cmath>
#include <cstdio>

NumberSeparators& Separators()
{
    static NumberSeparators separators;
    return separators;
}

std::string FormatN(double value, int decimals)
{
    // NaN and infinities never reach snprintf, so grouping only ever sees digits.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string text(buf);
    bool negative = !text.empty() && text[0] == '-';
    std::string digits = negative ? text.substr(1) : text;
    std::size_t dot = digits.find('.');
    std::string whole = dot == std::string::npos ? digits : digits.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : digits.substr(dot + 1);

    const NumberSeparators& sep = Separators();
    std::string grouped;
    int n = int(whole.size());
    for (int i = 0; i < n; ++i) {
        grouped += whole[i];
        int left = n - 1 - i;
        // A separator follows a digit when a positive multiple of three digits remain after it:
        // for "1234567" (n = 7) that is after '1' (left 6) and after '4' (left 3), giving
        // 1,234,567 when the separator is a comma.
        if (left > 0 && left % 3 == 0)
            grouped += sep.thousands;
    }
    std::string out = negative ? "-" + grouped : grouped;
    if (decimals > 0)
        out += sep.decimal + fraction;
    return out;
}

std::string FormatWhole(double value)
{
    if (!std::isfinite(value))
        return FormatN(value, 0);
    double r = std::round(value);  // halves away from zero
    char buf[400];
    // Turns a rounded -0.0, as from -0.4, into 0.0 so the text is "0" and not "-0".
    std::snprintf(buf, sizeof buf, "%.0f", r == 0 ? 0.0 : r);
    return buf;
}

long long RoundHalfEven(double value)
{
    return static_cast<long long>(std::nearbyint(value));  // default rounding mode: to even
}
