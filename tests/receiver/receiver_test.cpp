// The DTMF receiver against the limits it holds to: what it must accept, what it must reject,
// the times it gives, and that the way samples are fed does not matter.
#include "dtmf_keys.h"
#include "dtmf_receiver.h"
#include "test_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {
const std::string AllKeys = "123a456b789c*0#d";

using Signal = test_signals::KeySignal;

// 100 ms of silence, then each key's tones and a gap; the tones peak at 0.2 each.
std::vector<float> Keys(const std::string& keys, const Signal& s, std::vector<long long>* starts = nullptr)
{
    return test_signals::KeySequence(keys, s, starts);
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
        {"offset +1.5 % at 8 kHz", {.offset = 0.015, .rate = 8000}},
        // A keypad chip's tones err apart, each within 0.75 %.
        {"tones 1.5 % apart", {.offset = 0.0075, .columnOffset = -0.015}},
        {"tones 1.5 % apart the other way, 8 kHz in noise",
         {.offset = -0.0075, .columnOffset = 0.015, .snrDb = 0, .rate = 8000, .seed = 6}},
        {"twist +8 dB", {.twistDb = 8}},
        {"twist -8 dB", {.twistDb = -8}},
        {"40 ms tones, twist -8 dB", {.toneMs = 40, .gapMs = 40, .twistDb = -8}},
        {"noise 6 dB above the tones", {.snrDb = -6, .seed = 3}},
        {"40 ms tones in noise 6 dB above them", {.toneMs = 40, .gapMs = 40, .snrDb = -6, .seed = 4}},
        // Noise in which a 40 ms key, with no span to spare, lost one at its edge to a harmonic
        // that only the noise put there.
        {"40 ms tones in other noise", {.toneMs = 40, .gapMs = 40, .snrDb = -6, .seed = 2}},
        // The same noise near the tones at lower rates: 6 dB above them over 22 kHz is as dense
        // as 1.6 dB above them over 8 kHz, and 1.4 dB under them over 4 kHz.
        {"16 kHz in noise as dense", {.snrDb = -1.6, .rate = 16000, .seed = 5}},
        {"8 kHz in noise as dense", {.snrDb = 1.4, .rate = 8000, .seed = 5}},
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
        // Where instruments tuned to A = 440 Hz play near keys: G#5 is 852 Hz - 2.5 %.
        {"offset -2.5 %", {.offset = -0.025}},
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

// Sound that took the detector in: each passes the frequency, twist, relative-peak, energy and
// harmonic tests for some spans, and only what else it holds tells it from a key.
namespace {
constexpr double TwoPi = 2 * std::numbers::pi;

// Notes as instruments play them: each a fundamental with partials, all starting at once.
struct Note {
    double hz;
    double amplitude;
    std::vector<double> partials = {1}; // fundamental first
};

std::vector<float> Play(const std::vector<Note>& notes, double seconds, unsigned seed)
{
    const int rate = 44100;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase0(0, TwoPi);
    std::vector<double> phase(notes.size());
    for (double& p : phase)
        p = phase0(rng);
    std::vector<float> x;
    const long n = std::lround(seconds * rate);
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double envelope = std::min({1.0, t / 0.03, (seconds - t) / 0.05});
        double v = 0;
        for (std::size_t k = 0; k < notes.size(); ++k) {
            phase[k] += TwoPi * notes[k].hz / rate;
            for (std::size_t h = 0; h < notes[k].partials.size(); ++h)
                v += notes[k].amplitude * notes[k].partials[h] *
                     std::sin(double(h + 1) * phase[k] + double(h));
        }
        x.push_back(float(envelope * v));
    }
    return x;
}

// A harmonic series whose fundamental glides from `fromHz` to `toHz`, each partial h with
// amplitude gain(h * f0): a voice through its formants, or a sawtooth.
template <typename Gain> std::vector<float> Glide(double fromHz, double toHz, double seconds, Gain gain)
{
    const int rate = 44100;
    std::vector<float> x;
    double phase = 0;
    const long n = std::lround(seconds * rate);
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double f0 = fromHz + (toHz - fromHz) * t / seconds;
        phase += TwoPi * f0 / rate;
        const double envelope = std::min({1.0, t / 0.04, (seconds - t) / 0.04});
        double v = 0;
        for (int h = 1; h * f0 < 4000; ++h)
            v += gain(h, h * f0) * std::sin(h * phase);
        x.push_back(float(envelope * v));
    }
    return x;
}
} // namespace

