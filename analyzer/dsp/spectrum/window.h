#pragma once
// The window kinds of the level spectrum: cosine sums numbered 1..5 (5 is rectangular), and the
// names the analyser's FFT_window property and the command line give them, in one table.
#include <string>
#include <string_view>

enum { WindowKindFirst = 1, WindowKindRectangular = 5 };

// w(n) of the periodic window of length N for the given kind.
double WindowValue(int windowKind, int n, int N);

struct WindowKindName {
    const char* name; // "dB_<highest side lobe>", as FFT_window names it
    int kind;
};
// In the order of the analyser's FFT_window values (dB_0 first).
inline constexpr WindowKindName WindowKindNames[] = {
    {"dB_0", WindowKindRectangular}, {"dB_54", 2}, {"dB_67", 1}, {"dB_72", 4}, {"dB_92", 3}};

// The kind a name selects; 0 for an unknown name.
int WindowKindByName(std::string_view name);
// "dB_0, dB_54, ...": the names for a usage text.
std::string WindowKindNameList();
