// Sine test-tone generator.
#include "TDTMF.h"

#include "sine_generator.h"

void TDTMF::setGenSinus_Freq(int v)
{
    genSinusFreq_ = v;
    state().Sine.GenFreq = v;
}

void TDTMF::setGenSinus_Time(int v)
{
    genSinusTime_ = v;
    state().Sine.GenTime = v;
}

void TDTMF::setGenSinus_Pause(int v)
{
    genSinusPause_ = v;
    state().Sine.GenPause = v;
}

void TDTMF::setGenSinus_BitsPerSample(Tbits v)
{
    genSinusBits_ = v;
    state().Sine.GenBits = (v == bits8) ? 8 : 16;
}

void TDTMF::setGenSinus_Start(bool v)
{
    genSinusStart_ = v;
    if (!v) {
        sineLost_ = false;
        if (sine_)
            sine_->stop();
        return;
    }
    if (!devices_.stream) {
        reportFailure(tr("No playback device: the test tone is off."));
        return;
    }
    if (!sine_)
        sine_ = std::make_unique<SineGenerator>(*devices_.stream, state().Sine);
    if (sine_->running())
        return;
    // The property keeps reading true, as the user asked for the tone; a later start tries again.
    if (!sine_->start(state().Sine.GenBits)) {
        // Tried again every ReconnectIntervalMs while the tone stays asked for.
        sineLost_ = true;
        lastSineTryMs_ = deviceClock_.elapsed();
        reportFailure(tr("The playback device could not be opened: the test tone is off."));
    }
}
