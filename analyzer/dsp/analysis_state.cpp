/*
 * Runs the spectrum routines on an AnalysisState's own fields: the frame's samples become levels,
 * and the evaluation reads and writes back the stored peaks.
 */
#include "analysis_state.h"

#include "spectrum.h"

void ComputeSpectrum(AnalysisState& st, int fftSize)
{
    st.SpectrumLevels.Y.clear();
    ComputeSpectrum(st.FrameSamples->Y, fftSize, st.WindowKind, st.FftNoise, st.SpectrumLevels.Y);
}

void EvaluateSpectrum(AnalysisState& st, double binWidth, bool cutMinusAmp)
{
    // Copied in as they stand, since the evaluation keeps earlier values where no bin qualifies.
    SpectrumPeaks p{st.a0, st.f0, st.a1, st.f1, st.a2, st.f2, st.NoiseLevel, st.KeyText};
    EvaluateSpectrum(st.SpectrumLevels.Y, binWidth, cutMinusAmp, st.SpectrumSeries.refill(), p);
    st.a0 = p.a0;
    st.f0 = p.f0;
    st.a1 = p.a1;
    st.f1 = p.f1;
    st.a2 = p.a2;
    st.f2 = p.f2;
    st.NoiseLevel = p.noiseLevel;
    st.KeyText = p.keyText;
}
