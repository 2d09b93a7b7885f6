// The verifier of a span: what is left once the two tones are taken out, resolved to 40 Hz.
#include "dtmf_receiver.h"
#include "dtmf_receiver_limits.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

using namespace dtmf_receiver_limits;

namespace {
using Complex = std::complex<float>;

// The largest |Y_j|^2 of the 8-point transform Y of x (radix 2), leaving out the bins less
// than `first` away from 0.
float LargestBin(const Complex* x, int first)
{
    constexpr float H = std::numbers::sqrt2_v<float> / 2;
    const Complex w1(H, -H), w3(-H, -H);
    // First stage: x[k] and x[k + 4]; then pairs 2 apart; then neighbours, bit-reversed out.
    Complex a[8];
    for (int k = 0; k < 4; ++k) {
        a[k] = x[k] + x[k + 4];
        a[k + 4] = x[k] - x[k + 4];
    }
    a[5] *= w1;
    a[6] = Complex(a[6].imag(), -a[6].real());
    a[7] *= w3;
    Complex b[8];
    for (int g = 0; g < 8; g += 4) {
        b[g] = a[g] + a[g + 2];
        b[g + 1] = a[g + 1] + a[g + 3];
        b[g + 2] = a[g] - a[g + 2];
        const Complex d = a[g + 1] - a[g + 3];
        b[g + 3] = Complex(d.imag(), -d.real());
    }
    // b[0] + b[1] is Y0, b[0] - b[1] Y4, b[2] +- b[3] Y2, Y6; b[4] +- b[5] Y1, Y5; b[6] +- b[7] Y3, Y7.
    static constexpr int Order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    float largest = 0;
    for (int i = 0; i < 8; ++i) {
        const Complex y = i % 2 == 0 ? b[i] + b[i + 1] : b[i - 1] - b[i];
        if (std::min(Order[i], 8 - Order[i]) >= first)
            largest = std::max(largest, std::norm(y));
    }
    return largest;
}

// |Y_j|^2 of the 8-point transforms over k of re[k][p] + i im[k][p] of every probe p (the same
// steps as LargestBin, each over all probes at once), bin j of probe p at power[j][p].
void Bins(float (&re)[DtmfDecision::Span][DtmfProbeCount], float (&im)[DtmfDecision::Span][DtmfProbeCount],
          float (&power)[DtmfDecision::Span][DtmfProbeCount])
{
    constexpr int P = DtmfProbeCount;
    constexpr float H = std::numbers::sqrt2_v<float> / 2;
    float ar[8][P], ai[8][P];
    for (int k = 0; k < 4; ++k)
        for (int p = 0; p < P; ++p) {
            ar[k][p] = re[k][p] + re[k + 4][p];
            ai[k][p] = im[k][p] + im[k + 4][p];
            ar[k + 4][p] = re[k][p] - re[k + 4][p];
            ai[k + 4][p] = im[k][p] - im[k + 4][p];
        }
    for (int p = 0; p < P; ++p) {
        // times e^{-i pi/4}, -i and e^{-3i pi/4}
        const float r5 = ar[5][p], i5 = ai[5][p], r7 = ar[7][p], i7 = ai[7][p], r6 = ar[6][p];
        ar[5][p] = H * (r5 + i5);
        ai[5][p] = H * (i5 - r5);
        ar[6][p] = ai[6][p];
        ai[6][p] = -r6;
        ar[7][p] = H * (i7 - r7);
        ai[7][p] = -H * (r7 + i7);
    }
    for (int g = 0; g < 8; g += 4)
        for (int p = 0; p < P; ++p) {
            const float b0r = ar[g][p] + ar[g + 2][p], b0i = ai[g][p] + ai[g + 2][p];
            const float b1r = ar[g + 1][p] + ar[g + 3][p], b1i = ai[g + 1][p] + ai[g + 3][p];
            const float b2r = ar[g][p] - ar[g + 2][p], b2i = ai[g][p] - ai[g + 2][p];
            const float b3r = ai[g + 1][p] - ai[g + 3][p], b3i = ar[g + 3][p] - ar[g + 1][p];
            power[g][p] = (b0r + b1r) * (b0r + b1r) + (b0i + b1i) * (b0i + b1i);
            power[g + 1][p] = (b0r - b1r) * (b0r - b1r) + (b0i - b1i) * (b0i - b1i);
            power[g + 2][p] = (b2r + b3r) * (b2r + b3r) + (b2i + b3i) * (b2i + b3i);
            power[g + 3][p] = (b2r - b3r) * (b2r - b3r) + (b2i - b3i) * (b2i - b3i);
        }
}

// sum_{m < L} e^{i d m} for d given as e^{i d} and e^{i d L}.
Complex Kernel(Complex unit, Complex whole, int length)
{
    const Complex below = Complex(1) - unit, above = Complex(1) - whole;
    const float norm = std::norm(below);
    if (norm < 1e-12f)
        return Complex(float(length));
    // above / below, without the library's care for infinities.
    return Complex(above.real() * below.real() + above.imag() * below.imag(),
                   above.imag() * below.real() - above.real() * below.imag()) /
           norm;
}
} // namespace

