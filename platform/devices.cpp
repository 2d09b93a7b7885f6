#include "platform/devices.h"

#include "platform/qt_audio_input.h"
#include "platform/qt_http_client.h"
#include "platform/qt_stream_output.h"
#include "platform/qt_tone_output.h"

Devices Devices::qtDefaults()
{
    Devices d;
    d.input = std::make_unique<QtAudioInput>();
    d.tone = makeQtToneOutput();
    d.stream = makeQtStreamOutput();
    d.http = makeQtHttpClient();
    d.clock = std::make_unique<SystemClock>();
    return d;
}