TEST(DtmfReceiver, NoKeysInSoundThatOnlyLooksLikeAPair)
{
    // A vowel: the voice's partials falling with frequency, lifted by formants at 850 and
    // 1500 Hz, so that the 4th and 7th harmonic of 212..216 Hz sit on key 9's tones.
    auto vowel = [](int h, double hz) {
        auto formant = [&](double centre, double width) {
            return 1 / (1 + std::pow((hz - centre) / width, 2));
        };
        return 0.1 * (0.2 + formant(850, 80) + 0.8 * formant(1500, 100)) / h;
    };
    auto square = [](int h, double) { return h % 2 == 1 ? 0.25 / h : 0.0; };
    const std::vector<double> flute = {1, 0.08, 0.05}, reed = {1, 0.3, 0.2};
    struct Case {
        const char* what;
        std::vector<float> x;
    } cases[] = {
        {"vowel on 212..216 Hz", Glide(212, 216, 0.6, vowel)},
        {"square wave gliding from 320 to 350 Hz", Glide(320, 350, 2.0, square)},
        // F5 and E6 are key 2 (+0.2 %, -1.3 %); C6 sits between the groups, on no probe.
        {"chord F5 C6 E6",
         Play({{698.5, 0.15, flute}, {1046.5, 0.12, flute}, {1318.5, 0.15, flute}}, 0.6, 2)},
        // G5 and E6 are key 5 (+1.8 %, -1.3 %), their harmonics hidden in a bass C2's energy.
        {"reed dyad over a bass", Play({{784, 0.1, reed},
                                        {1318.5, 0.1, reed},
                                        {65.4, 0.3, {1, 1 / 2., 1 / 3., 1 / 4., 1 / 5., 1 / 6.}}},
                                       0.6, 4)},
        // A low note (F3 at 174.25 Hz) whose 4th and 7th partials are key 1 (697 and 1220 Hz,
        // +0.9 %), as a piano plays it: its 2nd partial, below every keypad tone, is the tell.
        {"note whose 2nd, 4th and 7th partials sound",
         Play({{174.25, 0.1, {0, 0.6, 0, 1, 0, 0, 0.7}}}, 0.6, 6)},
        // F4's second partial is 697 Hz; its fundamental, 10 dB down, is what tells it from
        // a key's row tone under the pure 1209 Hz.
        {"F4 with a weak fundamental, and 1209 Hz", Play({{348.5, 0.1, {0.3, 1}}, {1209, 0.08}}, 0.6, 7)},
        // Dyads in tune (A = 440 Hz) whose notes lie 1.7 to 1.8 % off a key's tones, nearer
        // than the 2 % a single span allows: G5 and E6 by key 5, F5 and G#6 by key a.
        {"G5 and E6", Play({{783.99, 0.1}, {1318.5, 0.1}}, 0.6, 8)},
        {"F5 and G#6", Play({{698.46, 0.1}, {1661.2, 0.1}}, 0.6, 9)},
        // Played a little flat (A = 439 Hz), G5 and E6 come within 1.6 % of key 5's tones, but
        // 3.1 % apart: a key's tones err alike.
        {"G5 and E6, a little flat", Play({{782.21, 0.1}, {1315.5, 0.1}}, 0.6, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Pressed(Receive(c.x, 44100)), "");
    }
}

// Mains hum under the keys is no reason to refuse them.
TEST(DtmfReceiver, AcceptsKeysOverMainsHum)
{
    for (double hz : {50.0, 60.0}) {
        SCOPED_TRACE(hz);
        std::vector<float> x = Keys(AllKeys, {});
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += float(0.1 * std::sin(TwoPi * hz * double(i) / 44100));
        EXPECT_EQ(Pressed(Receive(x, 44100)), AllKeys);
    }
}

TEST(DtmfReceiver, RefusesRatesBelow8000Hz)
{
    EXPECT_THROW(DtmfReceiver(7999), std::invalid_argument);
    EXPECT_THROW(DtmfReceiver(0), std::invalid_argument);
    EXPECT_NO_THROW(DtmfReceiver(8000));
}

// What a telephone line does to keys and to music: voice codecs that code each frame of 10 to
// 30 ms apart, and an orchestra's notes in the band of the line.
namespace {
constexpr int LineRate = 8000;

// Keys at 8 kHz whose two tones' levels and phases are drawn afresh, each tone apart, for every
// 10 ms frame (down to -10 dB, up to 0.6 rad): the steps of a voice codec at a low rate.
std::vector<float> SteppedKeys(const std::string& keys, double toneMs, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dip(0.3, 1.0), jump(-0.6, 0.6);
    std::vector<float> x(LineRate / 10, 0.0f);
    const long frame = LineRate / 100;
    for (char k : keys) {
        int row = 0, column = 0;
        EXPECT_TRUE(DtmfKeypadPosition(k, row, column)) << k;
        const double fl = DtmfRowTonesHz[std::size_t(row)], fh = DtmfColumnTonesHz[std::size_t(column)];
        const long n = std::lround(toneMs * LineRate / 1000);
        double low = 0.2, high = 0.2, lowPhase = 0, highPhase = 1;
        for (long i = 0; i < n; ++i) {
            if (i % frame == 0) {
                low = 0.2 * dip(rng);
                high = 0.2 * dip(rng);
                lowPhase += jump(rng);
                highPhase += jump(rng);
            }
            const double t = double(i) / LineRate;
            x.push_back(float(low * std::sin(TwoPi * fl * t + lowPhase) +
                              high * std::sin(TwoPi * fh * t + highPhase)));
        }
        x.insert(x.end(), std::size_t(std::lround(toneMs * LineRate / 1000)), 0.0f);
    }
    x.insert(x.end(), std::size_t(LineRate / 10), 0.0f);
    return x;
}
} // namespace

// A 20 ms packet lost on the way leaves a hole in a key: it is still one press.
TEST(DtmfReceiver, BridgesALostPacket)
{
    struct Case {
        long toneMs, holeAtMs, holeMs;
        const char* pressed;
    } cases[] = {
        {100, 40, 10, "5a#"},
        {100, 40, 20, "5a#"},
        // Before the key is down: a 50 ms key with a packet lost after 15, 20 or 25 ms.
        {50, 15, 20, "5a#"},
        {50, 20, 20, "5a#"},
        {50, 25, 20, "5a#"},
        // A silence longer than a packet: two pieces of 15 ms, each too short for a key.
        {70, 15, 40, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.toneMs << " ms tones, " << c.holeMs << " ms lost after " << c.holeAtMs);
        const Signal s{.toneMs = double(c.toneMs), .gapMs = 60, .rate = LineRate};
        std::vector<long long> starts;
        std::vector<float> x = Keys("5a#", s, &starts);
        for (long long start : starts)
            std::fill_n(x.begin() + start + c.holeAtMs * LineRate / 1000, c.holeMs * LineRate / 1000, 0.0f);
        EXPECT_EQ(Pressed(Receive(x, LineRate)), c.pressed);
    }
}

// The line's dial tone plays until the first key: a softphone stops it as the key is pressed, an
// exchange once it has heard the key. As loud as the key, it takes nothing from that key.
TEST(DtmfReceiver, AcceptsTheFirstKeyAfterADialTone)
{
    struct Case {
        const char* what;
        std::vector<double> hz;
        double overlapMs; // of the dial tone into the key
    } cases[] = {
        {"350 + 440 Hz up to the key", {350, 440}, 0},
        {"350 + 440 Hz 60 ms into the key", {350, 440}, 60},
        {"425 Hz up to the key", {425}, 0},
        {"425 Hz 60 ms into the key", {425}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Signal s{.leadMs = 500, .rate = LineRate};
        std::vector<long long> starts;
        std::vector<float> x = Keys("5a#", s, &starts);
        // The dial tone holds as much power as the key's two tones.
        const double a = s.amplitude * std::sqrt(2.0 / double(c.hz.size()));
        const long long end = starts[0] + std::llround(c.overlapMs * LineRate / 1000);
        for (long long i = 0; i < end; ++i)
            for (double hz : c.hz)
                x[std::size_t(i)] += float(a * std::sin(TwoPi * hz * double(i) / LineRate + hz));
        EXPECT_EQ(Pressed(Receive(x, LineRate)), "5a#");
    }
}

// The second harmonic of the row tone lies within 200 Hz of the column tone in keys 1, 3 and b
// (and in 2, 6 and c so near that it is not looked at): there it reads the column tone's smear
// through a codec, which may be 6 dB stronger than a harmonic may otherwise be. Elsewhere the
// harmonic is a note's partial, and no key.
TEST(DtmfReceiver, TakesTheColumnTonesSmearOnARowHarmonicForSmear)
{
    struct Case {
        char key;
        double belowDb; // the row tone's second harmonic, under the row tone
        const char* pressed;
    } cases[] = {
        {'3', 12, "33"}, // 1394 Hz, 83 Hz from 1477
        {'b', 12, "bb"}, // 1540 Hz, 93 Hz from 1633
        {'1', 12, "11"}, // 1394 Hz, 185 Hz from 1209
        {'3', 8, ""},    // more than the smear is allowed
        {'4', 12, ""},   // 1540 Hz, 331 Hz from 1209
        {'7', 12, ""},   // 1704 Hz, 495 Hz from 1209
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << ", " << c.belowDb << " dB below");
        const Signal s{.rate = LineRate};
        std::vector<long long> starts;
        const std::string keys(2, c.key);
        std::vector<float> x = Keys(keys, s, &starts);
        const std::size_t row = AllKeys.find(c.key) / 4;
        const double a = s.amplitude * std::pow(10, -c.belowDb / 20), hz = 2 * DtmfRowTonesHz[row];
        for (long long start : starts)
            for (long i = 0; i < LineRate * 100 / 1000; ++i)
                x[std::size_t(start + i)] += float(a * std::sin(TwoPi * hz * double(i) / LineRate + 1));
        EXPECT_EQ(Pressed(Receive(x, LineRate)), c.pressed);
    }
}

TEST(DtmfReceiver, AcceptsKeysWhoseLevelStepsFromFrameToFrame)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(Pressed(Receive(SteppedKeys(AllKeys, 50, seed), LineRate)), AllKeys);
    }
}

