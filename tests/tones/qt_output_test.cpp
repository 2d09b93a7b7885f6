// The Qt tone and stream outputs on the real (PulseAudio null sink) devices.
#include "TDTMF.h"
#include "audio_check.h"
#include "event_loop.h"

#include "qt_stream_output.h"
#include "qt_tone_output.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#define SKIP_WITHOUT_AUDIO()                                                                                 \
    do {                                                                                                     \
        if (const QString why = MissingAudio(); !why.isEmpty())                                              \
            GTEST_SKIP() << why.toStdString();                                                               \
    } while (0)

TEST(QtStreamOutput, PullsOnItsOwnThreadWhileTheMainThreadIsBusy)
{
    SKIP_WITHOUT_AUDIO();
    QtStreamOutput out;
    std::atomic<std::size_t> pulled{0};
    std::atomic<bool> onMainThread{false};
    QThread* const main = QThread::currentThread();
    auto pull = [&](std::uint8_t* dst, std::size_t n) {
        if (QThread::currentThread() == main)
            onMainThread = true;
        std::memset(dst, 0, n);
        pulled += n;
        return n;
    };
    ASSERT_TRUE(out.start(44100, 16, pull));
    EXPECT_TRUE(out.isRunning());
    EXPECT_TRUE(out.start(44100, 16, pull)); // already running: nothing changes
    ASSERT_TRUE(waitUntil([&] { return pulled > 0; }, 3000));

    // The main thread runs no events for 800 ms: the stream keeps being fed all the same.
    const std::size_t before = pulled;
    QThread::msleep(800);
    const std::size_t during = pulled - before;
    EXPECT_GT(during, std::size_t(44100 * 2 * 0.5)) << "bytes pulled in 800 ms";
    EXPECT_FALSE(onMainThread);

    out.stop();
    EXPECT_FALSE(out.isRunning());
    const std::size_t atStop = pulled;
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(pulled, atStop);
    out.stop(); // harmless
}

TEST(QtStreamOutput, RefusesWidthsItCannotPlay)
{
    SKIP_WITHOUT_AUDIO();
    QtStreamOutput out;
    EXPECT_FALSE(out.start(44100, 12, [](std::uint8_t*, std::size_t n) { return n; }));
    EXPECT_FALSE(out.isRunning());
}

TEST(QtToneOutput, PlaysOneBufferAtATime)
{
    SKIP_WITHOUT_AUDIO();
    QtToneOutput out;
    std::vector<std::uint8_t> tone(2205, 127);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::uint8_t(127 + std::lround(60 * std::sin(2 * M_PI * 1000 * double(i) / 22050)));
    EXPECT_TRUE(out.play(22050, 8, tone));
    EXPECT_TRUE(out.isOpen());
    EXPECT_TRUE(out.play(22050, 8, tone)); // replaces the first
    EXPECT_TRUE(out.isOpen());
    waitUntil([] { return false; }, 200);
    out.stop();
    EXPECT_FALSE(out.isOpen());
    out.stop();
    EXPECT_TRUE(out.play(22050, 8, {})); // nothing to play: only stops
    EXPECT_FALSE(out.isOpen());
    EXPECT_FALSE(out.play(22050, 12, tone));
}

namespace {

// A 1 kHz buffer of `ms` milliseconds, 8-bit at 22050 Hz, as the key sender plays them.
std::vector<std::uint8_t> Beep(int ms)
{
    std::vector<std::uint8_t> tone(std::size_t(22050 * ms / 1000));
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::uint8_t(128 + std::lround(90 * std::sin(2 * M_PI * 1000 * double(i) / 22050)));
    return tone;
}

// The loud stretches of an 8-bit 44100 Hz capture at least `shortestMs` long, in milliseconds
// (first, last); quiet gaps shorter than 30 ms belong to the stretch. (PipeWire's null sink now
// and then drops or repeats one period of about 23 ms.)
std::vector<std::pair<int, int>> LoudStretches(const QByteArray& data, int shortestMs)
{
    std::vector<std::pair<int, int>> stretches;
    int last = -100000;
    for (int i = 0; i < data.size(); ++i) {
        if (std::abs(int(std::uint8_t(data[i])) - 128) < 40)
            continue;
        if (i - last > 1323)
            stretches.push_back({i, i});
        stretches.back().second = i;
        last = i;
    }
    std::vector<std::pair<int, int>> ms;
    for (const auto& s : stretches)
        if ((s.second - s.first) / 44 >= shortestMs)
            ms.push_back({s.first / 44, s.second / 44});
    return ms;
}

} // namespace