bool DtmfDecision::verify(const DtmfSubBlock* span, const Hit& hit, bool* excused) const
{
    // Each tone of the span is taken as B e^{i w n} + its conjugate, w its nominal frequency
    // plus the offset undone. Probe p's sub-block k then holds B K(w - w_p) e^{i w L k}, K the
    // Goertzel kernel over L samples: the same turn from sub-block to sub-block in every probe.
    const int probe[2] = {hit.row, hit.column + 4};
    Complex unit[2], turns[2][Span], amplitude[2];
    for (int i = 0; i < 2; ++i) {
        const std::size_t p = std::size_t(probe[i]);
        const float w = float(2 * std::numbers::pi * hz_[p] / rate_) + hit.turn[i] / float(length_);
        unit[i] = std::polar(1.0f, w);
        const Complex step = std::polar(1.0f, w * float(length_));
        turns[i][0] = 1;
        for (int k = 1; k < Span; ++k)
            turns[i][k] = turns[i][k - 1] * step;
        // The judge summed the tone's own probe with the offset undone: Span B K(offset).
        const Complex own = Kernel(unit[i] * Complex(unitRe_[p], unitIm_[p]),
                                   step * Complex(stepRe_[p], stepIm_[p]), length_);
        amplitude[i] = Complex(hit.re[i], hit.im[i]) / (float(Span) * own);
    }
    const float weaker =
        std::min(std::norm(Complex(hit.re[0], hit.im[0])), std::norm(Complex(hit.re[1], hit.im[1])));

    // What is left of each probe once the tones' leakage into it is taken away, all probes
    // side by side (the loops run over probes, so that the compiler can vectorise them).
    constexpr int P = DtmfProbeCount;
    float restRe[Span][P], restIm[Span][P];
    for (int k = 0; k < Span; ++k)
        for (int p = 0; p < P; ++p) {
            restRe[k][p] = span[k].re[p];
            restIm[k][p] = span[k].im[p];
        }
    float cRe[2][P], cIm[2][P];
    for (int i = 0; i < 2; ++i) {
        // c = amplitude K(w - w_p) per probe; K = (1 - e^{i d L}) / (1 - e^{i d}).
        const Complex u = unit[i], s = turns[i][1];
        for (int p = 0; p < P; ++p) {
            const float ur = u.real() * unitRe_[p] - u.imag() * unitIm_[p];
            const float ui = u.real() * unitIm_[p] + u.imag() * unitRe_[p];
            const float sr = s.real() * stepRe_[p] - s.imag() * stepIm_[p];
            const float si = s.real() * stepIm_[p] + s.imag() * stepRe_[p];
            const float br = 1 - ur, bi = -ui, ar = 1 - sr, ai = -si;
            const float norm = br * br + bi * bi;
            // At the tone's own frequency the kernel is L (the division is 0/0 there).
            const bool own = norm < 1e-12f;
            const float inv = own ? 0.0f : 1 / norm;
            const float kr = own ? float(length_) : (ar * br + ai * bi) * inv;
            const float ki = own ? 0.0f : (ai * br - ar * bi) * inv;
            cRe[i][p] = amplitude[i].real() * kr - amplitude[i].imag() * ki;
            cIm[i][p] = amplitude[i].real() * ki + amplitude[i].imag() * kr;
        }
    }
    // The tones' level over the span: a codec codes each frame (10 to 30 ms) and its sub-frames
    // apart, and a tone's level steps or slides from one to the next. Each tone's envelope is
    // read from its own probe (the other tone taken out) and followed by a straight line.
    Complex envelope[2][Span];
    for (int i = 0; i < 2; ++i) {
        const std::size_t p = std::size_t(probe[i]);
        const Complex mine(cRe[i][p], cIm[i][p]), theirs(cRe[1 - i][p], cIm[1 - i][p]);
        Complex slope = 0;
        for (int k = 0; k < Span; ++k) {
            const Complex g =
                (Complex(span[k].re[p], span[k].im[p]) - theirs * turns[1 - i][k]) / (mine * turns[i][k]);
            slope += (float(k) - 3.5f) * g;
        }
        slope /= 42.0f; // sum of (k - 3.5)^2
        for (int k = 0; k < Span; ++k)
            envelope[i][k] = Complex(1) + slope * (float(k) - 3.5f);
    }
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < Span; ++k) {
            const Complex turn = turns[i][k] * envelope[i][k];
            const float tr = turn.real(), ti = turn.imag();
            for (int p = 0; p < P; ++p) {
                restRe[k][p] -= cRe[i][p] * tr - cIm[i][p] * ti;
                restIm[k][p] -= cRe[i][p] * ti + cIm[i][p] * tr;
            }
        }
    float power[Span][P];
    Bins(restRe, restIm, power);
    // A codec codes a tone's level and phase per sub-frame of 5 ms, and what it gets wrong lies
    // within 200 Hz of the tone. When the tones hold nearly all of the span, that is what the
    // bins next to them hold, and they are allowed more; otherwise another sound may be there.
    const bool smeared = hit.share >= float(SmearShare);
    const float smear = DbPower(-SmearDb);
    const float toneHz[2] = {float(hz_[std::size_t(probe[0])]), float(hz_[std::size_t(probe[1])])};
    float largest = 0, measuredBins[Span * P];
    int count = 0;
    for (int j = 0; j < Span; ++j)
        for (int p = 0; p < P; ++p)
            if (measured_[std::size_t(p)] > 0) {
                const float f = binHz_[std::size_t(j)][std::size_t(p)];
                const bool near = smeared && (std::fabs(f - toneHz[0]) < float(SmearHz) ||
                                              std::fabs(f - toneHz[1]) < float(SmearHz));
                largest = std::max(largest, near ? power[j][p] * smear : power[j][p]);
                measuredBins[count++] = power[j][p];
            }
    // The noise the limit allows for is read from the bins themselves, their median being ln 2
    // of the mean in white noise: other sound of weight (the notes of an orchestra, which fill
    // the band as noise does but leave most bins near the tones weaker) does not raise it.
    // The median is the costly part: it is looked for only when the quiet limit is exceeded and
    // the rest's energy would allow the bin.
    const float quiet = weaker * DbPower(-OtherDb);
    bool floorRead = false;
    float limit = quiet;
    const auto allows = [&](float bin) {
        if (bin <= limit)
            return true;
        if (floorRead || bin > float(OtherOverNoise) * hit.rest)
            return false;
        std::nth_element(measuredBins, measuredBins + count / 2, measuredBins + count);
        const float floor = measuredBins[count / 2] / std::numbers::ln2_v<float>;
        limit = std::max(quiet, float(OtherOverNoise) * std::min(hit.rest, floor));
        floorRead = true;
        if (excused)
            *excused = true;
        return bin <= limit;
    };
    if (!allows(largest))
        return false;
    // The sub-blocks' sums, a probe at 0 Hz, where a real tone leaks from both signs of w
    // alike. Its bins 40 Hz apart fold 0..300 Hz into 0..160 Hz; those below 80 Hz (the
    // signal's offset, mains hum) do not count.
    Complex sums[Span];
    for (int k = 0; k < Span; ++k)
        sums[k] = Complex(span[k].sum);
    for (int i = 0; i < 2; ++i) {
        const Complex c = amplitude[i] * Kernel(unit[i], turns[i][1], length_);
        for (int k = 0; k < Span; ++k)
            sums[k] -= 2 * (c * turns[i][k] * envelope[i][k]).real();
    }
    return allows(LargestBin(sums, 2));
}
