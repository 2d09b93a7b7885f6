// The DTMF sender of TDTMF: one key per KeyTimer tick through a fake tone output.
#include "TDTMF.h"
#include "dtmf_keys.h"
#include "tone_synth.h"

#include "fake_audio_input.h"
#include "fake_tone_output.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Builds the buffer a key should produce, 8-bit at 22050 Hz with both tones at volume/100; the
// defaults 90 and 95 are what an untouched component is expected to play.
std::vector<std::uint8_t> KeyBuffer(char key, int volume = 90, int durationMs = 95)
{
    const DtmfKey* row = FindDtmfKey(key);
    const double a = volume / 100.0;
    return SynthesizeTones(22050, 8, {a, a}, {std::int16_t(row->low), std::int16_t(row->high)},
                           durationMs / 1000.0);
}

// Each test gets a component with a fake input and, unless make(false), a fake tone output; the
// shared record outlives the fake once TDTMF owns it, so plays and stops stay readable after
// destruction.
class Sender : public ::testing::Test {
protected:
    void SetUp() override { make(true); }

    void make(bool withTone)
    {
        // The old component is destroyed before the new one is built, so its final stop lands in
        // the record it was given.
        dtmf.reset();
        Devices d;
        d.input = std::make_unique<FakeAudioInput>();
        if (withTone) {
            auto fake = std::make_unique<FakeToneOutput>();
            tone = fake->record;
            d.tone = std::move(fake);
        }
        dtmf = std::make_unique<TDTMF>(nullptr, std::move(d));
        QObject::connect(dtmf.get(), &TDTMF::Failure,
                         [this](TDTMF*, const QString& message) { failures << message; });
    }

    std::size_t plays() const { return tone->plays.size(); }
    const std::vector<std::uint8_t>& lastSamples() const { return tone->plays.back().samples; }

    std::shared_ptr<FakeToneOutput::Record> tone;
    std::unique_ptr<TDTMF> dtmf;
    QStringList failures;
};

} // namespace

// A text of n characters takes n+1 ticks: one per character, where a non-key gives a silent slot
// that still advances the position, and one more that empties the text and resets the position to
// 0.
TEST_F(Sender, PlaysOneKeyPerTickWithSilentSlotsAndEndsOneTickLater)
{
    dtmf->setDTMF_keys("1x2");
    dtmf->KeyTimerTick();
    ASSERT_EQ(plays(), 1u);
    EXPECT_EQ(tone->plays[0].sampleRate, 22050);
    EXPECT_EQ(tone->plays[0].bitsPerSample, 8);
    EXPECT_EQ(lastSamples(), KeyBuffer('1'));
    EXPECT_EQ(dtmf->DTMF_keys(), "1x2"); // the whole text while it is sent
    EXPECT_EQ(dtmf->sender().position(), 1);

    dtmf->KeyTimerTick(); // 'x' is no key
    EXPECT_EQ(plays(), 1u);
    EXPECT_EQ(dtmf->sender().position(), 2);

    dtmf->KeyTimerTick();
    ASSERT_EQ(plays(), 2u);
    EXPECT_EQ(lastSamples(), KeyBuffer('2'));
    EXPECT_EQ(dtmf->DTMF_keys(), "1x2");

    dtmf->KeyTimerTick(); // the end: nothing plays, the text is emptied
    EXPECT_EQ(plays(), 2u);
    EXPECT_EQ(dtmf->DTMF_keys(), "");
    EXPECT_EQ(dtmf->sender().position(), 0);

    dtmf->KeyTimerTick(); // idle
    EXPECT_EQ(plays(), 2u);
    EXPECT_EQ(dtmf->sender().position(), 0);
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(Sender, EveryKeyOfTheTableInEitherCase)
{
    // Upper-case letters play as their lower-case keys, while the space, 'e', Cyrillic 'а' and 'é'
    // are silent slots; keys.size() counts UTF-16 units, and the extra tick ends the sequence.
    const QString keys = QString::fromLatin1(DtmfKeyString) + "ABCD" + QString::fromUtf8(" eа#é");
    const std::string expect = std::string(DtmfKeyString) + "abcd" + "#";
    dtmf->setDTMF_keys(keys);
    for (int i = 0; i <= keys.size(); ++i)
        dtmf->KeyTimerTick();
    ASSERT_EQ(plays(), expect.size());
    for (std::size_t i = 0; i < expect.size(); ++i)
        EXPECT_EQ(tone->plays[i].samples, KeyBuffer(expect[i])) << "key " << i << " '" << expect[i] << "'";
    EXPECT_EQ(dtmf->DTMF_keys(), "");
}

TEST_F(Sender, NewTextKeepsThePosition)
{
    // The position survives a new text: after one tick of "123" the next tick plays index 1 of
    // "abcd", 'b'; a text no longer than the position ends at that tick instead, leaving the
    // sender idle.
    struct Case {
        const char* first;
        int ticks; // before the new text
        const char* second;
        char next; // key of the following tick, or 0 when that tick ends the sequence
    } cases[] = {
        {"123", 1, "abcd", 'b'},
        {"123", 2, "abcd", 'c'},
        {"123", 2, "9", 0}, // shorter than the position
        {"123", 1, "", 0},  // empty: ends at the next tick
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " -> " + c.second);
        make(true);
        dtmf->setDTMF_keys(c.first);
        for (int i = 0; i < c.ticks; ++i)
            dtmf->KeyTimerTick();
        dtmf->setDTMF_keys(c.second);
        const std::size_t before = plays();
        dtmf->KeyTimerTick();
        if (c.next) {
            ASSERT_EQ(plays(), before + 1);
            EXPECT_EQ(lastSamples(), KeyBuffer(c.next));
        } else {
            EXPECT_EQ(plays(), before);
            EXPECT_EQ(dtmf->DTMF_keys(), "");
            EXPECT_EQ(dtmf->sender().position(), 0);
            // Idle again: a new text starts from its first character.
            dtmf->setDTMF_keys("5");
            dtmf->KeyTimerTick();
            ASSERT_EQ(plays(), before + 1);
            EXPECT_EQ(lastSamples(), KeyBuffer('5'));
        }
    }
}

