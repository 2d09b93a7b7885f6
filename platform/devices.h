#pragma once
// The set of devices the analyzer component talks to. The window program uses the Qt ones;
// tests hand in fakes.
#include "platform/audio_input.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/stream_output.h"
#include "platform/tone_output.h"

#include <memory>

struct Devices {
    std::unique_ptr<AudioInput> input;
    std::unique_ptr<ToneOutput> tone;
    std::unique_ptr<StreamOutput> stream;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<Clock> clock;

    // Qt Multimedia / Qt Network devices on the system defaults.
    static Devices qtDefaults();
};
