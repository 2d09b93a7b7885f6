#include "platform/devices.h"

#include "platform/qt_http_client.h"
#ifdef DTMF_HAVE_PULSE
#include "platform/pulse_audio.h"
#else
#include "platform/qt_audio_input.h"
#include "platform/qt_stream_output.h"
#include "platform/qt_tone_output.h"
#endif

Devices Devices::system()
{
    Devices d;
#ifdef DTMF_HAVE_PULSE
    d.input = std::make_unique<PulseAudioInput>();
    d.tone = std::make_unique<PulseToneOutput>();
    d.stream = std::make_unique<PulseStreamOutput>();
#else
    d.input = std::make_unique<QtAudioInput>();
    d.tone = makeQtToneOutput();
    d.stream = makeQtStreamOutput();
#endif
    d.http = makeQtHttpClient();
    d.clock = std::make_unique<SystemClock>();
    return d;
}
