#pragma once
// A TDTMF on fake devices in a fresh working directory (recordings land there), with every
// trigger, recording, recognition and failure event written to a log.
#include "test_signals.h"
#include "TDTMF.h"
#include "fake_audio_input.h"
#include "fake_clock.h"
#include "fake_http_client.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

struct GsaEvent {
    QString full, flag, text;
    int accuracy = 0;
};

class TriggerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        create();
    }

    void TearDown() override
    {
        dtmf.reset();
        QDir::setCurrent(oldCwd);
    }

    // A new component on a fake network client.
    void create()
    {
        auto h = std::make_unique<FakeHttpClient>();
        FakeHttpClient* fake = h.get();
        createWith(std::move(h));
        http = fake;
    }

    // A new component on the given network client (none when null).
    void createWith(std::unique_ptr<HttpClient> client)
    {
        dtmf.reset();
        Devices d;
        d.input = std::make_unique<FakeAudioInput>();
        auto c = std::make_unique<FakeClock>();
        clock = c.get();
        d.clock = std::move(c);
        http = nullptr;
        d.http = std::move(client);
        // A fresh state per component, handed in so that a test can set the level.
        state = std::make_shared<AnalysisState>();
        dtmf = std::make_unique<TDTMF>(nullptr, std::move(d), state);
        failures.clear();
        QObject::connect(dtmf.get(), &TDTMF::TriggerOff,
                         [this](TDTMF*, bool on) { log.push_back(on ? "on" : "off"); });
        QObject::connect(dtmf.get(), &TDTMF::RecordSound, [this](TDTMF*, int kb, const QString& status) {
            lastKb = kb;
            lastStatus = status;
            if (status == "Start record")
                ++startRecordCount;
        });
        QObject::connect(
            dtmf.get(), &TDTMF::TriggerOffGSA,
            [this](TDTMF*, const QString& full, const QString& flag, const QString& text, int acc) {
                gsa.push_back({full, flag, text, acc});
            });
        QObject::connect(dtmf.get(), &TDTMF::Failure,
                         [this](TDTMF*, const QString& m) { failures.push_back(m); });
    }

    // One timer tick at the given level.
    void tick(int level)
    {
        state->Last.levelPercent = level;
        dtmf->FrameTimerTick();
    }
    void ticks(int n, int level)
    {
        for (int i = 0; i < n; ++i)
            tick(level);
    }

    // A captured block; its first byte is `loud` so the level is 100 when true, 0 otherwise.
    std::vector<std::uint8_t> block(std::size_t n = 2048, bool loud = true, std::uint8_t fill = 128)
    {
        std::vector<std::uint8_t> b(n, fill);
        if (loud)
            b[0] = 0;
        dtmf->HandleCapturedBlock(b.data(), b.size());
        return b;
    }

    // Trigger on with a loud tick, `blocks` blocks recorded, then the quiet ticks up to trigger-off.
    std::vector<std::uint8_t> passage(int blocks)
    {
        tick(100);
        std::vector<std::uint8_t> all;
        for (int i = 0; i < blocks; ++i) {
            std::vector<std::uint8_t> b = block(2048, true, std::uint8_t(i));
            all.insert(all.end(), b.begin(), b.end());
        }
        ticks(21, 0);
        return all;
    }

    // The same with a 440 Hz tone.
    void tonePassage(int blocks)
    {
        tick(100);
        for (int b = 0; b < blocks; ++b) {
            const auto s = test_signals::ToBytes(test_signals::SumOfSines({{440, 90}}, 2048, 44100, b * 2048));
            dtmf->HandleCapturedBlock(s.data(), s.size());
        }
        ticks(21, 0);
    }

    static QByteArray readFile(const QString& name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static std::uint32_t le32(const QByteArray& b, int at)
    {
        return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8 | std::uint8_t(b[at + 2]) << 16 |
               std::uint32_t(std::uint8_t(b[at + 3])) << 24;
    }
    static QStringList wavFiles() { return QDir::current().entryList({"*.wav"}, QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    QString oldCwd;
    std::shared_ptr<AnalysisState> state;
    std::unique_ptr<TDTMF> dtmf;
    FakeClock* clock = nullptr;
    FakeHttpClient* http = nullptr;
    std::vector<std::string> log;
    std::vector<GsaEvent> gsa;
    QStringList failures;
    int lastKb = -1;
    QString lastStatus;
    int startRecordCount = 0;
};