// A low-rate codec (AMR at 4.75 kbit/s, 20 ms frames and their look-ahead) brings a tone's onset
// out far weaker: of a 50 ms key, 28 ms remain at its level.
TEST(DtmfReceiver, AcceptsKeysWhoseOnsetACodecLost)
{
    const Signal s{.toneMs = 50, .gapMs = 50, .rate = 8000};
    std::vector<long long> starts;
    std::vector<float> x = Keys(AllKeys, s, &starts);
    const long long onset = 22 * s.rate / 1000;
    for (const long long start : starts)
        for (long long i = start; i < start + onset; ++i)
            x[std::size_t(i)] *= 0.1f; // 20 dB down
    EXPECT_EQ(Pressed(Receive(x, s.rate)), AllKeys);
}

namespace {
// Keys at 8 kHz, 60 ms apart: each key's two tones rise in a straight line from `from` to `to`
// of their level over `riseMs`, then hold their level for `holdMs`.
std::vector<float> RisingKeys(const std::string& keys, double from, double to, double riseMs, double holdMs)
{
    const long rise = std::lround(riseMs * LineRate / 1000), n = rise + std::lround(holdMs * LineRate / 1000);
    std::vector<float> x(LineRate / 10, 0.0f);
    for (char k : keys) {
        int row = 0, column = 0;
        EXPECT_TRUE(DtmfKeypadPosition(k, row, column)) << k;
        const double fl = DtmfRowTonesHz[std::size_t(row)], fh = DtmfColumnTonesHz[std::size_t(column)];
        for (long i = 0; i < n; ++i) {
            const double gain = i < rise ? from + (to - from) * double(i) / double(rise) : 1.0;
            const double t = double(i) / LineRate;
            x.push_back(float(0.2 * gain * (std::sin(TwoPi * fl * t) + std::sin(TwoPi * fh * t + 1))));
        }
        x.insert(x.end(), std::size_t(LineRate * 60 / 1000), 0.0f);
    }
    x.insert(x.end(), std::size_t(LineRate / 10), 0.0f);
    return x;
}
} // namespace

