/*
 * Assembles the production device set. Capture, tone and stream playback come from PulseAudio's
 * library when DTMF_HAVE_PULSE is defined, and from Qt Multimedia otherwise. Both paths use the Qt
 * HTTP client and the system clock, and each call returns new, owned instances.
 */
#include "devices.h"

#include "qt_http_client.h"
#include "qt_audio_input.h"
#include "qt_stream_output.h"
#include "qt_tone_output.h"
#ifdef DTMF_HAVE_PULSE
#include "pulse_audio.h"
#endif

Devices Devices::system()
{
#ifdef DTMF_HAVE_PULSE
    Devices d;
    d.input = std::make_unique<PulseAudioInput>();
    d.tone = std::make_unique<PulseToneOutput>();
    d.stream = std::make_unique<PulseStreamOutput>();
    d.http = makeQtHttpClient();
    d.clock = std::make_unique<SystemClock>();
    return d;
#else
    return qtMultimedia();
#endif
}

Devices Devices::qtMultimedia()
{
    Devices d;
    d.input = std::make_unique<QtAudioInput>();
    d.tone = makeQtToneOutput();
    d.stream = makeQtStreamOutput();
    d.http = makeQtHttpClient();
    d.clock = std::make_unique<SystemClock>();
    return d;
}
