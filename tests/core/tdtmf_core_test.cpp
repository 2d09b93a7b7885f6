// The component's core: construction values, property copies into the analysis state, and the
// capture pipeline driven through a fake recording device.
#include "TDTMF.h"
#include "core_fixture.h"
#include "event_loop.h"
#include "fake_audio_input.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace {

// Counts survive the component, which owns and destroys the device.
struct DeviceLog {
    // Counted by LoggedInput before it forwards to FakeAudioInput, so an open that the fake
    // refuses still counts as an open.
    int opens = 0;
    int closes = 0;
};

// Wraps the fake device only to count calls into the shared DeviceLog; blocks and errors still
// pass through FakeAudioInput unchanged.
class LoggedInput : public FakeAudioInput {
public:
    explicit LoggedInput(std::shared_ptr<DeviceLog> log) : log_(std::move(log)) {}
    bool open(BlockHandler onBlock, ErrorHandler onError) override
    {
        ++log_->opens;
        return FakeAudioInput::open(std::move(onBlock), std::move(onError));
    }
    void close() override
    {
        ++log_->closes;
        FakeAudioInput::close();
    }

private:
    std::shared_ptr<DeviceLog> log_;
};

// Builds one component per test around a LoggedInput and its own AnalysisState, and records every
// signal it raises: event names in order, the last GetTone and Key arguments, and counts of
// DataOsc and Spektra.
class CoreComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        create(false);
    }

    // The state the component works on; handed in, so that a test can set it up.
    AnalysisState& st() { return *state_; }

    // Resets the old component first, so its device is closed before a new one is opened. log_ is
    // never replaced, so open and close counts add up across calls. failOpen makes the fake device
    // refuse to open.
    void create(bool failOpen)
    {
        dtmf_.reset();
        auto input = std::make_unique<LoggedInput>(log_);
        input->failOpen = failOpen;
        // input_ points into the device that the component owns, so feed is only valid while dtmf_
        // holds that component.
        input_ = input.get();
        Devices devices;
        devices.input = std::move(input);
        // Each call hands in a fresh state, so st() reads what this component writes and nothing
        // an earlier one left.
        state_ = std::make_shared<AnalysisState>();
        dtmf_ = std::make_unique<TDTMF>(nullptr, std::move(devices), state_);
        QObject::connect(dtmf_.get(), &TDTMF::GetTone,
                         [this](TDTMF* sender, int asum, double noise, double a0, double f0) {
                             EXPECT_EQ(sender, dtmf_.get());
                             events_.push_back("GetTone");
                             // asum arrives as an int and is stored as a double, so the whole
                             // GetTone payload compares as one array.
                             tone_ = {double(asum), noise, a0, f0};
                         });
        QObject::connect(dtmf_.get(), &TDTMF::Key,
                         [this](TDTMF*, const QString& key, double a1, double a2, double f1, double f2) {
                             events_.push_back("Key " + key.toStdString());
                             key_ = {a1, a2, f1, f2};
                         });
        QObject::connect(dtmf_.get(), &TDTMF::DataOsc, [this](TDTMF*, const TYSnapshot&) { ++dataOsc_; });
        QObject::connect(dtmf_.get(), &TDTMF::Spektra,
                         [this](TDTMF*, const TXYSnapshot&, double) { ++spektra_; });
        QObject::connect(dtmf_.get(), &TDTMF::Failure, [this](TDTMF*, const QString& message) {
            failures_.push_back(message.toStdString());
        });
    }

    // Pushes bytes through the fake device as if they were captured; tests read the state right
    // after, so each completed 2048-byte block is analysed before feed returns.
    void feed(const std::vector<std::uint8_t>& bytes) { input_->feed(bytes); }

    int count(const std::string& event) const
    {
        return int(std::count(events_.begin(), events_.end(), event));
    }

    std::shared_ptr<DeviceLog> log_ = std::make_shared<DeviceLog>();
    std::shared_ptr<AnalysisState> state_;
    std::unique_ptr<TDTMF> dtmf_;
    LoggedInput* input_ = nullptr;
    std::vector<std::string> events_;
    std::vector<std::string> failures_;
    std::array<double, 4> tone_{};
    std::array<double, 4> key_{};
    int dataOsc_ = 0;
    int spektra_ = 0;
};