// G.723.1 codes 30 ms frames and brings a 50 ms key in over most of one: the pair rises toward
// its level for nearly 30 ms and then holds it for less than 20 ms. Such a key is taken; a tone
// of 20 ms in all, rising or not, is still no key.
TEST(DtmfReceiver, AcceptsKeysThatACodecBringsInOverAFrame)
{
    struct Case {
        double from, to, riseMs, holdMs;
        const char* pressed;
    } cases[] = {
        {0.25, 0.5, 28, 16, "123a456b789c*0#d"},
        {0.25, 0.55, 28, 12, "123a456b789c*0#d"},
        {0.3, 0.6, 14, 6, ""},
        {0.5, 0.9, 12, 8, ""},
        {0.5, 0.99, 20, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to << " of the level over "
                                        << c.riseMs << " ms, held " << c.holdMs << " ms");
        EXPECT_EQ(Pressed(Receive(RisingKeys(AllKeys, c.from, c.to, c.riseMs, c.holdMs), LineRate)),
                  c.pressed);
    }
}

namespace {
// Keys of 50 ms at 8 kHz, 50 ms apart, whose row or column tone (`tone` 0 or 1) is `shift` off
// its frequency from `fromMs` into the key for `forMs`, its phase running on.
std::vector<float> ShiftedKeys(const std::string& keys, int tone, double shift, double fromMs, double forMs)
{
    constexpr long n = LineRate * 50 / 1000;
    const long from = std::lround(fromMs * LineRate / 1000), to = from + std::lround(forMs * LineRate / 1000);
    std::vector<float> x(LineRate / 10, 0.0f);
    for (char k : keys) {
        int row = 0, column = 0;
        EXPECT_TRUE(DtmfKeypadPosition(k, row, column)) << k;
        const double hz[2] = {double(DtmfRowTonesHz[std::size_t(row)]),
                              double(DtmfColumnTonesHz[std::size_t(column)])};
        double phase[2] = {0, 1};
        for (long i = 0; i < n; ++i) {
            x.push_back(float(0.2 * std::sin(phase[0]) + 0.2 * std::sin(phase[1])));
            for (int t = 0; t < 2; ++t)
                phase[t] += TwoPi * hz[t] * (t == tone && i >= from && i < to ? 1 + shift : 1) / LineRate;
        }
        x.insert(x.end(), std::size_t(n), 0.0f);
    }
    x.insert(x.end(), std::size_t(LineRate / 10), 0.0f);
    return x;
}
} // namespace

