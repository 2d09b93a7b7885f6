// send: a key sequence through the component's sender, played or rendered to a WAV file.
#include "TDTMF.h"
#include "cli_args.h"
#include "cli_devices.h"
#include "command_app.h"
#include "commands.h"
#include "quit_on_signal.h"
#include "raw_wav_file.h"

#include <QCoreApplication>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <memory>

const char* const SendHelp =
    "usage: dtmfscope-cli send [options] KEYS\n"
    "\n"
    "Sends the keys (1234567890*#abcd, letters in either case) as the window's sender does: one key\n"
    "per 310 ms slot, a tone burst of --duration ms at --volume percent, 22050 Hz 8-bit mono, on the\n"
    "default playback device; any other character is a silent slot. With -o the sequence is\n"
    "rendered into a WAV file instead, each burst at the start of its slot, silence (128) between\n"
    "them.\n"
    "\n"
    "options:\n"
    "  -o, --file FILE     write FILE.wav instead of playing\n"
    "  --output NAME       the playback device by name or description (dtmfscope-cli devices)\n"
    "  --volume N          amplitude of each tone in percent (DTMF_volume, default 90)\n"
    "  --duration MS       burst length in ms (DTMF_duration_ms, default 95)\n"
    "  -h, --help          this text\n";

namespace {
constexpr int SlotMs = 310;
constexpr int ToneRate = 22050;

// Catches what the sender plays, so the rendering takes the sender's samples as they are.
class CapturedTones : public ToneOutput {
public:
    bool play(int sampleRate, int bitsPerSample, const std::vector<std::uint8_t>& samples) override
    {
        rate = sampleRate;
        bits = bitsPerSample;
        last = samples;
        played = true;
        return true;
    }
    void stop() override {}
    bool isOpen() const override { return false; }

    int rate = 0, bits = 0;
    bool played = false;
    std::vector<std::uint8_t> last;
};

void render(TDTMF& dtmf, CapturedTones& tones, const std::string& path)
{
    // KeyTimerTick is driven by hand, one call per 310 ms slot; a burst that plays stops the
    // one before it, as on the device.
    std::vector<std::uint8_t> out;
    long long slot = 0;
    long long lastStart = -1;
    while (!dtmf.DTMF_keys().isEmpty()) {
        tones.played = false;
        dtmf.KeyTimerTick();
        const long long start = (slot * SlotMs * ToneRate + 500) / 1000;
        ++slot;
        if (!tones.played)
            continue;
        if (tones.rate != ToneRate || tones.bits != 8)
            throw CliFailure("the sender played an unexpected format");
        if (lastStart >= 0 && (long long)out.size() > start)
            out.resize(std::size_t(start)); // cut off by this key
        out.resize(std::size_t(start), 128);
        out.insert(out.end(), tones.last.begin(), tones.last.end());
        lastStart = start;
    }
    // The tick that ends the sequence plays nothing: the file lasts to the end of the last slot.
    const long long end = ((slot - 1) * SlotMs * ToneRate + 500) / 1000;
    if ((long long)out.size() < end)
        out.resize(std::size_t(end), 128);

    RawWavFile file(path, ToneRate, 8);
    file.write(out.data(), out.size());
    file.close();
}
} // namespace

int runSend(const Args& args)
{
    ParsedArgs a(args,
                 {{"file", 'o', true}, {"output", 0, true}, {"volume", 0, true}, {"duration", 0, true}});
    if (a.operands().size() != 1 || a.operands()[0].empty())
        throw UsageError(a.operands().empty() ? "send needs KEYS"
                                              : "send takes one KEYS argument (quote it)");
    const QString keys = QString::fromLocal8Bit(a.operands()[0].c_str());
    const int volume = int(a.intValue("volume", 90, 0, 200));
    const int duration = int(a.intValue("duration", 95, 0, 60000));

    CommandApp app;
    std::setlocale(LC_NUMERIC, "C"); // Qt took the user's locale: numbers print with "."
    if (a.has("file") && a.has("output"))
        throw UsageError("-o FILE and --output NAME exclude each other");
    if (a.has("file")) {
        auto captured = std::make_unique<CapturedTones>();
        CapturedTones& tones = *captured;
        Devices devices;
        devices.tone = std::move(captured);
        TDTMF dtmf(nullptr, std::move(devices));
        dtmf.setDTMF_volume(volume);
        dtmf.setDTMF_duration_ms(duration);
        dtmf.setDTMF_keys(keys);
        render(dtmf, tones, a.value("file"));
        return 0;
    }

    Devices devices;
    devices.tone = std::move(Devices::system().tone);
    devices.tone->setDeviceName(ChosenDevice(AudioDirection::Playback, a.value("output")));
    QuitOnSignal quitOnSignal;
    int status = 0;
    auto dtmf = std::make_unique<TDTMF>(nullptr, std::move(devices));
    QObject::connect(dtmf.get(), &TDTMF::Notice, &app, [](TDTMF*, const QString& message) {
        std::fprintf(stderr, "dtmfscope-cli send: %s\n", message.toLocal8Bit().constData());
    });
    QObject::connect(dtmf.get(), &TDTMF::Failure, &app, [&](TDTMF*, const QString& message) {
        if (message.contains("recording device"))
            return; // no capture is asked for here
        std::fprintf(stderr, "dtmfscope-cli send: %s\n", message.toLocal8Bit().constData());
        status = 1;
    });
    dtmf->setDTMF_volume(volume);
    dtmf->setDTMF_duration_ms(duration);
    dtmf->setDTMF_keys(keys);
    // The sequence is over when the sender empties DTMF_keys (a tick after the last key); the
    // last burst and the device's buffer then still need their time.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!dtmf->DTMF_keys().isEmpty())
            return;
        poll.stop();
        QTimer::singleShot(std::max(0, duration - SlotMs) + 300, &app, &QCoreApplication::quit);
    });
    poll.start(20);
    app.exec();
    dtmf.reset();
    return status;
}
