/*
 * Converts each captured byte block to floats and runs it through one DtmfReceiver, timing each
 * reported key-down with the SoundClock. feed and finish both empty the shared event list through
 * report, so every event is printed at most once.
 */
#include "listen_keys.h"

#include "capture_format.h"

#include <cctype>
#include <cstdio>

ListenKeys::ListenKeys(std::function<void(const std::string&)> say)
    : say_(std::move(say)), receiver_(CaptureSampleRate), clock_(CaptureSampleRate)
{
}

void ListenKeys::feed(const std::uint8_t* data, std::size_t count, double now)
{
    clock_.arrived(count, now);
    samples_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        samples_[i] = float(int(data[i]) - 128) * (1.0f / 128);
    receiver_.feed(samples_.data(), count, events_);
    report();
}

void ListenKeys::finish()
{
    receiver_.finish(events_);
    report();
}

void ListenKeys::report()
{
    for (const DtmfEvent& e : events_) {
        if (!e.down)
            continue;
        char line[48];
        std::snprintf(line, sizeof line, "%.3f %c", clock_.secondsAt(e.sample),
                      char(std::toupper(static_cast<unsigned char>(e.key))));
        say_(line);
    }
    events_.clear();
}