// A codec's long-term predictor repeats the sound one pitch lag back, and a lag that fits one
// tone of a key need not fit the other: that one comes out shifted for a frame (20 ms in AMR).
// Such spans neither make the key nor break it. One tone off all through is still no key.
TEST(DtmfReceiver, AcceptsKeysWhoseToneACodecShiftsForAFrame)
{
    struct Case {
        int tone;
        double shift, fromMs, forMs;
        const char* pressed;
    } cases[] = {
        {0, 0.04, 15, 20, "123a456b789c*0#d"},
        {0, -0.04, 15, 20, "123a456b789c*0#d"},
        {0, 0.03, 15, 20, "123a456b789c*0#d"},
        {1, -0.04, 15, 20, "123a456b789c*0#d"},
        {0, 0.035, 0, 50, ""},
        {1, -0.035, 0, 50, ""},
        {0, 0.025, 0, 50, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.tone == 0 ? "row" : "column") << " tone " << c.shift * 100
                                        << " % off from " << c.fromMs << " ms for " << c.forMs << " ms");
        EXPECT_EQ(Pressed(Receive(ShiftedKeys(AllKeys, c.tone, c.shift, c.fromMs, c.forMs), LineRate)),
                  c.pressed);
    }
}

// A 16-bit mono WAV as sox writes it: the samples of its data chunk, full scale 1.
std::vector<float> ReadClip(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t data = bytes.find("data");
    if (data == std::string::npos || data + 8 > bytes.size())
        return {};
    std::vector<float> x((bytes.size() - data - 8) / 2);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const auto lo = std::uint8_t(bytes[data + 8 + 2 * i]), hi = std::uint8_t(bytes[data + 9 + 2 * i]);
        x[i] = float(std::int16_t(std::uint16_t(lo | hi << 8))) / 32768;
    }
    return x;
}

