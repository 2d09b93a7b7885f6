#pragma once
// The windows a spectrogram's transforms use, by name.
#include <optional>
#include <string>
#include <vector>

enum class SpectrogramWindow {
    Hann,           // 31 dB sidelobes, the usual choice
    Hamming,        // 43 dB, a narrower main lobe
    BlackmanHarris, // four terms, 92 dB: weak tones beside strong ones
    Rectangular,    // no window: the finest resolution, 13 dB sidelobes
};

// "hann", "hamming", "blackman-harris", "rectangular"; nullopt for another name.
std::optional<SpectrogramWindow> SpectrogramWindowByName(const std::string& name);
const char* SpectrogramWindowName(SpectrogramWindow window);

// The periodic window of length N.
std::vector<float> SpectrogramWindowTable(SpectrogramWindow window, int N);