TEST_F(Sender, EmptyTextWhileIdleStartsNothing)
{
    dtmf->setDTMF_keys("");
    dtmf->KeyTimerTick();
    EXPECT_EQ(plays(), 0u);
    EXPECT_EQ(dtmf->sender().position(), 0);
}

TEST_F(Sender, VolumeAndDurationAreReadForEveryKey)
{
    struct Case {
        int volume, durationMs;
        std::size_t bytes;
    } cases[] = {
        {90, 95, 2095},         {50, 40, 882}, {100, 250, 5512},
        {0, 95, 2095},          {90, 0, 0}, // nothing audible; the previous key is stopped
        {90, -20, 0},                       // negative: a silent slot, like 0
        {90, 1000000, 1323000},             // cut to a minute
    };
    // There is one '7' per case, so each tick reads the volume and duration just set; the byte
    // counts are samples at 22050 Hz, one byte each, and a million ms is cut to 60 s, 1323000
    // bytes.
    dtmf->setDTMF_keys(QString(int(std::size(cases)), QLatin1Char('7')));
    for (const Case& c : cases) {
        dtmf->setDTMF_volume(c.volume);
        dtmf->setDTMF_duration_ms(c.durationMs);
        dtmf->KeyTimerTick();
        ASSERT_EQ(lastSamples().size(), c.bytes) << c.volume << "% " << c.durationMs << " ms";
        // The empty and minute-long cases are left out, since KeyBuffer would synthesise the uncut
        // duration.
        if (c.bytes && c.bytes < 10000) {
            EXPECT_EQ(lastSamples(), KeyBuffer('7', c.volume, c.durationMs));
        }
    }
}

// Three failing plays in one sequence give one failure; a new sequence reports again, and a
// successful play adds none.
TEST_F(Sender, DeviceFailureIsReportedOncePerSequenceAndTheSequenceGoesOn)
{
    tone->failPlay = true;
    dtmf->setDTMF_keys("123");
    for (int i = 0; i < 4; ++i)
        dtmf->KeyTimerTick();
    EXPECT_EQ(plays(), 3u); // every key was tried
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(dtmf->DTMF_keys(), "");

    dtmf->setDTMF_keys("4");
    dtmf->KeyTimerTick();
    EXPECT_EQ(failures.size(), 2);

    tone->failPlay = false;
    dtmf->setDTMF_keys("5");
    dtmf->KeyTimerTick();
    EXPECT_EQ(failures.size(), 2);
}

TEST_F(Sender, WithoutAToneDeviceTheSequenceStillRunsToItsEnd)
{
    // With no tone device the sequence still advances and ends on its third tick, giving one
    // failure for the whole sequence.
    make(false);
    dtmf->setDTMF_keys("12");
    for (int i = 0; i < 3; ++i)
        dtmf->KeyTimerTick();
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(dtmf->DTMF_keys(), "");
    EXPECT_EQ(dtmf->sender().position(), 0);
}

TEST_F(Sender, DestructionStopsTheTone)
{
    dtmf->setDTMF_keys("1");
    dtmf->KeyTimerTick();
    // The count is taken relative to stops already made, so only the destructor's stop is checked.
    const int stops = tone->stops;
    dtmf.reset();
    EXPECT_EQ(tone->stops, stops + 1);
}