// Keys through a low-rate codec and back, 8 kHz: the codec's smear of the tones next to them
// takes up to a third of the key's sound, and is no other sound; AMR-NB at 12.2 kbit/s shifts
// one tone of a 50 ms key for a frame; G.723.1 brings a 50 ms key in over most of a frame.
TEST(DtmfReceiver, AcceptsKeysThroughLowRateCodecs)
{
    struct Case {
        const char* clip;
        const char* pressed;
    } cases[] = {
        {"keys-gsm-50ms.wav", "a072d159#43*b6c8"},                // GSM 06.10, 50 ms keys
        {"keys-noise-amrnb-4.75k-100ms.wav", "2094*ba631875#dc"}, // noise 10 dB down, then AMR-NB
        {"keys-amrnb-12.2k-50ms.wav", "c37*1#9b80a46d25"},        // "*": 941 Hz 3 to 5 % high for a frame
        {"keys-g723.1-50ms.wav", "*2#bd397064c5a81"},             // "7": brought in over 20 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        const std::vector<float> x = ReadClip(std::string(CODEC_CLIPS) + "/" + c.clip);
        ASSERT_FALSE(x.empty());
        EXPECT_EQ(Pressed(Receive(x, 8000)), c.pressed);
    }
}

// A low-rate codec gets each tone's level and phase wrong per 5 ms sub-frame, which leaves part
// of the tone up to 200 Hz beside it. Here that part is a steady third tone beside the column
// tone of the letter keys (1633 Hz; nothing of the keypad lies above it). Within 200 Hz it is
// the tone's own smear while the tones hold the span; further away it is another sound.
TEST(DtmfReceiver, AcceptsATonesSmearButNotASoundBesideIt)
{
    struct Case {
        double awayHz, belowDb;
        const char* pressed;
    } cases[] = {
        {120, 6, "abcdabcd"}, {150, 5, "abcdabcd"}, {180, 7, "abcdabcd"}, {260, 6, ""}, {400, 6, ""},
    };
    const std::string keys = "abcdabcd";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.awayHz << " Hz, " << c.belowDb << " dB below");
        const Signal s{.toneMs = 50, .gapMs = 50, .rate = LineRate};
        std::vector<long long> starts;
        std::vector<float> x = Keys(keys, s, &starts);
        const double a = s.amplitude * std::pow(10, -c.belowDb / 20), hz = DtmfColumnTonesHz[3] + c.awayHz;
        for (long long start : starts)
            for (long i = 0; i < LineRate * 50 / 1000; ++i)
                x[std::size_t(start + i)] += float(a * std::sin(TwoPi * hz * double(i) / LineRate + 2));
        EXPECT_EQ(Pressed(Receive(x, LineRate)), c.pressed);
    }
}

