#pragma once
// Power spectra of eight windowed real frames at once, in single precision.
//
// Each vector lane holds one frame, so every step of the transform is the same for all lanes
// and no data moves between lanes: the eight frames are packed as N/2 complex values (even
// samples real, odd imaginary), transformed by radix-4 decimation in frequency (bit-reversed
// output, read through an index table), and split into the bins of the real transform. Single
// precision leaves rounding noise near -130 dB below full scale at N = 1024, far under what a
// spectrogram shows and under the quantisation floor of 16-bit sound.
#include <cstddef>
#include <vector>

class FrameBatchTransform {
public:
    static constexpr int Lanes = 8;

    // N a power of two, 16 .. 65536.
    explicit FrameBatchTransform(int N);

    int size() const { return N_; }
    int bins() const { return N_ / 2 + 1; }

    // |X_k|^2 for k = 0 .. N/2 of frames[l][0..N-1] times window[0..N-1], lane l of bin k at
    // out[k * Lanes + l]. Unscaled: a sine of amplitude A in the middle of bin k gives
    // (A * sum(window) / 2)^2.
    void powers(const float* const frames[Lanes], const float* window, float* out);

private:
    struct Stage {
        int q = 0; // quarter span
        std::vector<float> w1r, w1i, w2r, w2i, w3r, w3i;
    };

    int N_, M_;
    std::vector<int> reversed_; // bit reversal over log2(M) bits
    std::vector<Stage> stages_; // radix-4 stages from span M down
    bool radix2Last_ = false;   // log2(M) odd: a last stage of span 2
    std::vector<float> splitR_, splitI_; // e^{-2 pi i k/N}, k < M
    std::vector<float> re_, im_;         // M vectors of Lanes each
};
