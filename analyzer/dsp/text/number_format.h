#pragma once
// Number texts in the manner the whole program shows them.
#include <string>

// Process-wide separators. The decimal separator is "." for the whole program; the thousands
// separator follows the user's locale (the window sets it at start).
struct NumberSeparators {
    std::string decimal = ".";
    std::string thousands = ",";
};
NumberSeparators& Separators();

// "%.Dn": fixed `decimals` digits, thousands separators, the process decimal separator.
// Halves round to even on the binary value, as printf does; a value that rounds to zero has
// no minus sign. NaN and infinities print as "nan", "inf" and "-inf".
std::string FormatN(double value, int decimals = 2);
void AppendFormatN(std::string& out, double value, int decimals = 2);

// A "0" number picture: the value rounded to a whole number, halves away from zero, with a
// minus sign when negative and no separators.
std::string FormatWhole(double value);
void AppendWhole(std::string& out, double value);

// Round to the nearest integer, halves to even. Values beyond the range of long long
// (and NaN) give the nearest end of that range (0 for NaN).
long long RoundHalfEven(double value);
