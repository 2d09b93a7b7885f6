// The sine generator of TDTMF: property copies, start and stop, and the byte stream that the
// audio thread pulls, through a fake stream output.
#include "TDTMF.h"
#include "sine_fill.h"

#include "fake_audio_input.h"
#include "fake_stream_output.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// The stream that a generator gives, buffer by buffer, as its settings are changed.
struct ReferenceTone {
    // Only frequency, time and pause are set; the other SineSettings keep their defaults, and
    // `bits` picks 8- or 16-bit fills.
    ReferenceTone(int freq, int timeMs, int pauseMs, int bits) : bits(bits)
    {
        settings.GenFreq = freq;
        settings.GenTime = timeMs;
        settings.GenPause = pauseMs;
    }
    // The segments persist between calls, so successive next() calls continue where the last left
    // off, the way a running generator's stream does; 16-bit samples are written low byte first.
    std::vector<std::uint8_t> next(int buffers)
    {
        std::vector<std::uint8_t> out;
        for (int b = 0; b < buffers; ++b) {
            if (bits == 8) {
                std::uint8_t buf[SineBufferSamples];
                segments.FillSineBuffer(settings, buf);
                out.insert(out.end(), buf, buf + SineBufferSamples);
            } else {
                std::int16_t buf[SineBufferSamples];
                segments.FillSineBuffer(settings, buf);
                for (std::int16_t v : buf) {
                    out.push_back(std::uint8_t(std::uint16_t(v) & 0xFF));
                    out.push_back(std::uint8_t(std::uint16_t(v) >> 8));
                }
            }
        }
        return out;
    }
    SineSettings settings;
    SineSegments segments;
    int bits;
};

// The stream that a fresh generator with these settings gives, `buffers` buffers long.
std::vector<std::uint8_t> Reference(int freq, int timeMs, int pauseMs, int bits, int buffers)
{
    return ReferenceTone(freq, timeMs, pauseMs, bits).next(buffers);
}

class Sine : public ::testing::Test {
protected:
    void SetUp() override { make(true); }

    // The raw stream pointer is cleared before the old component goes, since that component owns
    // and destroys the fake; record is held by shared pointer and stays valid.
    void make(bool withStream)
    {
        dtmf.reset();
        stream = nullptr;
        Devices d;
        d.input = std::make_unique<FakeAudioInput>();
        if (withStream) {
            auto fake = std::make_unique<FakeStreamOutput>();
            record = fake->record;
            stream = fake.get();
            d.stream = std::move(fake);
        }
        dtmf = std::make_unique<TDTMF>(nullptr, std::move(d));
        QObject::connect(dtmf.get(), &TDTMF::Failure,
                         [this](TDTMF*, const QString& message) { failures << message; });
    }

    std::shared_ptr<FakeStreamOutput::Record> record;
    FakeStreamOutput* stream = nullptr; // owned by dtmf
    std::unique_ptr<TDTMF> dtmf;
    QStringList failures;
};

} // namespace

TEST_F(Sine, TheToneSetThroughThePropertiesIsTheOnePlayed)
{
    // Untouched, the properties read the defaults and the tone is those at 16 bits.
    EXPECT_EQ(dtmf->GenSinus_Freq(), 440);
    EXPECT_EQ(dtmf->GenSinus_Time(), 100);
    EXPECT_EQ(dtmf->GenSinus_Pause(), 0);
    EXPECT_EQ(dtmf->GenSinus_BitsPerSample(), TDTMF::bits8);
    dtmf->setGenSinus_Start(true);
    // Although the width property reads bits8, a first start with no width write plays 16-bit.
    EXPECT_EQ(record->bitsPerSample, 16);
    const std::vector<std::uint8_t> defaults = Reference(440, 100, 0, 16, 3);
    EXPECT_EQ(stream->fetch(defaults.size()), defaults);

    // Written before the start, all of them are played.
    make(true);
    dtmf->setGenSinus_Freq(1000);
    dtmf->setGenSinus_Time(30);
    dtmf->setGenSinus_Pause(70);
    dtmf->setGenSinus_BitsPerSample(TDTMF::bits8);
    EXPECT_EQ(dtmf->GenSinus_Freq(), 1000);
    EXPECT_EQ(dtmf->GenSinus_Time(), 30);
    EXPECT_EQ(dtmf->GenSinus_Pause(), 70);
    dtmf->setGenSinus_Start(true);
    EXPECT_EQ(record->bitsPerSample, 8);
    // The tone is kept rather than rebuilt, so the reference's segment state stays in step with
    // the generator for the settings change below.
    ReferenceTone tone(1000, 30, 70, 8);
    std::vector<std::uint8_t> want = tone.next(2);
    EXPECT_EQ(stream->fetch(want.size()), want);

    // Written while it plays, they are taken from the next tone on.
    dtmf->setGenSinus_Freq(2000);
    dtmf->setGenSinus_Time(50);
    // Both sides change after the same whole number of buffers, so the reference and the generator
    // apply the new frequency and time at the same point.
    tone.settings.GenFreq = 2000;
    tone.settings.GenTime = 50;
    want = tone.next(4);
    EXPECT_EQ(stream->fetch(want.size()), want);

    // The width goes with the next start.
    dtmf->setGenSinus_BitsPerSample(TDTMF::bits16);
    // A width written while running leaves the open stream as it was; only the stop and restart
    // reopen it at 16 bits.
    EXPECT_EQ(record->bitsPerSample, 8);
    dtmf->setGenSinus_Start(false);
    dtmf->setGenSinus_Start(true);
    EXPECT_EQ(record->bitsPerSample, 16);
}