TEST_F(CoreComponentTest, ConstructionValuesDifferFromTheDeclaredDefaults)
{
    TDTMF& d = *dtmf_;
    // The values a new component starts with, read by name as a form designer or a script reads
    // them: one table.
    const std::pair<const char*, QVariant> values[] = {
        {"DTMF_keys", QString()},
        {"DTMF_volume", 90},
        {"DTMF_duration_ms", 95},
        {"FFT_point", 2048},
        {"FFT_noise", 0},
        {"FFT_cut_minusamp", false},
        {"FFT_window", QVariant::fromValue(TDTMF::dB_0)},
        {"TriggerOff_Threshold_Sound", 25},
        {"TriggerOff_Time_ms", 2000},
        {"TriggerOff_Record_Sound", false},
        {"TriggerOff_Record_Sound_Recognize", false},
        {"LoadWavMp3Sharc_path", QString()},
        {"StartRealTime", true},
        {"GenRandom_NoiseSoundCard_BufSize", 50000},
        {"GenRandom_NoiseSoundCard_SaveToFile", false},
        {"GenSinus_Freq", 440},
        {"GenSinus_Time", 100},
        {"GenSinus_Pause", 0},
        {"GenSinus_Start", false},
        {"GenSinus_BitsPerSample", QVariant::fromValue(TDTMF::bits8)},
    };
    for (const auto& [name, value] : values)
        EXPECT_EQ(d.property(name), value) << name << " is " << d.property(name).toString().toStdString();
    // The analysis works with them from the start: the rectangular window over 2048 samples.
    EXPECT_EQ(st().Settings.windowKind, 5);
    EXPECT_EQ(st().Settings.fftSize, 2048);
    // Construction already opened the device once and left no failure behind.
    EXPECT_EQ(log_->opens, 1);
    EXPECT_TRUE(d.captureOpen());
    EXPECT_TRUE(d.lastFailure().isEmpty());

    const QString about = d.About();
    EXPECT_FALSE(about.isEmpty());
    // About is read-only: neither its setter nor a write through the property system changes the
    // text.
    d.setAbout("something else");
    EXPECT_EQ(d.About(), about);
    d.setProperty("About", "via the meta-object");
    EXPECT_EQ(d.About(), about);
}

TEST_F(CoreComponentTest, SettingsAreCopiedIntoTheAnalysisState)
{
    // Pairs each window value with the windowKind the analysis state must hold; the numbers follow
    // the state's own numbering, not the enum's order.
    const std::pair<TDTMF::Twindow, int> windows[] = {
        {TDTMF::dB_92, 3}, {TDTMF::dB_54, 2}, {TDTMF::dB_67, 1}, {TDTMF::dB_72, 4}, {TDTMF::dB_0, 5}};
    for (const auto& [window, kind] : windows) {
        dtmf_->setFFT_window(window);
        EXPECT_EQ(dtmf_->FFT_window(), window);
        EXPECT_EQ(st().Settings.windowKind, kind) << int(window);
    }
    // fftSize and fftNoise take the property's value as given, a negative noise included.
    dtmf_->setFFT_point(512);
    EXPECT_EQ(st().Settings.fftSize, 512);
    dtmf_->setFFT_noise(-7);
    EXPECT_EQ(st().Settings.fftNoise, -7);
    dtmf_->setFFT_cut_minusamp(true);
    EXPECT_TRUE(dtmf_->FFT_cut_minusamp());
}

TEST_F(CoreComponentTest, LevelPercentOfABlockFromItsPeak)
{
    struct Case {
        int index;
        std::uint8_t byte;
        int percent;
    };
    // Each case puts one byte into a silent block of 128s, whose sample is byte − 128. The
    // percents fit |sample| / 128 rounded to nearest, ties to even: 0 gives −128 and 100; 255
    // gives 127 and 99.2 → 99; 144 gives 16 and 12.5 → 12; 80 gives −48 and 37.5 → 38.
    const Case cases[] = {
        {0, 128, 0}, {700, 0, 100}, {2047, 255, 99}, {5, 144, 12}, {1000, 80, 38}, {3, 112, 12},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> block(2048, 128);
        block[c.index] = c.byte;
        feed(block);
        EXPECT_EQ(st().Last.levelPercent, c.percent) << "byte " << int(c.byte);
        // GetTone's first argument carries the same percent the state holds.
        EXPECT_EQ(tone_[0], c.percent);
        ASSERT_EQ(st().Last.frame->Y.size(), 2048u);
        EXPECT_EQ(st().Last.frame->Y[c.index], int(c.byte) - 128);
    }
    EXPECT_EQ(count("GetTone"), 6);

    // An all-128 block clears what the cases left behind, since every sample becomes 0.
    feed(std::vector<std::uint8_t>(2048, 128));
    EXPECT_EQ(st().Last.frame->Y, std::vector<double>(2048, 0.0));
    EXPECT_EQ(st().Last.levelPercent, 0);
}

