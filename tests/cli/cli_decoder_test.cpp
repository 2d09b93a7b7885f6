// The analyser path of dtmfscope-cli decode: the pipeline's carried f2, and the cutting and
// grouping must not lose or invent presses.
#include "block_decoder.h"
#include "cli_args.h"
#include "sound_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr int Block = 2048;

struct Tone {
    double freq, amp, phase;
};

std::vector<std::uint8_t> makeBlock(const std::vector<Tone>& tones, double noise, std::mt19937& rng,
                                    int offset = 0)
{
    std::normal_distribution<double> gauss(0, 1);
    std::vector<std::uint8_t> b(Block);
    for (int i = 0; i < Block; ++i) {
        double x = 0;
        for (const Tone& t : tones)
            x += t.amp * std::sin(2 * M_PI * t.freq * (i + offset) / 44100 + t.phase);
        x += noise * gauss(rng);
        b[std::size_t(i)] = std::uint8_t(std::clamp(std::lround(x) + 128, 0L, 255L));
    }
    return b;
}
} // namespace

// A block whose strongest bin is in a key's band finds the key from an f2 left by an earlier
// block, when no bin of its own reaches 0 dB: the live pipeline does the same.
TEST(KeyTracker, KeepsF2WhenNoBinQualifies)
{
    std::mt19937 rng(1);
    BlockKeyDecider d;
    auto key5 = makeBlock({{770, 40, 0}, {1336, 40, 1}}, 0, rng);
    auto weak1336 = makeBlock({{1336, 0.8, 0}}, 0, rng); // about -8 dB: f1 only
    EXPECT_EQ(d.decide(key5.data(), Block), "5");
    EXPECT_EQ(d.decide(weak1336.data(), Block), "5");
    EXPECT_NEAR(d.tracker().f1(), 62 * 44100.0 / 2048, 1e-9);
}

TEST(BlockCutter, CutsEveryHopAndPadsTheUncoveredTail)
{
    struct Case {
        int hop;
        std::size_t samples;
        std::vector<long long> starts;
    } cases[] = {
        {2048, 4096, {0, 2048}},
        {2048, 4097, {0, 2048, 4096}}, // one sample left: a padded block
        {1024, 4096, {0, 1024, 2048}},
        {1024, 4100, {0, 1024, 2048, 3072}}, // 4 samples after the last block
        {2048, 100, {0}},                    // shorter than one block
        {2048, 0, {}},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(2047), std::size_t(5000)}) {
            SCOPED_TRACE("hop " + std::to_string(c.hop) + ", " + std::to_string(c.samples) +
                         " samples in chunks of " + std::to_string(chunk));
            std::vector<std::uint8_t> in(c.samples);
            for (std::size_t i = 0; i < in.size(); ++i)
                in[i] = std::uint8_t(i * 7 + 1);
            BlockCutter cutter(Block, c.hop);
            std::vector<long long> starts;
            auto take = [&] {
                for (std::size_t i = 0; i < cutter.ready(); ++i) {
                    long long s = cutter.start(i);
                    starts.push_back(s);
                    const std::uint8_t* b = cutter.block(i);
                    for (long long j = 0; j < Block; ++j) {
                        std::uint8_t want = s + j < (long long)in.size() ? in[std::size_t(s + j)] : 128;
                        ASSERT_EQ(b[j], want) << "block at " << s << ", sample " << j;
                    }
                }
                cutter.consume();
            };
            for (std::size_t pos = 0; pos < in.size(); pos += chunk) {
                cutter.append(in.data() + pos, std::min(chunk, in.size() - pos));
                take();
            }
            cutter.finish();
            take();
            EXPECT_EQ(starts, c.starts);
        }
    }
}

TEST(PressGrouper, OnePressPerRunOfTheMinimumLength)
{
    struct Case {
        int minRun;
        std::string blocks; // one character per block, '-' for none
        std::string presses;
    } cases[] = {
        {1, "--55--5-6", "556"}, {2, "--55--5-66", "56"}, // the single 5 is dropped
        {2, "55665", "56"},      {3, "555555", "5"},      {1, "", ""},
    };
    for (const Case& c : cases) {
        PressGrouper g(c.minRun);
        std::string got;
        std::vector<long long> starts;
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            std::string key = c.blocks[i] == '-' ? "" : std::string(1, c.blocks[i]);
            if (auto p = g.feed(key, (long long)i * 100)) {
                got += p->key;
                starts.push_back(p->startSample);
            }
        }
        EXPECT_EQ(got, c.presses) << c.blocks;
        if (c.blocks == "--55--5-66") {
            EXPECT_EQ(starts, (std::vector<long long>{200, 800}));
        }
    }
}

// Blocks of 0.1 s at 1000 samples per second; `late` seconds added to every block from `from`
// on, as an outage of the sound would.
TEST(SoundClock, AGapInTheSoundIsAGapInTime)
{
    struct Case {
        const char* name;
        int from;      // first late block
        double late;   // seconds
        double jitter; // alternately early and late by this much
        std::vector<std::pair<long long, double>> expected; // sample, seconds
    };
    const Case cases[] = {
        {"steady", 1000, 0, 0, {{0, 0.0}, {550, 0.55}, {1999, 1.999}}},
        {"uneven delivery is not a gap", 1000, 0, 0.3, {{550, 0.55}, {1999, 1.999}}},
        {"seven seconds away", 10, 7.0, 0, {{999, 0.999}, {1000, 8.0}, {1550, 8.55}}},
        {"a short stall is not a gap", 10, 0.4, 0, {{1550, 1.55}}},
        {"a backlog delivered fast does not run time backwards", 10, -0.9, 0, {{1550, 1.55}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundClock clock(1000);
        for (int b = 0; b < 20; ++b) {
            const double jitter = (b % 2 ? 1 : -1) * c.jitter;
            clock.arrived(100, (b + 1) * 0.1 + (b >= c.from ? c.late : 0) + (b > 0 ? jitter : 0));
        }
        for (const auto& [sample, seconds] : c.expected)
            EXPECT_NEAR(clock.secondsAt(sample), seconds, 1e-9) << "sample " << sample;
    }
}

TEST(ParsedArgs, RejectsWhatItDoesNotKnow)
{
    std::vector<OptionSpec> specs = {{"hop", 0, true}, {"json", 0, false}, {"output", 'o', true}};
    ParsedArgs ok({"--hop=512", "-o", "x.wav", "--json", "-", "--", "--not-an-option"}, specs);
    EXPECT_EQ(ok.intValue("hop", 0, 1, 2048), 512);
    EXPECT_EQ(ok.value("output"), "x.wav");
    EXPECT_TRUE(ok.has("json"));
    EXPECT_EQ(ok.operands(), (std::vector<std::string>{"-", "--not-an-option"}));

    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--hop"},
        {"--json=1"},
        {"-x"},
    };
    for (const auto& args : bad)
        EXPECT_THROW(ParsedArgs(args, specs), UsageError) << args[0];
    for (const char* v : {"0", "4096", "12x", ""}) {
        ParsedArgs a({std::string("--hop=") + v}, specs);
        EXPECT_THROW(a.intValue("hop", 0, 1, 2048), UsageError) << v;
    }
}
