#include "noise_stats.h"

#include "number_format.h"

#include <cmath>
#include <limits>

const char* const NoiseUndefinedText = "не определено";

namespace {

const double kUndefined = std::numeric_limits<double>::quiet_NaN();

// Intermediates run in extended precision: the 1e-9 terms must survive next to fourth moments
// of up to 2^28, and n * SL reaches 1.6e16, beyond what a double holds exactly.
using Wide = long double;

double Defined(Wide x)
{
    return std::isfinite(x) ? double(x) : kUndefined;
}

} // namespace

NoiseMoments ComputeNoiseMoments(std::size_t count, double sum, double sumSq, double sumCube, double sumQuad,
                                 double sumLag)
{
    NoiseMoments r;
    const Wide n = Wide(count);

    const double m1 = double(sum / n);
    const double m2 = double(sumSq / n);
    const double m3 = double(sumCube / n);
    const double m4 = double(sumQuad / n);

    const double D = double(Wide(m2) - Wide(m1) * m1);
    r.mean = m1;
    r.biasedVariance = D;
    r.unbiasedVariance = count >= 2 ? double(n * D / (n - 1)) : kUndefined;

    // Left to right, as written: the order decides what is left of the 1e-9 term.
    const Wide a = m1, sq = a * a;
    const double mu3 = double(1e-9L + m3 - 3 * a * m2 + 2 * a * a * a);
    const double mu4 = double(1e-9L + m4 - 4 * a * m3 + 6 * sq * m2 - 3 * sq * sq);

    // D is never negative for integer samples; pow would give NaN if rounding ever made it so.
    r.skewness = Defined(Wide(mu3) / (std::pow(Wide(D), 1.5L) + 1e-9L));
    r.kurtosis = Defined(Wide(mu4) / (Wide(D) * D + 1e-9L) - 3);
    r.skewnessError = Defined(std::sqrt(std::fabs(6 * (n - 1) / ((n + 1) * (n + 3)))));
    r.kurtosisError =
        Defined(std::sqrt(std::fabs(24 * (n - 2) * (n - 3) / ((n + 3) * (n + 5) * ((n - 1) * (n - 1))))));

    // Signed comparisons on purpose: a strongly negative skewness or kurtosis still passes.
    if (std::isnan(r.skewness) || std::isnan(r.kurtosis) || std::isnan(r.skewnessError) ||
        std::isnan(r.kurtosisError))
        r.verdict = NoiseMoments::Verdict::Undefined;
    else if (r.skewnessError / 2 > r.skewness && r.kurtosisError / 2 > r.kurtosis)
        r.verdict = NoiseMoments::Verdict::Normal;
    else
        r.verdict = NoiseMoments::Verdict::Asymmetric;

    // n*S2 - S1^2 = n^2 D is 0 exactly when all samples are equal; the sums are integers and the
    // wide type holds these products exactly, so the test is exact too.
    const Wide denominator = n * sumSq - Wide(sum) * sum;
    r.criterion = denominator != 0 ? double((n * sumLag - Wide(sum) * sum) / denominator) : kUndefined;
    return r;
}

TStat FormatNoiseStats(const NoiseMoments& m, const NumberSeparators& sep)
{
    auto text = [&sep](const char* label, double value) {
        return std::string(label) + (std::isnan(value) ? std::string(NoiseUndefinedText) : FormatN(value, 2, sep));
    };
    TStat st;
    // The first letter of the mean's label is the Latin capital C.
    st.texts[0] = text("Cреднее арифметическое: ", m.mean);
    st.texts[1] = text("Дисперсия смещ.: ", m.biasedVariance);
    st.texts[2] = text("Дисперсия несм.: ", m.unbiasedVariance);
    st.texts[3] = text("Коэффициент ассиметрии: ", m.skewness);
    st.texts[4] = text("Острота пика: ", m.kurtosis);
    st.texts[5] = text("Критерий сериальной корреляции: ", m.criterion);
    switch (m.verdict) {
    case NoiseMoments::Verdict::Normal: st.texts[6] = "Распределение: нормальное"; break;
    case NoiseMoments::Verdict::Asymmetric: st.texts[6] = "Распределение: ассимметричное"; break;
    case NoiseMoments::Verdict::Undefined:
        st.texts[6] = std::string("Распределение: ") + NoiseUndefinedText;
        break;
    }
    return st;
}

TStat ComputeNoiseStats(std::size_t n, double sum, double sumSq, double sumCube, double sumQuad,
                        double sumLag, const NumberSeparators& sep)
{
    return FormatNoiseStats(ComputeNoiseMoments(n, sum, sumSq, sumCube, sumQuad, sumLag), sep);
}