// What is heard: each buffer whole and once, silence between them, and none of a buffer after
// stop().
TEST(QtToneOutput, EachBufferSoundsOnceAndStopSilencesAtOnce)
{
    SKIP_WITHOUT_AUDIO();
    Recorder recorder;
    ASSERT_TRUE(recorder.ok());
    waitUntil([] { return false; }, 300);
    QtToneOutput out;
    for (int key = 0; key < 3; ++key) { // keys 100 ms long, one per 310 ms slot
        ASSERT_TRUE(out.play(22050, 8, Beep(100)));
        waitUntil([] { return false; }, 310);
    }
    ASSERT_TRUE(out.play(22050, 8, Beep(2000)));
    waitUntil([] { return false; }, 200);
    out.stop();
    EXPECT_FALSE(out.isOpen());
    waitUntil([] { return false; }, 600);

    const auto heard = LoudStretches(recorder.data(), 40);
    std::string said;
    for (const auto& h : heard)
        said += " " + std::to_string(h.first) + "-" + std::to_string(h.second);
    ASSERT_EQ(heard.size(), 4u) << "three keys and the stopped buffer; heard (ms):" << said;
    for (int key = 0; key < 3; ++key) {
        SCOPED_TRACE(key);
        EXPECT_NEAR(heard[key].second - heard[key].first, 100, 40); // a server period either way
        // Each buffer starts up to the queue late (the first of a stream sooner, one behind a
        // thread that waited for the processor later): the spacing holds within that.
        if (key > 0) {
            EXPECT_NEAR(heard[key].first - heard[key - 1].first, 310, QtToneOutput::QueuedMs + 20)
                << "the keys' spacing";
        }
    }
    EXPECT_LT(heard[3].second - heard[3].first, 200 + QtToneOutput::QueuedMs + 60)
        << "the stopped buffer went on sounding";
}

namespace {

struct Steadiness {
    int windows = 0; // 50 ms windows after the tone began
    int quiet = 0;   // of them without the tone
    double frequency = 0; // the median of the windows' own frequencies
};

// Looks at the capture between the first and the last loud sample, less the edges: every 50 ms
// window must carry the tone. Each window measures its frequency from its first to its last
// upward zero crossing; the median of them stands for the tone, so that a piece the test's own
// capture missed (a window with a seam in it) cannot pull it off.
Steadiness Measure(const QByteArray& data)
{
    Steadiness m;
    auto value = [&](int i) { return int(std::uint8_t(data[i])) - 128; };
    auto loud = [&](int i) { return std::abs(value(i)) >= 40; };
    int start = 0, end = int(data.size());
    while (start < end && !loud(start))
        ++start;
    while (end > start && !loud(end - 1))
        --end;
    start += 4410; // let the stream settle
    end -= 2205;
    const int window = 2205;
    std::vector<double> frequencies;
    for (int w = start; w + window <= end; w += window) {
        double sumSq = 0;
        double first = -1, last = -1;
        int crossings = 0;
        for (int i = w; i < w + window; ++i) {
            const int v = value(i);
            sumSq += double(v) * v;
            if (i > w && value(i - 1) < 0 && v >= 0) {
                const double at = i - 1 + double(-value(i - 1)) / (v - value(i - 1));
                if (first < 0)
                    first = at;
                last = at;
                ++crossings;
            }
        }
        ++m.windows;
        if (std::sqrt(sumSq / window) < 40)
            ++m.quiet;
        if (crossings >= 2)
            frequencies.push_back((crossings - 1) / ((last - first) / 44100));
    }
    if (!frequencies.empty()) {
        std::nth_element(frequencies.begin(), frequencies.begin() + frequencies.size() / 2, frequencies.end());
        m.frequency = frequencies[frequencies.size() / 2];
    }
    return m;
}

} // namespace

TEST(SineGenerator, PlaysASteady440HzToneInEitherWidth)
{
    SKIP_WITHOUT_AUDIO();
    for (TDTMF::Tbits bits : {TDTMF::bits16, TDTMF::bits8}) {
        SCOPED_TRACE(bits == TDTMF::bits16 ? "16 bits" : "8 bits");
        Devices devices;
        devices.stream = makeQtStreamOutput();
        TDTMF dtmf(nullptr, std::move(devices));
        Recorder recorder;
        ASSERT_TRUE(recorder.ok());
        waitUntil([] { return false; }, 300);
        dtmf.setGenSinus_BitsPerSample(bits);
        dtmf.setGenSinus_Freq(440);
        dtmf.setGenSinus_Start(true);
        waitUntil([] { return false; }, 1500);
        dtmf.setGenSinus_Start(false);
        waitUntil([] { return false; }, 200);

        const Steadiness m = Measure(recorder.data());
        EXPECT_GE(m.windows, 15);
        EXPECT_EQ(m.quiet, 0) << "of " << m.windows << " windows";
        EXPECT_NEAR(m.frequency, 440, 2);
    }
}
