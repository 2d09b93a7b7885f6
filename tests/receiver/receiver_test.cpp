// The DTMF receiver against the limits it holds to: what it must accept, what it must reject,
// the times it gives, and that the way samples are fed does not matter.
#include "dtmf_keys.h"
#include "dtmf_receiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {
const std::string AllKeys = "123a456b789c*0#d";

struct Signal {
    double toneMs = 100, gapMs = 100;
    double offset = 0;   // share of each tone's frequency
    double twistDb = 0;  // column tone over row tone
    double snrDb = 1000; // tone power over white noise power
    int rate = 44100;
    unsigned seed = 1;
};

// 100 ms of silence, then each key's tones and a gap; the tones peak at 0.2 each.
std::vector<float> Keys(const std::string& keys, const Signal& s, std::vector<long long>* starts = nullptr)
{
    std::vector<float> x(std::size_t(s.rate / 10), 0.0f);
    const double low = 0.2 * std::pow(10, -s.twistDb / 40), high = 0.2 * std::pow(10, s.twistDb / 40);
    for (char k : keys) {
        int row = 0, column = 0;
        EXPECT_TRUE(DtmfKeypadPosition(k, row, column)) << k;
        const double fl = DtmfRowTonesHz[std::size_t(row)] * (1 + s.offset);
        const double fh = DtmfColumnTonesHz[std::size_t(column)] * (1 + s.offset);
        if (starts)
            starts->push_back((long long)x.size());
        const long n = std::lround(s.toneMs * s.rate / 1000);
        for (long i = 0; i < n; ++i) {
            const double t = double(i) / s.rate;
            x.push_back(float(low * std::sin(2 * std::numbers::pi * fl * t) +
                              high * std::sin(2 * std::numbers::pi * fh * t + 1)));
        }
        x.insert(x.end(), std::size_t(std::lround(s.gapMs * s.rate / 1000)), 0.0f);
    }
    x.insert(x.end(), std::size_t(s.rate / 10), 0.0f);
    if (s.snrDb < 999) {
        std::mt19937 rng(s.seed);
        std::normal_distribution<double> noise(
            0, std::sqrt((low * low + high * high) / 2 / std::pow(10, s.snrDb / 10)));
        for (float& v : x)
            v += float(noise(rng));
    }
    return x;
}

std::vector<DtmfEvent> Receive(const std::vector<float>& x, int rate, std::size_t chunk = 4096)
{
    DtmfReceiver rx(rate);
    std::vector<DtmfEvent> events;
    for (std::size_t at = 0; at < x.size(); at += chunk)
        rx.feed(x.data() + at, std::min(chunk, x.size() - at), events);
    rx.finish(events);
    return events;
}

std::string Pressed(const std::vector<DtmfEvent>& events)
{
    std::string keys;
    for (const DtmfEvent& e : events)
        if (e.down)
            keys += e.key;
    return keys;
}
} // namespace

