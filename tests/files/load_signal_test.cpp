// Writing LoadWavMp3Sharc_path: WAV, MP3 and hex-dump files analysed inside the component.
#include "TDTMF.h"
#include "signal_loader.h"
#include "event_loop.h"
#include "hex_dump.h"
#include "spectrum.h"
#include "wav_reader.h"
#include "fake_audio_input.h"
#include "signal_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

using namespace files_test;

namespace {

// Each 16-bit sample becomes its high byte plus 128 as unsigned 8-bit data; −257 >> 8 is −2, for
// example, which is stored as 126.
std::vector<std::uint8_t> Wav8(const std::vector<std::int16_t>& samples)
{
    std::vector<std::uint8_t> body;
    for (std::int16_t s : samples)
        body.push_back(std::uint8_t((s >> 8) + 128));
    return WavBuilder().fmt(1, 1, 44100, 8).data(body).build();
}

// Each sample is scaled to a float in −1..1 and its bits are written as 32-bit words, under format
// tag 3 with a 40-byte fmt chunk.
std::vector<std::uint8_t> WavFloat(const std::vector<std::int16_t>& samples)
{
    std::vector<std::uint8_t> body;
    for (std::int16_t s : samples) {
        float f = float(s) / 32768.0f;
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        PutU32(body, u);
    }
    return WavBuilder().fmt(3, 1, 44100, 32, 40).data(body).build();
}

class LoadSignalTest : public ::testing::Test {
protected:
    // Builds the component on a fake input and the shared state_, with live analysis off, a
    // 2048-point transform and window dB_0. The handlers record each event name, the path seen
    // during GetTone, the noise passed with it, the last FileLoaded result and every failure
    // message.
    void SetUp() override
    {
        Devices devices;
        devices.input = std::make_unique<FakeAudioInput>();
        analyzer_ = std::make_unique<TDTMF>(nullptr, std::move(devices), state_);
        analyzer_->setStartRealTime(false);
        analyzer_->setFFT_point(2048);
        analyzer_->setFFT_window(TDTMF::dB_0);

        QObject::connect(analyzer_.get(), &TDTMF::GetTone,
                         [this](TDTMF* sender, int, double noise, double, double) {
                             EXPECT_EQ(sender, analyzer_.get());
                             events_.push_back("GetTone");
                             // The path is taken inside the event to show it is still set while
                             // the events run; the tests check that it is empty once the load is
                             // done.
                             pathDuringEvents_ = analyzer_->LoadWavMp3Sharc_path().toStdString();
                             noiseAtGetTone_ = noise;
                         });
        QObject::connect(analyzer_.get(), &TDTMF::Key,
                         [this](TDTMF*, const QString& key, double, double, double, double) {
                             events_.push_back("Key " + key.toStdString());
                         });
        QObject::connect(analyzer_.get(), &TDTMF::FileLoaded,
                         [this](TDTMF*, const QString&, bool ok) { loadedOk_ = ok; });
        QObject::connect(analyzer_.get(), &TDTMF::Failure, [this](TDTMF*, const QString& message) {
            failures_.push_back(message.toStdString());
        });
        failures_.clear();
    }

    // Starts the load and waits for it: the file is read on a worker thread, the analysis and the
    // events follow in the event loop.
    void load(const std::string& path)
    {
        analyzer_->setLoadWavMp3Sharc_path(QString::fromStdString(path));
        // The ASSERT only returns from this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(waitUntil([this] { return !analyzer_->loading(); }, 30000));
    }
    // The state the component works on, handed in so that a test can set it up.
    AnalysisState& st() const { return *state_; }
    // The spectrum's bin width is the step between its first two X values, or 0 when it has fewer
    // than two points.
    double binWidth() const
    {
        const auto& x = st().Last.spectrum->X;
        return x.size() > 1 ? x[1] - x[0] : 0;
    }

