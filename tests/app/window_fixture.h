#pragma once
// The main window on fake devices. The fakes' records are shared, so a test can read them after
// the window has freed the component.
#include "test_signals.h"
#include "TDTMF.h"
#include "GraphicsM.h"
#include "Unit1.h"
#include "fake_audio_input.h"
#include "fake_stream_output.h"
#include "fake_tone_output.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>

#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace window_test {

// The window with a scripted file dialog.
class TestForm : public TForm1 {
public:
    using TForm1::TForm1;

    std::optional<QString> dialogAnswer; // empty: the user cancels
    int dialogShown = 0;

protected:
    bool ExecuteOpenDialog(QString& fileName) override
    {
        ++dialogShown;
        if (!dialogAnswer)
            return false;
        fileName = *dialogAnswer;
        return true;
    }
};

// Short enough for tests to wait through.
constexpr FailureNotice::Timing FastFailures{150, 600, 3};

struct FakeDevices {
    FakeAudioInput* input = nullptr; // owned by the component
    std::shared_ptr<FakeToneOutput::Record> tone;
    std::shared_ptr<FakeStreamOutput::Record> stream;
    Devices devices;

    explicit FakeDevices(bool inputFails = false)
    {
        auto in = std::make_unique<FakeAudioInput>();
        in->failOpen = inputFails;
        input = in.get();
        auto toneOut = std::make_unique<FakeToneOutput>();
        tone = toneOut->record;
        auto streamOut = std::make_unique<FakeStreamOutput>();
        stream = streamOut->record;
        devices.input = std::move(in);
        devices.tone = std::move(toneOut);
        devices.stream = std::move(streamOut);
    }
};

// A curve's points, whether its own or a shared series it shows.
inline std::vector<double> XsOf(const TCurve* c)
{
    std::vector<double> x;
    for (int i = 0; i < c->Count(); ++i)
        x.push_back(c->XAt(std::size_t(i)));
    return x;
}
inline std::vector<double> YsOf(const TCurve* c)
{
    std::vector<double> y;
    for (int i = 0; i < c->Count(); ++i)
        y.push_back(c->YAt(std::size_t(i)));
    return y;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeDevices fakes;
        input = fakes.input;
        tone = fakes.tone;
        stream = fakes.stream;
        form = std::make_unique<TestForm>(std::move(fakes.devices), FastFailures);
    }
    void TearDown() override { form.reset(); }

    QStringList MemoLines() const
    {
        form->FlushMemoLines(); // what the event loop does after each delivery
        QStringList lines;
        for (QTextBlock b = form->Memo1->document()->begin(); b.isValid(); b = b.next())
            lines << b.text();
        if (lines.size() == 1 && lines.front().isEmpty())
            lines.clear(); // an empty document still holds one empty block
        return lines;
    }

    FakeAudioInput* input = nullptr;
    std::shared_ptr<FakeToneOutput::Record> tone;
    std::shared_ptr<FakeStreamOutput::Record> stream;
    std::unique_ptr<TestForm> form;
};

// `count` captured bytes of two tones (8-bit unsigned, 44100 Hz), each at `amplitude` of 127.
inline std::vector<std::uint8_t> TwoToneBlock(double f1, double f2, double amplitude = 0.45,
                                              std::size_t count = 2048)
{
    return test_signals::ToBytes(test_signals::SumOfSines({{f1, amplitude * 127}, {f2, amplitude * 127}}, count));
}

} // namespace window_test
