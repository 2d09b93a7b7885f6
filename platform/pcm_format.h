#pragma once
// The mono PCM format both playback paths ask the default output for.
#include <QAudioFormat>

inline QAudioFormat MonoPcmFormat(int sampleRate, int bitsPerSample)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return format;
}
