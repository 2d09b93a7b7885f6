// The batched single-precision transform against a direct DFT in double precision.
#include "frame_batch_transform.h"
#include "spectrogram_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace {

// For each length, one batch of Lanes frames goes through powers() at once, and every lane's bins
// are checked against a double-precision DFT of the same windowed frame.
TEST(FrameBatchTransform, PowersEqualADirectTransformInEveryLane)
{
    for (int N : {16, 32, 64, 512, 2048}) {
        FrameBatchTransform t(N);
        // Seeding with N makes each length's random frames the same on every run.
        std::mt19937 rng{unsigned(N)};
        std::uniform_real_distribution<float> u(-1, 1);
        // Different content per lane: a lane mixed up with another would show.
        std::vector<std::vector<float>> frames(FrameBatchTransform::Lanes, std::vector<float>(std::size_t(N)));
        for (std::size_t l = 0; l < frames.size(); ++l)
            for (int n = 0; n < N; ++n)
                frames[l][std::size_t(n)] = u(rng) + 0.5f * std::sin(float(l + 1) * float(n));
        const std::vector<float> window = SpectrogramWindowTable(SpectrogramWindow::Hann, N);
        const float* pointers[FrameBatchTransform::Lanes];
        for (int l = 0; l < FrameBatchTransform::Lanes; ++l)
            pointers[l] = frames[std::size_t(l)].data();
        // The output is interleaved by lane: bin k of lane l sits at k * Lanes + l, which is how
        // the comparison below indexes it.
        std::vector<float> out(std::size_t(t.bins()) * FrameBatchTransform::Lanes);
        t.powers(pointers, window.data(), out.data());

        for (int l = 0; l < FrameBatchTransform::Lanes; ++l) {
            double peak = 0, worst = 0;
            for (int k = 0; k < t.bins(); ++k) {
                double re = 0, im = 0;
                for (int n = 0; n < N; ++n) {
                    const double v = double(frames[std::size_t(l)][std::size_t(n)]) * window[std::size_t(n)];
                    re += v * std::cos(2 * M_PI * k * n / N);
                    im -= v * std::sin(2 * M_PI * k * n / N);
                }
                const double p = re * re + im * im;
                peak = std::max(peak, p);
                // The error is the largest absolute difference over all bins, measured against the
                // strongest bin. Near-empty bins are therefore not held to a relative bound of
                // their own.
                worst = std::max(worst, std::fabs(p - out[std::size_t(k) * FrameBatchTransform::Lanes + std::size_t(l)]));
            }
            // Single precision: errors far below the strongest bin (about -120 dB of it).
            EXPECT_LT(worst, 1e-6 * peak) << "N " << N << " lane " << l;
        }
    }
}

TEST(FrameBatchTransform, RefusesLengthsThatAreNotPowersOfTwoInRange)
{
    // 8 and 131072 are powers of two outside the accepted span, which includes 16 through 2048. 24
    // and 1000 are not powers of two, and 0 is rejected as well.
    for (int N : {0, 8, 24, 1000, 131072})
        EXPECT_THROW(FrameBatchTransform{N}, std::invalid_argument) << N;
}

} // namespace