TEST_F(CoreComponentTest, LiveAnalysisGivesBackTheMemoryALongLoadedFileTook)
{
    // An hour of loaded sound leaves over a gigabyte behind; live blocks need 2048 samples.
    st().Last.frame.refill().Y.assign(4'000'000, 1.0);
    feed(std::vector<std::uint8_t>(2048, 130));
    EXPECT_EQ(st().Last.frame->Y, std::vector<double>(2048, 2.0));
    // Capacity, not just size, must drop below 64 blocks, because assigning fewer elements to a
    // vector keeps its old allocation.
    EXPECT_LT(st().Last.frame->Y.capacity(), 64u * 2048u);
}

TEST_F(CoreComponentTest, BlocksOfZeroOrOneByteAreNotAnalysed)
{
    // A first full block sets the frame that the short calls below must leave as it was.
    feed(std::vector<std::uint8_t>(2048, 100));
    const std::vector<double> before = st().Last.frame->Y;
    const std::uint8_t one[1] = {0};
    // Called directly, so lengths of one and zero reach the component exactly as given.
    dtmf_->HandleCapturedBlock(one, 1);
    dtmf_->HandleCapturedBlock(one, 0);
    EXPECT_EQ(count("GetTone"), 1);
    EXPECT_EQ(st().Last.frame->Y, before);

    // Two bytes are a block; input longer than a block is analysed block by block.
    const std::uint8_t two[2] = {0, 128};
    dtmf_->HandleCapturedBlock(two, 2);
    EXPECT_EQ(count("GetTone"), 2);
    // The byte 0 becomes −128, so the two-byte block peaks at 100 percent.
    EXPECT_EQ(st().Last.levelPercent, 100);
    std::vector<std::uint8_t> long_(2048 * 2 + 1, 128);
    // 4097 bytes make two blocks, taking GetTone from 2 to 4; the one byte left over raises
    // nothing.
    dtmf_->HandleCapturedBlock(long_.data(), long_.size());
    EXPECT_EQ(count("GetTone"), 4);
}

TEST_F(CoreComponentTest, PausedAnalysisHandsBlocksOnButTheTimerKeepsShowingTheLastSeries)
{
    // Remembers the frame, level and noise bit count of an analysed block, to compare against
    // after pausing.
    feed(std::vector<std::uint8_t>(2048, 90));
    const std::vector<double> frame = st().Last.frame->Y;
    const int level = st().Last.levelPercent;
    const std::size_t bits = dtmf_->noise().bits().B.size();

    // Pausing leaves the device open; only the analysis stops.
    dtmf_->setStartRealTime(false);
    EXPECT_TRUE(dtmf_->captureOpen());
    events_.clear();
    // Blocks of 0 and 255 would change the level if analysed, so an unchanged state shows that
    // both were skipped.
    feed(std::vector<std::uint8_t>(2048, 0));
    feed(std::vector<std::uint8_t>(2048, 255));
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(st().Last.frame->Y, frame);
    EXPECT_EQ(st().Last.levelPercent, level);
    EXPECT_EQ(dtmf_->noise().bits().B.size(), bits);

    // The frame timer raises both series events on every tick, analysed or not.
    const int osc = dataOsc_, spektra = spektra_;
    dtmf_->FrameTimerTick();
    EXPECT_EQ(dataOsc_, osc + 1);
    EXPECT_EQ(spektra_, spektra + 1);
    // With no further calls to FrameTimerTick, at least three more of each event must arrive
    // within 2000 ms, so the timer runs on its own while paused.
    EXPECT_TRUE(waitUntil([&] { return dataOsc_ >= osc + 4 && spektra_ >= spektra + 4; }, 2000));
    EXPECT_EQ(st().Last.frame->Y, frame);

    // On resuming, the next block is analysed at once: all zeros give 100 percent.
    dtmf_->setStartRealTime(true);
    feed(std::vector<std::uint8_t>(2048, 0));
    EXPECT_EQ(count("GetTone"), 1);
    EXPECT_EQ(st().Last.levelPercent, 100);
}

