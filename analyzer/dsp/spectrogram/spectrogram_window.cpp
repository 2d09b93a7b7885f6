/*
 * Keeps each window's name and cosine-sum coefficients in one table, used to turn names into
 * windows and back and to fill a window of length N.
 */
#include "spectrogram_window.h"

#include <cmath>

namespace {
struct Named {
    SpectrogramWindow window;
    const char* name;
    double c0, c1, c2, c3; // c0 - c1 cos x + c2 cos 2x - c3 cos 3x
};
constexpr Named kWindows[] = {
    {SpectrogramWindow::Hann, "hann", 0.5, 0.5, 0, 0},
    {SpectrogramWindow::Hamming, "hamming", 0.54, 0.46, 0, 0},
    {SpectrogramWindow::BlackmanHarris, "blackman-harris", 0.35875, 0.48829, 0.14128, 0.01168},
    {SpectrogramWindow::Rectangular, "rectangular", 1, 0, 0, 0},
};

const Named& Find(SpectrogramWindow window)
{
    for (const Named& n : kWindows)
        if (n.window == window)
            return n;
    // An unknown value falls back to the first entry, Hann.
    return kWindows[0];
}
} // namespace

std::optional<SpectrogramWindow> SpectrogramWindowByName(const std::string& name)
{
    for (const Named& n : kWindows)
        if (name == n.name)
            return n.window;
    return std::nullopt;
}

const char* SpectrogramWindowName(SpectrogramWindow window)
{
    return Find(window).name;
}

std::vector<float> SpectrogramWindowTable(SpectrogramWindow window, int N)
{
    const Named& c = Find(window);
    std::vector<float> w(std::size_t(N > 0 ? N : 0));
    for (int n = 0; n < N; ++n) {
        // Dividing by N rather than N - 1 makes the window periodic: Hann with N = 4 gives 0, 0.5,
        // 1, 0.5.
        const double x = 2.0 * M_PI * n / N;
        w[std::size_t(n)] = float(c.c0 - c.c1 * std::cos(x) + c.c2 * std::cos(2 * x) - c.c3 * std::cos(3 * x));
    }
    return w;
}
