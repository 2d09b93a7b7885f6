// Sine test-tone generator.
#include "TDTMF.h"

#include "sine_generator.h"

void TDTMF::setGenSinus_Freq(int v)
{
    genSinusFreq_ = v;
    Analysis().Sine.GenFreq = v;
}

void TDTMF::setGenSinus_Time(int v)
{
    genSinusTime_ = v;
    Analysis().Sine.GenTime = v;
}

void TDTMF::setGenSinus_Pause(int v)
{
    genSinusPause_ = v;
    Analysis().Sine.GenPause = v;
}

void TDTMF::setGenSinus_BitsPerSample(Tbits v)
{
    genSinusBits_ = v;
    Analysis().Sine.GenBits = (v == bits8) ? 8 : 16;
}

void TDTMF::setGenSinus_Start(bool v)
{
    genSinusStart_ = v;
}