    TempDir dir_;
    // Declared before analyzer_, so the state exists when the component is constructed with it.
    std::shared_ptr<AnalysisState> state_ = std::make_shared<AnalysisState>();
    std::unique_ptr<TDTMF> analyzer_;
    std::vector<std::string> events_;
    std::vector<std::string> failures_;
    std::string pathDuringEvents_;
    double noiseAtGetTone_ = 0;
    std::optional<bool> loadedOk_; // what the last FileLoaded said
};

TEST_F(LoadSignalTest, WavFilesAnalysedLikeLiveBlocks)
{
    const auto key5 = Tones({770, 1336}, 2048);             // bins 36 and 62 at 44100 / 2048 Hz
    const auto key1at96k = Tones({697, 1209}, 2048, 96000); // bins 15 and 26 at 96000 / 2048 Hz
    struct Case {
        const char* file;
        std::vector<std::uint8_t> bytes;
        std::size_t samples;
        double binWidth;
        const char* key;
    };
    // The bin width is the rate divided by 2048, so stereo, taken as one signal at 88200 Hz,
    // doubles it. The spectrum always has 1024 points.
    const Case cases[] = {
        {"TONE.WAV", Wav16(key5), 2048, 44100.0 / 2048, "5"},
        // Channels interleaved as one signal at twice the rate.
        {"stereo.wav", Wav16(Interleave(key5, 2), 2), 4096, 88200.0 / 2048, "5"},
        {"96k.wav", Wav16(key1at96k, 1, 96000), 2048, 96000.0 / 2048, "1"},
        {"8bit.wav", Wav8(key5), 2048, 44100.0 / 2048, "5"},
        {"float.wav", WavFloat(key5), 2048, 44100.0 / 2048, "5"},
        {"list-first.wav",
         WavBuilder().chunk("LIST", {'I', 'N', 'F', 'O'}).fmt(1, 1, 44100, 16).data(Pcm16Bytes(key5)).build(),
         2048, 44100.0 / 2048, "5"},
        {"odd-chunk.wav",
         WavBuilder().fmt(1, 1, 44100, 16).chunk("note", {'a', 'b', 'c'}).data(Pcm16Bytes(key5)).build(),
         2048, 44100.0 / 2048, "5"},
        {"odd-chunk-unpadded.wav",
         WavBuilder()
             .chunk("LIST", {'I', 'N', 'F', 'O', 'x'}, false)
             .fmt(1, 1, 44100, 16)
             .data(Pcm16Bytes(key5))
             .build(),
         2048, 44100.0 / 2048, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        events_.clear();
        // The key text is preset so that the check shows each load writes its own key.
        st().Last.peaks.keyText = "x";
        const std::string path = dir_.write(c.file, c.bytes);
        load(path);
        // The streamed message is evaluated only when the check fails, so front() is reached only
        // when there is a failure.
        EXPECT_TRUE(failures_.empty()) << failures_.front();
        EXPECT_EQ(st().Last.frame->Y.size(), c.samples);
        EXPECT_DOUBLE_EQ(binWidth(), c.binWidth);
        EXPECT_EQ(st().Last.spectrum->X.size(), 1024u);
        EXPECT_EQ(st().Last.peaks.keyText, c.key);
        std::vector<std::string> expected{"GetTone"};
        // A Key event follows GetTone only when a key was found, that is, when the key text is not
        // empty.
        if (*c.key)
            expected.push_back(std::string("Key ") + c.key);
        EXPECT_EQ(events_, expected);
        EXPECT_EQ(pathDuringEvents_, path);
        EXPECT_EQ(analyzer_->LoadWavMp3Sharc_path(), QString());
        EXPECT_EQ(loadedOk_, true);
    }
}

// dtmfscope-cli analyze reads only what the analysis takes: the first transform length, not
// the whole file. What it reports is the same as from a whole load.
TEST_F(LoadSignalTest, AnalysedPartOnlyReadsTheTransformLengthAndAnalysesTheSame)
{
    const auto key5 = Tones({770, 1336}, 3 * 44100);
    struct Case {
        const char* file;
        std::vector<std::uint8_t> bytes;
        int fft;
        std::size_t samplesRead;
    };
    // A 3000-point transform reads 4096 samples, stereo counts both channels in the 2048, and a
    // file shorter than the transform is read whole.
    const Case cases[] = {
        {"long.wav", Wav16(key5), 2048, 2048},
        {"fft-3000.wav", Wav16(key5), 3000, 4096},
        {"stereo.wav", Wav16(Interleave(key5, 2), 2), 2048, 2048}, // channels counted
        {"8bit.wav", Wav8(key5), 2048, 2048},
        {"shorter.wav", Wav16(Tones({770, 1336}, 1000)), 2048, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir_.write(c.file, c.bytes);
        analyzer_->setFFT_point(c.fft);
        // A whole load first gives the reference spectrum, key and noise, which the part-only load
        // must then match exactly.
        analyzer_->setLoadAnalysedPartOnly(false);
        load(path);
        const std::vector<double> whole = st().Last.spectrum->Y;
        const std::string key = st().Last.peaks.keyText;
        const double noise = st().Last.peaks.noiseLevel;

        analyzer_->setLoadAnalysedPartOnly(true);
        load(path);
        EXPECT_TRUE(failures_.empty()) << failures_.front();
        EXPECT_EQ(st().Last.frame->Y.size(), c.samplesRead);
        EXPECT_EQ(st().Last.spectrum->Y, whole);
        EXPECT_EQ(st().Last.peaks.keyText, key);
        EXPECT_EQ(st().Last.peaks.noiseLevel, noise);
    }

    // The header is judged as before: a file cut short is still refused.
    failures_.clear();
    // The data chunk announces 1 MiB but holds far less, and part-only loading still refuses the
    // file.
    load(dir_.write("short.wav", WavBuilder().fmt(1, 1, 44100, 16).rawChunk("data", 1 << 20, Pcm16Bytes(key5)).build()));
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_NE(failures_[0].find("cut short"), std::string::npos) << failures_[0];
}

TEST_F(LoadSignalTest, SixteenBitSamplesAreTheirHighBytes)
{
    const std::vector<std::int16_t> samples{-32768, -257, -1, 0, 255, 256, 32767, 1000};
    load(dir_.write("s.wav", Wav16(samples)));
    // Each value is floor(s/256): −257 gives −2, 255 gives 0 and 1000 gives 3.
    EXPECT_EQ(st().Last.frame->Y, (std::vector<double>{-128, -2, -1, 0, 0, 1, 127, 3}));
}

TEST_F(LoadSignalTest, FailedWavLoadIsReportedAndStillRaisesGetTone)
{
    const auto body = Pcm16Bytes(Tones({770, 1336}, 256));
    struct Case {
        const char* file;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"data-first.wav", WavBuilder().data(body).fmt(1, 1, 44100, 16).build(), "before the format"},
        {"size.wav", WavBuilder().fmt(1, 1, 44100, 16).data(body).build(1), "RIFF header announces"},
        {"text.wav", {'h', 'e', 'l', 'l', 'o', '\n'}, "RIFF"},
        {"mulaw.wav", WavBuilder().fmt(7, 1, 8000, 8).data(body).build(), "0x0007"},
        {"short.wav", WavBuilder().fmt(1, 1, 44100, 16).rawChunk("data", 4096, body).build(), "cut short"},
        {"empty.wav", WavBuilder().fmt(1, 1, 44100, 16).data({}).build(), "no samples"},
        {"missing.wav", {}, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        events_.clear();
        failures_.clear();
        loadedOk_.reset();
        // The frame is filled first so that the check shows a failed load empties it.
        st().Last.frame.refill().Y = {1, 2, 3};
        // missing.wav is never written, so its path names no file.
        const std::string path = c.bytes.empty() && std::string(c.file) == "missing.wav"
                                     ? dir_.file(c.file)
                                     : dir_.write(c.file, c.bytes);
        load(path);
        ASSERT_EQ(failures_.size(), 1u);
        EXPECT_NE(failures_[0].find(c.file), std::string::npos) << failures_[0];
        EXPECT_NE(failures_[0].find(c.reason), std::string::npos) << failures_[0];
        EXPECT_TRUE(st().Last.frame->Y.empty());
        EXPECT_TRUE(st().Last.spectrum->X.empty());
        // Unlike a failed hex dump, a failed WAV load still raises one GetTone, clears the path
        // and reports FileLoaded as false.
        EXPECT_EQ(events_, std::vector<std::string>{"GetTone"});
        EXPECT_EQ(analyzer_->LoadWavMp3Sharc_path(), QString());
        EXPECT_EQ(loadedOk_, false);
    }
}

TEST_F(LoadSignalTest, IgnoredWhileLiveAnalysisRunsOrForAnEmptyPath)
{
    const std::string path = dir_.write("tone.wav", Wav16(Tones({770, 1336}, 2048)));
    for (bool live : {true, false}) {
        SCOPED_TRACE(live);
        // With live analysis on, a load request is dropped and the path reset; with it off, an
        // empty path does nothing. In both cases the frame keeps its values and no event is
        // raised.
        analyzer_->setStartRealTime(live);
        st().Last.frame.refill().Y = {1, 2, 3};
        load(live ? path : "");
        EXPECT_EQ(analyzer_->LoadWavMp3Sharc_path(), QString());
        EXPECT_EQ(st().Last.frame->Y, (std::vector<double>{1, 2, 3}));
        EXPECT_TRUE(events_.empty());
        EXPECT_TRUE(failures_.empty());
    }
}

// --- MP3 --------------------------------------------------------------------------------------

// Encodes `wav` to `mp3` with lame, or sox when lame is missing; false when neither can.
bool EncodeMp3(const std::string& wav, const std::string& mp3)
{
    const QString lame = QStandardPaths::findExecutable("lame");
    // QProcess::execute returns the program's exit code, so 0 means the encoder succeeded.
    if (!lame.isEmpty())
        return QProcess::execute(lame, {"--quiet", "-b", "128", QString::fromStdString(wav),
                                        QString::fromStdString(mp3)}) == 0;
    const QString sox = QStandardPaths::findExecutable("sox");
    if (!sox.isEmpty())
        return QProcess::execute(
                   sox, {QString::fromStdString(wav), "-t", "mp3", QString::fromStdString(mp3)}) == 0;
    return false;
}

// A long WAV file is held at 16 bits: the oscillogram's values, its envelope and the spectrum
// are those of the live-scale samples all the same.
TEST_F(LoadSignalTest, ALongWavFileIsHeldAtSixteenBitsWithTheSameValues)
{
    const auto key5 = Tones({770, 1336}, 70000);
    struct Case {
        const char* file;
        std::vector<std::uint8_t> bytes;
        std::size_t samples;
    };
    const Case cases[] = {
        {"long.wav", Wav16(key5), 70000},
        {"long-stereo.wav", Wav16(Interleave(key5, 2), 2), 140000},
        {"long-8bit.wav", Wav8(key5), 70000},
        {"long-float.wav", WavFloat(key5), 70000},
    };
    // A 70000-sample file is held as 16-bit Pcm with an empty Y. Count and At must give the same
    // live-scale values that LoadWavSamples reads. The envelope must match one built from those
    // values with the same BlockShift, and the levels must match ComputeSpectrum under the current
    // settings.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        events_.clear();
        const std::string path = dir_.write(c.file, c.bytes);
        load(path);
        EXPECT_TRUE(failures_.empty()) << failures_.front();
        const TYSeries& loaded = *st().Last.frame;
        EXPECT_TRUE(loaded.Y.empty());
        ASSERT_EQ(loaded.Pcm.size(), c.samples);
        EXPECT_EQ(loaded.Count(), c.samples);

        TWavInfo info;
        std::vector<double> live;
        ASSERT_TRUE(LoadWavSamples(path, info, live));
        std::vector<double> shown(loaded.Count());
        for (std::size_t i = 0; i < shown.size(); ++i)
            shown[i] = loaded.At(i);
        EXPECT_EQ(shown, live);
        MinMaxEnvelope envelope;
        BuildEnvelope(live.data(), live.size(), loaded.Envelope.BlockShift, envelope);
        EXPECT_GT(loaded.Envelope.BlockShift, 0);
        EXPECT_EQ(loaded.Envelope.Lo, envelope.Lo);
        EXPECT_EQ(loaded.Envelope.Hi, envelope.Hi);

        std::vector<double> levels;
        ComputeSpectrum(live, st().Settings.fftSize, st().Settings.windowKind, st().Settings.fftNoise, levels);
        EXPECT_EQ(st().Last.levels.Y, levels);
        EXPECT_EQ(events_, (std::vector<std::string>{"GetTone", "Key 5"}));
    }
    // Back to live blocks: the file's samples go.
    analyzer_->setStartRealTime(true);
    // One live block of 2048 bytes at 128 replaces the file's frame, and a capacity of 0 shows the
    // 16-bit storage was released, not just emptied.
    analyzer_->HandleCapturedBlock(std::vector<std::uint8_t>(2048, 128).data(), 2048);
    EXPECT_EQ(st().Last.frame->Pcm.capacity(), 0u);
}

TEST_F(LoadSignalTest, Mp3DecodedInProcessWhateverTheExtensionCase)
{
    TempDir encodeDir;
    const std::string wav = encodeDir.write("key5.wav", Wav16(Tones({770, 1336}, 44100)));
    const std::string mp3 = dir_.file("song.MP3");
    // The test is skipped rather than failed when neither encoder can produce the MP3.
    if (!EncodeMp3(wav, mp3))
        GTEST_SKIP() << "neither lame nor sox with MP3 support is installed";

    load(mp3);
    EXPECT_TRUE(failures_.empty()) << failures_.front();
    // Encoder delay and padding may add a frame or two.
    EXPECT_NEAR(double(st().Last.frame->Y.size()), 44100, 3000);
    const auto& y = st().Last.frame->Y;
    // Values are on the 16-bit high-byte scale, so a loud tone peaks well above 60.
    EXPECT_GT(*std::max_element(y.begin(), y.end()), 60); // 16-bit high bytes of a loud tone
    EXPECT_DOUBLE_EQ(binWidth(), 44100.0 / 2048);
    EXPECT_EQ(events_, (std::vector<std::string>{"GetTone", "Key 5"}));
    EXPECT_EQ(analyzer_->LoadWavMp3Sharc_path(), QString());
    // Nothing written beside the file.
    EXPECT_EQ(QDir(QString::fromStdString(dir_.file(""))).entryList(QDir::Files), QStringList{"song.MP3"});
}

TEST_F(LoadSignalTest, UndecodableMp3IsReported)
{
    // 5000 bytes of text under an .mp3 name cannot be decoded, yet GetTone is still raised.
    load(dir_.write("noise.mp3", std::string(5000, 'z')));
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_NE(failures_[0].find("noise.mp3: not a sound file"), std::string::npos) << failures_[0];
    EXPECT_TRUE(st().Last.frame->Y.empty());
    EXPECT_EQ(events_, std::vector<std::string>{"GetTone"});
}

// --- hex dumps ------------------------------------------------------------------------------

TEST_F(LoadSignalTest, HexDumpOfASineAtBin64)
{
    std::string text = "@@Hexadecimal\r\n";
    std::vector<double> readings;
    // Each line is "0x" and eight uppercase hex digits of round(100·sin + 511), so its reading is
    // v − 511. The 2049 lines give N = 2048, and a sine at bin 64 peaks at index 65.
    for (int j = 0; j < 2049; ++j) {
        long v = std::lround(100 * std::sin(2 * M_PI * 64 * j / 2048) + 511);
        char line[16];
        std::snprintf(line, sizeof line, "0x%08lX\r\n", v);
        text += line;
        readings.push_back(double(v - 511));
    }
    AnalysisState& st = this->st();
    // Both are preset: the dump leaves the spectrum's Text alone, and the Key event then carries
    // the old key "7".
    st.Last.spectrum.edit().Text = "left as it was";
    st.Last.peaks.keyText = "7"; // from an earlier analysis: the dump does not touch it
    load(dir_.write("sine.dmp", text));

    EXPECT_TRUE(failures_.empty()) << failures_.front();
    EXPECT_EQ(analyzer_->loadedDump().lines.size(), 2049u); // header removed
    EXPECT_EQ(st.Last.frame->Y, readings);
    EXPECT_EQ(analyzer_->loadedDump().peakIndex, 65);
    // The spectrum takes the dump's series, X from 2 to 1023.
    ASSERT_EQ(st.Last.spectrum->X.size(), 1022u);
    EXPECT_EQ(st.Last.spectrum->X.front(), 2);
    EXPECT_EQ(st.Last.spectrum->X.back(), 1023);
    const auto& y = st.Last.spectrum->Y;
    EXPECT_EQ(st.Last.spectrum->X[std::size_t(std::max_element(y.begin(), y.end()) - y.begin())], 65);
    EXPECT_EQ(st.Last.spectrum->Text, "left as it was");
    EXPECT_TRUE(std::isfinite(st.Last.peaks.noiseLevel));
    // y[65 − 2] is the level at X 65, the peak; the noise must lie at least 40 dB below it.
    EXPECT_LT(st.Last.peaks.noiseLevel, y[65 - 2] - 40);
    EXPECT_EQ(noiseAtGetTone_, st.Last.peaks.noiseLevel);
    EXPECT_EQ(events_, (std::vector<std::string>{"GetTone", "Key 7"}));
    EXPECT_EQ(analyzer_->LoadWavMp3Sharc_path(), QString());
}

TEST_F(LoadSignalTest, AnyOtherExtensionIsAHexDump)
{
    for (const char* name : {"values", "data.dat", "song.wav.txt", "x.mp3.dmp"}) {
        SCOPED_TRACE(name);
        events_.clear();
        // Only the last extension counts, so "song.wav.txt" and "x.mp3.dmp" are hex dumps. 0x1FF,
        // 0x2FF and 0x0FF read 0, 256 and −256.
        load(dir_.write(name, "0x1FF\n0x2FF\n0x0FF\n"));
        EXPECT_TRUE(failures_.empty()) << failures_.front();
        EXPECT_EQ(st().Last.frame->Y, (std::vector<double>{0, 256, -256}));
        EXPECT_EQ(events_, std::vector<std::string>{"GetTone"});
    }
}

TEST_F(LoadSignalTest, FailedHexDumpLoadRaisesNoEventAndKeepsThePath)
{
    struct Case {
        const char* file;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"empty.dmp", "", "empty"},
        {"header.dmp", "@@Hexadecimal\r\n", "no values"},
        {"binary.dat", "0x1FF\n" + std::string(MaxDumpLineLength + 1, '\x01'), "longer than"},
        {"missing.dmp", "", "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        events_.clear();
        failures_.clear();
        const std::string name = c.file;
        const std::string path = name == "missing.dmp" ? dir_.file(name) : dir_.write(name, c.text);
        load(path);
        ASSERT_EQ(failures_.size(), 1u);
        EXPECT_NE(failures_[0].find(c.file), std::string::npos) << failures_[0];
        EXPECT_NE(failures_[0].find(c.reason), std::string::npos) << failures_[0];
        // A failed dump raises no event and keeps the path set, unlike a failed WAV load.
        EXPECT_TRUE(events_.empty());
        EXPECT_TRUE(st().Last.frame->Y.empty());
        EXPECT_EQ(analyzer_->LoadWavMp3Sharc_path().toStdString(), path);
    }
}

} // namespace