// Two notes on a key's pair inside an orchestra: many other notes across the line's band, each
// weaker than the pair but all of them together louder than the noise a key is promised to
// stand (6 dB above the tones over the 22 kHz of a 44.1 kHz file: near the tones, that is noise
// 1.4 dB under them at 8 kHz). The rest fills the band as noise does, yet it is no noise.
TEST(DtmfReceiver, NoKeysInsideADenseOrchestra)
{
    for (const double overDb : {12.0, 6.0})
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << overDb << " dB over one tone, seed " << seed);
            std::mt19937 rng(seed);
            std::uniform_real_distribution<double> u(0, 1);
            std::vector<Note> notes;
            const double tone = 0.05;
            const int key = int(u(rng) * 16);
            notes.push_back({double(DtmfRowTonesHz[std::size_t(key / 4)]), tone});
            notes.push_back({double(DtmfColumnTonesHz[std::size_t(key % 4)]), tone});
            // Forty notes from 300 to 3400 Hz holding that much more power than one tone.
            for (int i = 0; i < 40; ++i)
                notes.push_back(
                    {300 * std::pow(3400.0 / 300, u(rng)), tone * std::sqrt(std::pow(10, overDb / 10) / 40)});
            std::vector<float> x = Play(notes, 1.0, seed);
            // Play renders at 44.1 kHz; the line takes every fifth sample of a band it leaves alone
            // (the notes stay below 3.4 kHz; a fifth of 44.1 kHz is 8.82 kHz).
            std::vector<float> line;
            for (std::size_t i = 0; i < x.size(); i += 5)
                line.push_back(x[i]);
            EXPECT_EQ(Pressed(Receive(line, 8820)), "");
        }
}

// A key in noise 2 dB above its tones, at 8 kHz, is a key. The same noise samples made 6 dB
// louder except where the tones play are no noise, and the pair in them is no key: a key adds
// its tones to whatever the line carries, and the noise under it was there before it. A pair
// that comes in as louder sound drops away (a chord changing, a note taking over) replaced part
// of what was there.
TEST(DtmfReceiver, NoiseExcusesOtherSoundOnlyAsTheLinesOwn)
{
    const int rate = 8000;
    const std::string keys = "159#";
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const Signal clean{.rate = rate, .seed = seed};
        Signal noisy = clean;
        noisy.snrDb = -2;
        std::vector<long long> starts;
        const std::vector<float> tones = Keys(keys, clean, &starts), steady = Keys(keys, noisy);
        EXPECT_EQ(Pressed(Receive(steady, rate)), keys);

        const long long length = std::lround(clean.toneMs * rate / 1000);
        std::vector<float> x(tones.size());
        for (std::size_t i = 0; i < tones.size(); ++i) {
            const bool underTones = std::any_of(starts.begin(), starts.end(), [&](long long s) {
                return (long long)i >= s && (long long)i < s + length;
            });
            x[i] = tones[i] + float((steady[i] - tones[i]) * (underTones ? 1.0 : 2.0));
        }
        EXPECT_EQ(Pressed(Receive(x, rate)), "");
    }
}

// A key comes onto a line that held silence, noise, the line's own tones or a gap between keys.
// Two notes on a key's pair that come in as a louder chord in the keypad's band gives way to
// them (music on a telephone line) are no key; the same notes after a chord well under them,
// or after a gap as long as one between keys, are.
TEST(DtmfReceiver, APairThatTakesOverFromAChordIsNoKey)
{
    const int rate = 44100;
    // Key 0 a little flat, as two notes in tune to A = 437.5 Hz play it (A#5 and E6).
    const std::vector<Note> pair = {{941 * 0.985, 0.2}, {1336 * 0.985, 0.2}};
    struct Case {
        const char* what;
        double chordDb; // each of the chord's notes against each of the pair's
        double gapMs;   // from the chord's end to the pair's start; below 0 they overlap
        const char* pressed;
    } cases[] = {
        {"a chord as loud gives way as the pair comes in", 0, -50, ""},
        {"a chord 20 dB under the pair", -20, -50, "0"},
        {"a chord as loud, 40 ms before the pair", 0, 40, "0"},
    };
    for (const Case& c : cases)
        for (unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << c.what << ", seed " << seed);
            const double a = 0.2 * std::pow(10, c.chordDb / 20);
            const std::vector<double> partials = {1, 0.5, 0.25};
            const std::vector<float> chord =
                Play({{440, a, partials}, {554.37, a, partials}, {659.26, a, partials}}, 0.4, seed);
            const std::vector<float> notes = Play(pair, 0.2, seed);
            const long long from = (long long)chord.size() + std::llround(c.gapMs * rate / 1000);
            std::vector<float> x(std::size_t(from) + notes.size() + rate / 10, 0.0f);
            std::copy(chord.begin(), chord.end(), x.begin());
            for (std::size_t i = 0; i < notes.size(); ++i)
                x[std::size_t(from) + i] += notes[i];
            EXPECT_EQ(Pressed(Receive(x, rate)), c.pressed);
        }
}

