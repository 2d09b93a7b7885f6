/*
 * Evaluates the cosine-sum windows of the level spectrum and maps window names to kind numbers
 * through the table in window.h.
 */
#include "window.h"

#include <cmath>

namespace {
struct WindowCoefficients {
    double c0, c1, c2, c3;
};
constexpr WindowCoefficients kWindows[6] = {
    {1, 0, 0, 0},                         // (unused)
    {0.42323, 0.49755, 0.07922, 0},       // 1: three-term Blackman-Harris, 67 dB
    {0.44959, 0.49364, 0.05677, 0},       // 2: three-term Blackman-Harris, 54 dB
    {0.35875, 0.48829, 0.14128, 0.01168}, // 3: four-term Blackman-Harris, 92 dB
    {0.40217, 0.49703, 0.09392, 0.00183}, // 4: four-term Blackman-Harris, 72 dB
    {1, 0, 0, 0},                         // 5: rectangular
};
} // namespace

double WindowValue(int windowKind, int n, int N)
{
    // Any kind outside 1..5 falls back to the rectangular row.
    const WindowCoefficients& c = kWindows[(windowKind >= 1 && windowKind <= 5) ? windowKind : 5];
    double x = 2.0 * M_PI * n / N;
    // With the alternating signs a window reaches 1.0 at n = N/2; kind 3 gives 0.35875 - 0.48829 +
    // 0.14128 - 0.01168 = 0.00006 at n = 0.
    return c.c0 - c.c1 * std::cos(x) + c.c2 * std::cos(2 * x) - c.c3 * std::cos(3 * x);
}

int WindowKindByName(std::string_view name)
{
    for (const WindowKindName& w : WindowKindNames)
        if (name == w.name)
            return w.kind;
    return 0;
}

std::string WindowKindNameList()
{
    std::string list;
    for (const WindowKindName& w : WindowKindNames)
        list += (list.empty() ? "" : ", ") + std::string(w.name);
    return list;
}
