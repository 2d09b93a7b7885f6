#pragma once
// Fast magnitude spectrum of a windowed real signal: the per-block work of the live analysis.
//
// The signal of length N is packed into N/2 complex values (even samples real, odd imaginary),
// transformed by a radix-4 complex FFT with exact twiddle tables, and split into the bins of
// the real transform. Window and twiddle tables are kept between calls, keyed by length and
// window kind, so a steady stream of blocks allocates nothing. The results equal those of
// WindowedFft up to rounding.
#include <cstddef>
#include <memory>
#include <vector>

class RealSpectrum {
public:
    RealSpectrum();
    ~RealSpectrum();
    RealSpectrum(const RealSpectrum&) = delete;
    RealSpectrum& operator=(const RealSpectrum&) = delete;

    // |X_k| for k = 0 .. N/2 - 1 of x[0..N-1] times the window of `windowKind` (1..5) and
    // length N, written to out[0..N/2-1]. N must be a power of two, at least 2.
    void magnitudes(const double* x, int N, int windowKind, double* out);

    // The cached window of length N (periodic, as WindowValue gives it).
    const std::vector<double>& window(int N, int windowKind);

private:
    struct Plan;
    struct WindowTable {
        int N = 0;
        int kind = 0;
        std::vector<double> w;
    };
    Plan& plan(int N);

    std::vector<std::unique_ptr<Plan>> plans_;
    std::vector<WindowTable> windows_;
    std::vector<double> re_, im_;
};

// One instance per thread, for callers that do not keep their own.
RealSpectrum& ThreadRealSpectrum();
