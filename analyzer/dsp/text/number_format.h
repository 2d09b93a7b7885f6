#pragma once
// Number texts in the manner the whole program shows them.
#include <string>

// The separators of number texts. The program's decimal separator is always "."; the window
// takes the thousands separator from the user's locale and hands both to whoever writes texts.
struct NumberSeparators {
    std::string decimal = ".";
    std::string thousands = ",";
};

// "%.Dn": fixed `decimals` digits with thousands separators. Halves round to even on the
// binary value, as printf does; a value that rounds to zero has no minus sign. NaN and
// infinities print as "nan", "inf" and "-inf".
std::string FormatN(double value, int decimals = 2, const NumberSeparators& sep = {});
void AppendFormatN(std::string& out, double value, int decimals = 2, const NumberSeparators& sep = {});

// A "0" number picture: the value rounded to a whole number, halves away from zero, with a
// minus sign when negative and no separators.
std::string FormatWhole(double value);
void AppendWhole(std::string& out, double value);

// Round to the nearest integer, halves to even. Values beyond the range of long long
// (and NaN) give the nearest end of that range (0 for NaN).
long long RoundHalfEven(double value);
