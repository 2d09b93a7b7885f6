#pragma once
// A stricter key decision for decode --strict, separate from the analyser's own: it measures
// the two tones instead of taking the two strongest bins, so that it holds to the usual DTMF
// receiver limits. Per block of 2048 samples (Blackman-Harris window, 67 dB):
//   - in each tone group (row 650..1000 Hz, column 1150..1750 Hz) the strongest bin, its
//     frequency refined between bins (Gaussian interpolation);
//   - each frequency within 2.5 % of a standard tone (697 770 852 941 / 1209 1336 1477 1633):
//     offsets up to 1.5 % pass, 3.5 % and more are rejected;
//   - the two tones within 8 dB of each other (twist);
//   - each tone at least 10 dB above everything else in its group (speech and music have
//     several partials there), and both together at least a third of the block's energy;
//   - each tone at least 1 step of the 8-bit scale in amplitude.
// Blocks are independent: there is no state carried from one to the next.
#include "fft.h"

#include <cstdint>
#include <string>
#include <vector>

class StrictKeyDetector {
public:
    StrictKeyDetector();
    // The key of a block of 2048 captured samples, or "".
    std::string decide(const std::uint8_t* block);

private:
    struct Peak {
        int bin = -1;
        double freq = 0, magnitude = 0;
        int tone = -1; // index of the matched standard tone
    };
    Peak groupPeak(int firstBin, int lastBin, const double* standard) const;

    RealSpectrum spectrum_;
    std::vector<double> samples_, magnitudes_;
};