TEST_F(Sine, StreamsTheBuffersInTheAnnouncedWidth)
{
    // 8820 bytes is one 100 ms fetch at 16-bit 44100 Hz; 1001 bytes splits 16-bit samples across
    // fetches and 333 splits 8-bit buffers, yet the bytes must come out the same.
    struct Case {
        TDTMF::Tbits bits;
        int width;
        std::size_t piece; // how the device happens to fetch
    } cases[] = {
        {TDTMF::bits16, 16, 8820},
        {TDTMF::bits16, 16, 1001}, // odd pieces split samples and buffers
        {TDTMF::bits8, 8, 333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        make(true);
        dtmf->setGenSinus_Freq(1000);
        dtmf->setGenSinus_Pause(50);
        dtmf->setGenSinus_BitsPerSample(c.bits);
        dtmf->setGenSinus_Start(true);
        EXPECT_EQ(record->starts, 1);
        EXPECT_EQ(record->sampleRate, 44100);
        EXPECT_EQ(record->bitsPerSample, c.width);
        // Time is left at its default, 100 ms, as the reference assumes.
        const std::vector<std::uint8_t> want = Reference(1000, 100, 50, c.width, 5);
        EXPECT_EQ(stream->fetch(want.size(), c.piece), want);
    }
}

TEST_F(Sine, TheFirstStartWithoutAWidthWritePlays16Bit)
{
    dtmf->setGenSinus_Start(true);
    EXPECT_EQ(record->bitsPerSample, 16);
}

TEST_F(Sine, StartWhileRunningAndStopWhileStoppedChangeNothing)
{
    // Stopping a generator that never started calls no stop on the device.
    dtmf->setGenSinus_Start(false);
    EXPECT_EQ(record->stops, 0);
    dtmf->setGenSinus_Start(true);
    dtmf->setGenSinus_Start(true);
    EXPECT_EQ(record->starts, 1);
    EXPECT_TRUE(stream->isRunning());
    dtmf->setGenSinus_Start(false);
    dtmf->setGenSinus_Start(false);
    EXPECT_EQ(record->stops, 1);
    EXPECT_FALSE(dtmf->GenSinus_Start());
}

TEST_F(Sine, ARestartGoesOnWithTheSegmentUnderWay)
{
    dtmf->setGenSinus_Freq(1000);
    dtmf->setGenSinus_Pause(100);
    dtmf->setGenSinus_Start(true);
    const auto want = Reference(1000, 100, 100, 16, 3);
    // One buffer in bytes at 16 bits, the width of a first start without a width write.
    const std::size_t buffer = 2 * SineBufferSamples;
    EXPECT_EQ(stream->fetch(buffer), std::vector<std::uint8_t>(want.begin(), want.begin() + buffer));
    dtmf->setGenSinus_Start(false);
    dtmf->setGenSinus_Start(true);
    // After stop and start the stream resumes at the second buffer of the reference, not at a
    // fresh segment.
    EXPECT_EQ(stream->fetch(2 * buffer), std::vector<std::uint8_t>(want.begin() + buffer, want.end()));
}

TEST_F(Sine, AFailedStartIsReportedAndCanBeRetried)
{
    record->failStart = true;
    dtmf->setGenSinus_Start(true);
    // The property stays true after the failed start, and a second true retries the device because
    // it is not running.
    EXPECT_TRUE(dtmf->GenSinus_Start());
    EXPECT_FALSE(stream->isRunning());
    EXPECT_EQ(failures.size(), 1);

    record->failStart = false;
    dtmf->setGenSinus_Start(true);
    EXPECT_TRUE(stream->isRunning());
    EXPECT_EQ(failures.size(), 1);
}

TEST_F(Sine, WithoutAStreamDeviceStartingIsReported)
{
    make(false);
    dtmf->setGenSinus_Start(true);
    // A missing stream device gives one failure; the stop after it must go through without a
    // device.
    EXPECT_EQ(failures.size(), 1);
    dtmf->setGenSinus_Start(false);
}

TEST_F(Sine, DestructionStopsARunningGenerator)
{
    dtmf->setGenSinus_Start(true);
    dtmf.reset();
    // The destructor stops the running stream exactly once.
    EXPECT_EQ(record->stops, 1);
}
