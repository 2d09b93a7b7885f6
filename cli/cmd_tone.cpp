// tone: the component's sine test tone on a playback device, or rendered into a WAV file.
#include "TDTMF.h"
#include "cli_args.h"
#include "cli_devices.h"
#include "command_app.h"
#include "commands.h"
#include "quit_on_signal.h"
#include "raw_wav_file.h"

#include <QCoreApplication>
#include <QTimer>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

// Plays TDTMF's sine generator on a playback device, or renders it into a WAV file. For a file,
// the stream output is a PulledStream, which keeps the generator's pull callback from start and
// calls it directly to fetch bytes. setUp sets the frequency, a single tone segment longer than
// the run, no pause, and the sample width. setGenSinus_Start(true) then starts the stream. On a
// device, the Qt event loop runs until Ctrl-C or a single-shot timer after --seconds.
const char* const ToneHelp =
    "usage: dtmfscope-cli tone [options]\n"
    "\n"
    "Plays the sine test tone of the window's generator (44100 Hz mono) on the default playback\n"
    "device until Ctrl-C or for --seconds, or renders it into a WAV file with -o. A device that\n"
    "fails is reported on standard error and tried again every 2 s until it is back.\n"
    "\n"
    "options:\n"
    "  --freq HZ         frequency in Hz, 1..22050 (default 440)\n"
    "  --seconds S       length in seconds, fractions allowed (default: until Ctrl-C on a\n"
    "                    device, 1 into a file)\n"
    "  --bits 8|16       sample width: 8-bit unsigned or 16-bit signed (default 16)\n"
    "  -o, --file FILE   write FILE.wav instead of playing\n"
    "  --output NAME     the playback device by name or description (dtmfscope-cli devices)\n"
    "  -h, --help        this text\n";

namespace {

// Hands the generator's pull to the caller instead of a device, so the file gets the very
// samples the device would.
class PulledStream : public StreamOutput {
public:
    // Records the format and the pull callback and reports success, so the generator counts as
    // started.
    bool start(int sampleRate, int bitsPerSample, Pull pull) override
    {
        rate = sampleRate;
        bits = bitsPerSample;
        pull_ = std::move(pull);
        return true;
    }
    // Running means holding a pull callback; after stop, fetch returns 0.
    void stop() override { pull_ = nullptr; }
    bool isRunning() const override { return pull_ != nullptr; }
    std::size_t fetch(std::uint8_t* dst, std::size_t n) { return pull_ ? pull_(dst, n) : 0; }

    int rate = 0, bits = 0;

private:
    Pull pull_;
};

// from_chars must read the whole text as a finite value in (0, 1e6]. "1.5" passes, while "0", "2s"
// and "inf" are rejected.
double secondsValue(const ParsedArgs& a, double fallback)
{
    if (!a.has("seconds"))
        return fallback;
    const std::string text = a.value("seconds");
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v <= 0 || v > 1e6)
        throw UsageError("option --seconds: \"" + text + "\" is not a length in seconds above 0");
    return v;
}

void setUp(TDTMF& dtmf, int freq, int bits, double seconds)
{
    dtmf.setGenSinus_Freq(freq);
    // One tone segment for the whole length: no restart of the phase on the way.
    dtmf.setGenSinus_Time(
        int(std::min(seconds > 0 ? std::ceil(seconds * 1000) + 1000 : double(INT_MAX), double(INT_MAX))));
    dtmf.setGenSinus_Pause(0);
    dtmf.setGenSinus_BitsPerSample(bits == 8 ? TDTMF::bits8 : TDTMF::bits16);
}