// Every key at the edges of what a receiver must take, one condition at a time.
TEST(DtmfReceiver, AcceptsEveryKeyWithinTheLimits)
{
    struct Case {
        const char* what;
        Signal s;
    } cases[] = {
        {"100 ms tones, 44.1 kHz", {}},
        {"8 kHz", {.rate = 8000}},
        {"16 kHz", {.rate = 16000}},
        {"22.05 kHz", {.rate = 22050}},
        {"48 kHz", {.rate = 48000}},
        {"40 ms tones, 40 ms gaps", {.toneMs = 40, .gapMs = 40}},
        {"offset +1.5 %", {.offset = 0.015}},
        {"offset -1.5 %", {.offset = -0.015}},
        {"twist +8 dB", {.twistDb = 8}},
        {"twist -8 dB", {.twistDb = -8}},
        {"40 ms tones, twist -8 dB", {.toneMs = 40, .gapMs = 40, .twistDb = -8}},
        {"noise 6 dB above the tones", {.snrDb = -6, .seed = 3}},
        {"40 ms tones in noise 6 dB above them", {.toneMs = 40, .gapMs = 40, .snrDb = -6, .seed = 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Pressed(Receive(Keys(AllKeys, c.s), c.s.rate)), AllKeys);
    }
}

TEST(DtmfReceiver, RejectsWhatIsNoKey)
{
    struct Case {
        const char* what;
        Signal s;
    } cases[] = {
        {"offset +3.5 %", {.offset = 0.035}},
        {"offset -3.5 %", {.offset = -0.035}},
        {"offset +3.5 % at 8 kHz", {.offset = 0.035, .rate = 8000}},
        {"20 ms tones", {.toneMs = 20}},
        {"15 ms tones at 8 kHz", {.toneMs = 15, .rate = 8000}},
        {"twist 14 dB", {.twistDb = 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Pressed(Receive(Keys(AllKeys, c.s), c.s.rate)), "");
    }
}

// The same key again after a gap of 40 ms is a second press; a break of 10 ms is not.
TEST(DtmfReceiver, GapsSeparatePressesAndShortBreaksDoNot)
{
    const Signal s{.toneMs = 40, .gapMs = 40};
    EXPECT_EQ(Pressed(Receive(Keys("1155**00##dd", s), s.rate)), "1155**00##dd");

    const Signal broken{.toneMs = 60, .gapMs = 10};
    std::vector<float> x = Keys("55", broken);
    EXPECT_EQ(Pressed(Receive(x, broken.rate)), "5");
}

// Down at the start of the tones, up at their end, within a millisecond or two; every down
// has its up.
TEST(DtmfReceiver, TimesAreThoseOfTheTones)
{
    for (int rate : {8000, 44100}) {
        SCOPED_TRACE(rate);
        const Signal s{.toneMs = 70, .gapMs = 60, .rate = rate};
        std::vector<long long> starts;
        const std::vector<DtmfEvent> events = Receive(Keys("1d5#", s, &starts), rate);
        ASSERT_EQ(events.size(), 8u);
        const long long tone = 70 * rate / 1000, slack = 2 * rate / 1000;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            EXPECT_TRUE(events[2 * i].down);
            EXPECT_FALSE(events[2 * i + 1].down);
            EXPECT_EQ(events[2 * i].key, events[2 * i + 1].key);
            EXPECT_NEAR(double(events[2 * i].sample), double(starts[i]), double(slack)) << "down " << i;
            EXPECT_NEAR(double(events[2 * i + 1].sample), double(starts[i] + tone), double(slack))
                << "up " << i;
        }
    }
}

// Pieces of any size give the same events: the sub-blocks do not follow the pieces.
TEST(DtmfReceiver, PiecesOfAnySizeGiveTheSameEvents)
{
    const Signal s{.toneMs = 50, .gapMs = 50, .snrDb = 0, .seed = 9};
    const std::vector<float> x = Keys("7*b", s);
    const std::vector<DtmfEvent> whole = Receive(x, s.rate, x.size());
    ASSERT_EQ(Pressed(whole), "7*b");
    for (std::size_t chunk : {1, 7, 137, 138, 139, 5000}) {
        const std::vector<DtmfEvent> pieces = Receive(x, s.rate, chunk);
        ASSERT_EQ(pieces.size(), whole.size()) << chunk;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(pieces[i].sample, whole[i].sample) << chunk;
            EXPECT_EQ(pieces[i].key, whole[i].key) << chunk;
        }
    }
}

// Sound that is not a telephone: musical notes whose fundamentals are a key's two tones but
// that carry harmonics, a voice-like harmonic series gliding over the keypad's band, white
// noise. None is a key.
TEST(DtmfReceiver, NoKeysInMusicVoiceOrNoise)
{
    const int rate = 44100;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<float> x;
    for (int note = 0; note < 48; ++note) {
        int row = int(u(rng) * 4), column = int(u(rng) * 4);
        const double f1 = DtmfRowTonesHz[std::size_t(row)], f2 = DtmfColumnTonesHz[std::size_t(column)];
        const bool square = note % 2 == 1; // odd harmonics only; else all (sawtooth)
        const long n = std::lround((0.1 + 0.3 * u(rng)) * rate);
        for (long i = 0; i < n; ++i) {
            double v = 0;
            for (int h = 1; h <= 5; ++h)
                if (!square || h % 2 == 1)
                    for (double f : {f1, f2})
                        if (h * f < 0.45 * rate)
                            v += std::sin(2 * std::numbers::pi * h * f * i / rate + h) / h;
            x.push_back(float(0.08 * v));
        }
    }
    // A voice: 90 to 250 Hz with falling harmonics up to 3.5 kHz.
    double phase = 0;
    for (long i = 0; i < 4 * rate; ++i) {
        const double f0 = 170 + 80 * std::sin(2 * std::numbers::pi * 0.7 * i / rate);
        phase += 2 * std::numbers::pi * f0 / rate;
        double v = 0;
        for (int h = 1; h * f0 < 3500; ++h)
            v += std::sin(h * phase) / std::sqrt(double(h));
        x.push_back(float(0.05 * v));
    }
    std::normal_distribution<double> noise(0, 0.1);
    for (long i = 0; i < 2 * rate; ++i)
        x.push_back(float(noise(rng)));
    EXPECT_EQ(Pressed(Receive(x, rate)), "");
}

TEST(DtmfReceiver, RefusesRatesBelow8000Hz)
{
    EXPECT_THROW(DtmfReceiver(7999), std::invalid_argument);
    EXPECT_THROW(DtmfReceiver(0), std::invalid_argument);
    EXPECT_NO_THROW(DtmfReceiver(8000));
}