TEST_F(CoreComponentTest, FftPointBeyondTheBlockUsesTheBlockAndBelowItOnlyTheFirstSamples)
{
    // A fixed seed keeps the random block the same on every run.
    std::mt19937 rng(4);
    std::vector<std::uint8_t> block(2048);
    for (auto& b : block)
        b = std::uint8_t(rng());

    // Asked for 4096 points on a 2048-sample block, the analysis uses 2048: 1024 levels, with bins
    // 44100/2048 ≈ 21.5 Hz apart.
    dtmf_->setFFT_point(4096);
    feed(block);
    EXPECT_EQ(st().Last.levels.Y.size(), 1024u);
    EXPECT_DOUBLE_EQ(st().Last.spectrum->X[1], 44100.0 / 2048);

    // With 512 points there are 256 levels, with bins 44100/512 ≈ 86.1 Hz apart.
    dtmf_->setFFT_point(512);
    feed(block);
    const std::vector<double> levels = st().Last.levels.Y;
    EXPECT_EQ(levels.size(), 256u);
    EXPECT_DOUBLE_EQ(st().Last.spectrum->X[1], 44100.0 / 512);
    // Silencing samples 512 onward leaves the levels identical, so only the first 512 samples
    // enter the transform, while the frame still keeps all 2048.
    for (std::size_t j = 512; j < block.size(); ++j)
        block[j] = 128;
    feed(block);
    EXPECT_EQ(st().Last.levels.Y, levels);
    EXPECT_EQ(st().Last.frame->Y.size(), 2048u);
}

TEST_F(CoreComponentTest, GetToneComesBeforeKeyWithTheValuesOfTheAnalysis)
{
    // At 44100/2048 Hz per bin, bins 36 and 62 lie near 775 and 1335 Hz, the row and column tones
    // of DTMF key 5.
    feed(AsBytes(TwoBinTones(36, 62, 40)));
    ASSERT_EQ(events_, (std::vector<std::string>{"GetTone", "Key 5"}));
    const AnalysisState& st = dtmf_->analysis();
    EXPECT_EQ(st.Last.peaks.keyText, "5");
    EXPECT_EQ(tone_, (std::array<double, 4>{double(st.Last.levelPercent), st.Last.peaks.noiseLevel,
                                            st.Last.peaks.a0, st.Last.peaks.f0}));
    EXPECT_EQ(key_, (std::array<double, 4>{st.Last.peaks.a1, st.Last.peaks.a2, st.Last.peaks.f1,
                                           st.Last.peaks.f2}));
    // a1 is in decibels: 20·log10(20) is about 26.0, allowed within 0.2.
    EXPECT_NEAR(st.Last.peaks.a1, 20 * std::log10(20.0), 0.2);
    EXPECT_EQ(st.Last.spectrum->Text.rfind("DTMF(5):  A1= ", 0), 0u) << st.Last.spectrum->Text;

    // Every block with the key raises it again; a quiet block raises GetTone alone.
    feed(AsBytes(TwoBinTones(36, 62, 40)));
    feed(std::vector<std::uint8_t>(2048, 128));
    EXPECT_EQ(count("Key 5"), 2);
    // Three blocks gave three GetTone events, but only the two carrying tones gave Key.
    EXPECT_EQ(count("GetTone"), 3);
}

TEST_F(CoreComponentTest, PiecesOfAnySizeFromTheDeviceLoseNothing)
{
    std::mt19937 rng(8);
    std::vector<std::uint8_t> stream(3 * 2048 + 100);
    for (auto& b : stream)
        b = std::uint8_t(rng());
    // The pieces total 6166 of the 6244 bytes and include an empty piece and one longer than a
    // block; the last feed sends the remaining 78. The 6244 bytes make three blocks and fall 100
    // bytes short of a fourth.
    const std::size_t pieces[] = {1, 0, 700, 3000, 17, 2048, 400};
    std::size_t pos = 0;
    for (std::size_t piece : pieces) {
        feed(std::vector<std::uint8_t>(stream.begin() + pos, stream.begin() + pos + piece));
        pos += piece;
    }
    feed(std::vector<std::uint8_t>(stream.begin() + pos, stream.end()));
    EXPECT_EQ(count("GetTone"), 3);
    std::vector<double> third;
    for (std::size_t j = 2 * 2048; j < 3 * 2048; ++j)
        third.push_back(int(stream[j]) - 128);
    // The frame equals the third block exactly, so no byte was dropped or repeated at a piece
    // boundary.
    EXPECT_EQ(st().Last.frame->Y, third);
}