void render(double seconds, int freq, int bits, const std::string& path)
{
    auto pulled = std::make_unique<PulledStream>();
    PulledStream& stream = *pulled;
    Devices devices;
    devices.stream = std::move(pulled);
    TDTMF dtmf(nullptr, std::move(devices));
    setUp(dtmf, freq, bits, seconds);
    // Starting calls PulledStream::start, which sets the rate and width checked next.
    dtmf.setGenSinus_Start(true);
    if (!stream.isRunning() || stream.rate <= 0)
        throw CliFailure("the sine generator did not start");

    // For example, 1 s at 44100 Hz gives 44100 frames; at 16 bits each frame is 2 bytes.
    const std::size_t frames = std::size_t(std::llround(seconds * stream.rate));
    const std::size_t frameBytes = std::size_t(stream.bits / 8);
    RawWavFile file(path, stream.rate, stream.bits);
    // The chunk holds a tenth of a second, which at 44100 Hz and 16 bits is 8820 bytes.
    std::vector<std::uint8_t> chunk(std::size_t(stream.rate) * frameBytes / 10);
    for (std::size_t done = 0; done < frames;) {
        // The last chunk shrinks to the bytes still owed. For example, 0.25 s at 16 bits is 22050
        // bytes, fetched as 8820, 8820 and 4410.
        const std::size_t want = std::min(chunk.size(), (frames - done) * frameBytes);
        const std::size_t got = stream.fetch(chunk.data(), want);
        // A short fetch ends the file with an error rather than a gap.
        if (got != want)
            throw CliFailure(path + ": the sine generator stopped early");
        file.write(chunk.data(), got);
        done += got / frameBytes;
    }
    file.close();
}

} // namespace

int runTone(const Args& args)
{
    ParsedArgs a(args, {{"freq", 0, true},
                        {"seconds", 0, true},
                        {"bits", 0, true},
                        {"file", 'o', true},
                        {"output", 0, true}});
    if (!a.operands().empty())
        throw UsageError("tone takes no operands (\"" + a.operands()[0] + "\")");
    const int freq = int(a.intValue("freq", 440, 1, 22050));
    // intValue bounds the value to 8..16, and the test below leaves only 8 or 16.
    const int bits = int(a.intValue("bits", 16, 8, 16));
    if (bits != 8 && bits != 16)
        throw UsageError("option --bits: 8 or 16");
    if (a.has("file") && a.has("output"))
        throw UsageError("-o FILE and --output NAME exclude each other");

    CommandApp app;
    if (a.has("file")) {
        render(secondsValue(a, 1.0), freq, bits, a.value("file"));
        return 0;
    }

    // A length of 0 means playing until Ctrl-C.
    const double seconds = secondsValue(a, 0);
    Devices devices;
    devices.stream = std::move(Devices::system().stream);
    devices.stream->setDeviceName(ChosenDevice(AudioDirection::Playback, a.value("output")));
    // The reference outlives the move, since the object now owned by TDTMF stays the same; it is
    // used only while dtmf exists.
    StreamOutput& stream = *devices.stream;
    QuitOnSignal quitOnSignal;
    auto dtmf = std::make_unique<TDTMF>(nullptr, std::move(devices));
    setUp(*dtmf, freq, bits, seconds);
    QObject::connect(dtmf.get(), &TDTMF::Notice, &app, [](TDTMF*, const QString& message) {
        std::fprintf(stderr, "dtmfscope-cli tone: %s\n", message.toLocal8Bit().constData());
    });
    // Failures are printed but do not end the run.
    QObject::connect(dtmf.get(), &TDTMF::Failure, &app, [](TDTMF*, const QString& message) {
        if (message.contains("recording device"))
            return; // no capture is asked for here
        std::fprintf(stderr, "dtmfscope-cli tone: %s\n", message.toLocal8Bit().constData());
    });
    dtmf->setGenSinus_Start(true);
    if (!stream.isRunning())
        throw CliFailure("cannot play on the playback device");
    if (seconds > 0)
        QTimer::singleShot(int(std::min(std::ceil(seconds * 1000), 2e9)), &app, &QCoreApplication::quit);
    app.exec();
    // The component, and with it the device stream, goes before the application object.
    dtmf.reset();
    return 0;
}
