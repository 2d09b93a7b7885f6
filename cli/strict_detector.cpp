#include "strict_detector.h"

#include "capture_format.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int N = 2048;
constexpr double BinWidth = double(CaptureSampleRate) / N;
constexpr int WindowKind = 1;            // three-term Blackman-Harris, 67 dB
constexpr double CoherentGain = 0.42323; // its c0
constexpr double Lows[4] = {697, 770, 852, 941};
constexpr double Highs[4] = {1209, 1336, 1477, 1633};
constexpr const char* Keys[4] = {"123a", "456b", "789c", "*0#d"};
constexpr double MaxDeviation = 0.025;
constexpr double MaxTwistDb = 8;
constexpr double OtherPeakDb = 10;
constexpr double MinToneShare = 1.0 / 3;
constexpr int LobeBins = 3; // half width of the window's main lobe

int BinOf(double hz)
{
    return int(std::lround(hz / BinWidth));
}
} // namespace

StrictKeyDetector::StrictKeyDetector() : samples_(N), magnitudes_(N / 2) {}

StrictKeyDetector::Peak StrictKeyDetector::groupPeak(int firstBin, int lastBin, const double* standard) const
{
    const double* m = magnitudes_.data();
    Peak p;
    for (int k = firstBin; k <= lastBin; ++k)
        if (p.bin < 0 || m[k] > m[p.bin])
            p.bin = k;
    if (m[p.bin] <= 0)
        return Peak{};
    // Gaussian interpolation: exact for a Gaussian lobe, within a few hundredths of a bin for
    // this window.
    double l = std::log(std::max(m[p.bin - 1], 1e-300)), c = std::log(m[p.bin]),
           r = std::log(std::max(m[p.bin + 1], 1e-300));
    double denominator = l - 2 * c + r;
    double delta = denominator < 0 ? 0.5 * (l - r) / denominator : 0.0;
    delta = std::clamp(delta, -0.5, 0.5);
    p.freq = (p.bin + delta) * BinWidth;
    p.magnitude = m[p.bin];
    for (int t = 0; t < 4; ++t)
        if (std::fabs(p.freq / standard[t] - 1) <= MaxDeviation)
            p.tone = t;
    // Nothing else in the group may come near the tone.
    double other = 0;
    for (int k = firstBin; k <= lastBin; ++k)
        if (std::abs(k - p.bin) > LobeBins)
            other = std::max(other, m[k]);
    if (other * std::pow(10.0, OtherPeakDb / 20) > p.magnitude)
        p.tone = -1;
    return p;
}

std::string StrictKeyDetector::decide(const std::uint8_t* block)
{
    for (int j = 0; j < N; ++j)
        samples_[std::size_t(j)] = double(int(block[j]) - 128);
    spectrum_.magnitudes(samples_.data(), N, WindowKind, magnitudes_.data());

    const Peak low = groupPeak(BinOf(650), BinOf(1000), Lows);
    const Peak high = groupPeak(BinOf(1150), BinOf(1750), Highs);
    if (low.tone < 0 || high.tone < 0)
        return {};
    // Amplitude of a sine from its peak bin: |X| = A N c0 / 2 (a little less between bins).
    const double lowAmp = 2 * low.magnitude / (N * CoherentGain);
    const double highAmp = 2 * high.magnitude / (N * CoherentGain);
    if (lowAmp < 1 || highAmp < 1)
        return {};
    if (std::fabs(20 * std::log10(highAmp / lowAmp)) > MaxTwistDb)
        return {};

    // Share of the block's energy in the two main lobes.
    const double* m = magnitudes_.data();
    double total = 0, tones = 0;
    for (int k = 1; k < N / 2; ++k)
        total += m[k] * m[k];
    for (const Peak* p : {&low, &high})
        for (int k = p->bin - LobeBins; k <= p->bin + LobeBins; ++k)
            tones += m[k] * m[k];
    if (tones < MinToneShare * total)
        return {};
    return std::string(1, Keys[low.tone][high.tone]);
}