TEST_F(CoreComponentTest, AMissingDeviceStillGivesAWorkingComponentAndAReportedFailure)
{
    // Rebuilds with a device that refuses to open; create destroys the fixture's first component
    // before building this one.
    create(true);
    EXPECT_FALSE(dtmf_->captureOpen());
    // StartRealTime stays true even though capture could not start.
    EXPECT_TRUE(dtmf_->StartRealTime());
    EXPECT_FALSE(dtmf_->lastFailure().isEmpty());
    // Connected after construction, as the window does: the report still arrives.
    EXPECT_TRUE(waitUntil([&] { return !failures_.empty(); }, 1000));
    // The frame timer keeps running without an open device.
    EXPECT_TRUE(waitUntil([&] { return dataOsc_ >= 2 && spektra_ >= 2; }, 2000));
    feed(std::vector<std::uint8_t>(2048, 0));
    EXPECT_EQ(count("GetTone"), 0);

    // No device at all.
    dtmf_.reset();
    Devices none;
    // Built with no input device and no state handed in, the component still comes up and records
    // a failure.
    TDTMF bare(nullptr, std::move(none));
    EXPECT_FALSE(bare.captureOpen());
    EXPECT_FALSE(bare.lastFailure().isEmpty());
}

TEST_F(CoreComponentTest, DestroyClosesTheDeviceAlsoWhilePaused)
{
    // Pausing does not close the device; destruction closes it, exactly once.
    dtmf_->setStartRealTime(false);
    EXPECT_EQ(log_->closes, 0);
    dtmf_.reset();
    EXPECT_EQ(log_->opens, 1);
    EXPECT_EQ(log_->closes, 1);
}

TEST_F(CoreComponentTest, AFailingHandlerIsReportedOnceAndCaptureGoesOn)
{
    int calls = 0;
    // A second GetTone handler, added after the fixture's, that throws on the first three blocks
    // only.
    QObject::connect(dtmf_.get(), &TDTMF::GetTone, [&](TDTMF*, int, double, double, double) {
        ++calls;
        if (calls <= 3)
            throw std::runtime_error("handler broke");
    });
    for (int i = 0; i < 4; ++i)
        feed(std::vector<std::uint8_t>(2048, 128));
    // All four blocks reached the handler, so a throw did not stop capture, and three throws
    // produced a single failure.
    EXPECT_EQ(calls, 4);
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_NE(failures_[0].find("handler broke"), std::string::npos);

    // The same for the frame timer's events: reported, and the ticks go on.
    QObject::connect(dtmf_.get(), &TDTMF::Spektra,
                     [](TDTMF*, const TXYSnapshot&, double) { throw std::runtime_error("display broke"); });
    const int osc = dataOsc_;
    dtmf_->FrameTimerTick();
    dtmf_->FrameTimerTick();
    // DataOsc still fired on both ticks while a Spektra handler threw on each, and the two throws
    // added only one failure.
    EXPECT_EQ(dataOsc_, osc + 2);
    ASSERT_EQ(failures_.size(), 2u);
    EXPECT_NE(failures_[1].find("display broke"), std::string::npos);
}

