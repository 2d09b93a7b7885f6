#pragma once
// The set of devices the analyzer component talks to. The window program uses the Qt ones;
// tests hand in fakes.
#include "audio_input.h"
#include "clock.h"
#include "http_client.h"
#include "stream_output.h"
#include "tone_output.h"

#include <memory>

struct Devices {
    std::unique_ptr<AudioInput> input;
    std::unique_ptr<ToneOutput> tone;
    std::unique_ptr<StreamOutput> stream;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<Clock> clock;

    // The sound system's devices on its defaults (PulseAudio's own library where the program
    // is built with it, Qt Multimedia elsewhere) and the Qt Network client.
    static Devices system();
    // The same through Qt Multimedia, what system() gives where the program is built without
    // PulseAudio's library.
    static Devices qtMultimedia();
};