// A key's two tones come from one generator and stop together. Two notes that sounded as a key
// over other sound, and one of which goes on once the sound around them has changed, were no
// key; a tail as short as a codec frame's or an echo's does not make them so.
TEST(DtmfReceiver, AKeyOverNoiseIsNoKeyWhenOneOfItsTonesGoesOn)
{
    const int rate = 8000;
    struct Case {
        const char* what;
        double rowMs, columnMs; // how long each tone goes on after the pair
        const char* pressed;
    } cases[] = {
        {"both tones stop together", 0, 0, "#"},
        {"the column tone goes on for 200 ms", 0, 200, ""},
        {"the row tone goes on for 200 ms", 200, 0, ""},
        {"the column tone goes on for 15 ms", 0, 15, "#"},
    };
    for (const Case& c : cases)
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << c.what << ", seed " << seed);
            const Signal s{.gapMs = 300, .snrDb = -2, .rate = rate, .seed = seed};
            std::vector<long long> starts;
            std::vector<float> x = Keys("#", s, &starts);
            // The tones as the generator plays them, carried on past the pair.
            const long long end = starts[0] + std::lround(s.toneMs * rate / 1000);
            const struct {
                double hz, phase, ms;
            } tones[] = {{941, 0, c.rowMs}, {1477, s.columnPhase, c.columnMs}};
            for (const auto& tone : tones)
                for (long long i = end; i < end + std::lround(tone.ms * rate / 1000); ++i)
                    x[std::size_t(i)] += float(
                        s.amplitude *
                        std::sin(2 * std::numbers::pi * tone.hz * double(i - starts[0]) / rate + tone.phase));
            EXPECT_EQ(Pressed(Receive(x, rate)), c.pressed);
        }
}

// Such a key is reported once it ends, at its own start, or a fifth of a second after it was
// found if it is held longer.
TEST(DtmfReceiver, AKeyOverNoiseIsReportedSoonAndAtItsTimes)
{
    const int rate = 8000;
    for (double toneMs : {100.0, 1000.0})
        for (unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << toneMs << " ms, seed " << seed);
            const Signal s{.toneMs = toneMs, .snrDb = -2, .rate = rate, .seed = seed};
            std::vector<long long> starts;
            const std::vector<float> x = Keys("5", s, &starts);
            DtmfReceiver rx(rate);
            std::vector<DtmfEvent> events;
            long long fedWhenDown = -1;
            const std::size_t chunk = 80; // 10 ms
            for (std::size_t at = 0; at < x.size(); at += chunk) {
                rx.feed(x.data() + at, std::min(chunk, x.size() - at), events);
                if (fedWhenDown < 0 && !events.empty())
                    fedWhenDown = (long long)std::min(at + chunk, x.size());
            }
            rx.finish(events);
            ASSERT_EQ(Pressed(events), "5");
            // Down where the tones began (as near as noise this strong lets it be told), not
            // where the key was reported.
            EXPECT_NEAR(double(events[0].sample), double(starts[0]), 0.01 * rate);
            // Found within 40 ms, then held back for at most 0.2 s (and the 10 ms of a chunk).
            EXPECT_LE(fedWhenDown, starts[0] + std::lround(0.25 * rate));
        }
}