TEST(TwoComponents, EachAnalysesItsOwnSoundAndKeepsItsOwnState)
{
    // Two analyzers in one process, as a test bench with two inputs would run them: neither
    // clears, shares or overwrites the other's series, keys, noise bits, sender or tone settings.
    struct Analyzer {
        // Each analyzer keeps a raw pointer to the device its component owns, plus the keys its
        // own component raised.
        FakeAudioInput* input = nullptr;
        std::unique_ptr<TDTMF> dtmf;
        std::vector<std::string> keys;
    };
    auto make = [](Analyzer& a) {
        Devices devices;
        auto input = std::make_unique<FakeAudioInput>();
        a.input = input.get();
        devices.input = std::move(input);
        a.dtmf = std::make_unique<TDTMF>(nullptr, std::move(devices));
        // Captures this Analyzer by reference, so each component's handler fills only its own keys
        // vector.
        QObject::connect(a.dtmf.get(), &TDTMF::Key,
                         [&a](TDTMF*, const QString& key, double, double, double, double) {
                             a.keys.push_back(key.toStdString());
                         });
    };
    Analyzer a, b;
    make(a);
    a.dtmf->setGenSinus_Freq(1000);
    a.dtmf->setDTMF_keys(QStringLiteral("12"));
    // One key timer tick with keys "12" moves a's sender to position 1, a value b must not pick
    // up.
    a.dtmf->KeyTimerTick();
    a.input->feed(std::vector<std::uint8_t>(1000, 130)); // half a block: pending in a
    a.input->feed(AsBytes(TwoBinTones(36, 62, 40)));     // key 5 (completes a's first block)
    // a now holds noise bits from its own analysed block; this count is the baseline that b must
    // leave untouched.
    const std::size_t bitsOfA = a.dtmf->noise().bits().B.size();
    ASSERT_GT(bitsOfA, 0u);

    make(b); // a second component leaves the first as it was
    EXPECT_EQ(a.dtmf->noise().bits().B.size(), bitsOfA);
    EXPECT_EQ(a.dtmf->sender().position(), 1);
    EXPECT_EQ(a.dtmf->sine().settings().GenFreq.load(), 1000);
    EXPECT_EQ(b.dtmf->sine().settings().GenFreq.load(), 440);
    EXPECT_EQ(b.dtmf->sender().position(), 0);
    EXPECT_TRUE(b.dtmf->noise().bits().B.empty());

    b.input->feed(AsBytes(TwoBinTones(40, 69, 40))); // 861 + 1486 Hz: key 9 of the table
    EXPECT_EQ(a.dtmf->analysis().Last.peaks.keyText, "5");
    EXPECT_EQ(b.dtmf->analysis().Last.peaks.keyText, "9");
    EXPECT_EQ(a.keys, std::vector<std::string>{"5"});
    EXPECT_EQ(b.keys, std::vector<std::string>{"9"});
    EXPECT_NE(a.dtmf->analysis().Last.frame->Y, b.dtmf->analysis().Last.frame->Y);
    // b's single block gave it 2048 noise bits, while a's count stays where it was.
    EXPECT_EQ(b.dtmf->noise().bits().B.size(), 2048u);
    EXPECT_EQ(a.dtmf->noise().bits().B.size(), bitsOfA);

    b.dtmf.reset(); // and destroying one leaves the other working
    a.input->feed(AsBytes(TwoBinTones(36, 62, 40)));
    EXPECT_EQ(a.keys, (std::vector<std::string>{"5", "5"}));
}

TEST_F(CoreComponentTest, ATickHandsOutTheSameSnapshotUntilABlockChangesIt)
{
    // Readers tell a new series from the one they show by its version, without copying it.
    std::vector<TYSnapshot> frames;
    std::vector<TXYSnapshot> spectra;
    QObject::connect(dtmf_.get(), &TDTMF::DataOsc, [&](TDTMF*, const TYSnapshot& s) { frames.push_back(s); });
    QObject::connect(dtmf_.get(), &TDTMF::Spektra,
                     [&](TDTMF*, const TXYSnapshot& s, double) { spectra.push_back(s); });
    // Two ticks with no block between them must hand out equal snapshots.
    feed(AsBytes(TwoBinTones(36, 62, 40)));
    dtmf_->FrameTimerTick();
    dtmf_->FrameTimerTick();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(spectra[0], spectra[1]);

    // A new block must give both series a new Version, while the snapshots kept earlier keep their
    // contents.
    feed(AsBytes(TwoBinTones(40, 69, 40)));
    dtmf_->FrameTimerTick();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_NE(frames[2]->Version, frames[1]->Version);
    EXPECT_NE(spectra[2]->Version, spectra[1]->Version);
    // What a reader kept did not change under it.
    EXPECT_EQ(frames[1]->Y, (AsDoubles(AsBytes(TwoBinTones(36, 62, 40)))));
    EXPECT_EQ(spectra[1]->Text.rfind("DTMF(5)", 0), 0u);
    EXPECT_EQ(spectra[2]->Text.rfind("DTMF(9)", 0), 0u);
}

} // namespace
