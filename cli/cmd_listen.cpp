// listen: the live analyser without a window.
#include "TDTMF.h"
#include "block_decoder.h"
#include "cli_args.h"
#include "cli_devices.h"
#include "command_app.h"
#include "commands.h"
#include "listen_keys.h"
#include "quit_on_signal.h"
#include "sound_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <memory>

const char* const ListenHelp =
    "usage: dtmfscope-cli listen [options]\n"
    "\n"
    "Analyses the default recording device (44100 Hz, 8-bit, mono) as the window program does and\n"
    "prints one line per key press, when it is recognised: <seconds since the start> <key>. The\n"
    "seconds are the clock's: while no sound comes (a device or sound server away) time goes on.\n"
    "The keys are recognised by the receiver of decode; a key heard over noise is printed when it\n"
    "ends, or 0.2 s after it is recognised if it lasts longer (its two tones must stop together,\n"
    "where two notes of music go on). Ctrl-C, SIGTERM, SIGHUP and a closed standard output stop\n"
    "cleanly (exit status 0), also in silence; an open recording is finished first. A device that\n"
    "fails is reported on standard error and tried again every 2 s until it is back.\n"
    "\n"
    "options:\n"
    "  --input NAME     the recording device by name or description (dtmfscope-cli devices)\n"
    "  --levels         once a second also print the level, noise level and fundamental tone\n"
    "  --record         record loud passages behind the level trigger into dd.mm.yyyy_hh-mm-ss.wav\n"
    "                   files in the current directory, as the window's \"record sound\" does\n"
    "  --threshold N    trigger threshold in percent of full scale (default 25)\n"
    "  --quiet-ms N     quiet time that switches the trigger off, in ms (default 2000)\n"
    "  --analyser       the window analyser's key decision instead: a press is a run of captured\n"
    "                   blocks (2048 samples each) reporting the same key\n"
    "  --min-run N      with --analyser, blocks a run needs before it counts as a press (default 1)\n"
    "  --seconds N      stop after N seconds (default: run until Ctrl-C)\n"
    "  -h, --help       this text\n";

namespace {
// How often a closed standard output is looked for while nothing is printed.
constexpr int OutputCheckMs = 200;

// A reader that went away (a closed pipe) ends listening as Ctrl-C does.
void checkOutput()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        QCoreApplication::quit();
}

// The reader of standard output is gone (`listen | head -1`), noticed without writing: a pipe
// whose reading end closed reports an error to poll.
bool OutputClosed()
{
    pollfd p{STDOUT_FILENO, 0, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

void say(const std::string& text)
{
    std::fputs((text + "\n").c_str(), stdout);
    checkOutput();
}
} // namespace

int runListen(const Args& args)
{
    ParsedArgs a(args, {{"input", 0, true},
                        {"levels", 0, false},
                        {"record", 0, false},
                        {"threshold", 0, true},
                        {"quiet-ms", 0, true},
                        {"min-run", 0, true},
                        {"analyser", 0, false},
                        {"seconds", 0, true}});
    if (!a.operands().empty())
        throw UsageError("listen takes no operands (\"" + a.operands()[0] + "\")");
    const int threshold = int(a.intValue("threshold", 25, 0, 101));
    const int quietMs = int(a.intValue("quiet-ms", 2000, 0, 3600000));
    const int minRun = int(a.intValue("min-run", 1, 1, 1000000));
    const long long seconds = a.intValue("seconds", 0, 0, 100000000);
    const bool levels = a.has("levels"), record = a.has("record"), analyser = a.has("analyser");
    if (a.has("min-run") && !analyser)
        throw UsageError("option --min-run belongs to --analyser");

    CommandApp app;
    std::setlocale(LC_NUMERIC, "C"); // Qt took the user's locale: numbers print with "."
    QuitOnSignal quitOnSignal;

    Devices devices = Devices::system();
    devices.input->setDeviceName(ChosenDevice(AudioDirection::Recording, a.value("input")));
    auto dtmf = std::make_unique<TDTMF>(nullptr, std::move(devices));
    if (!dtmf->captureOpen()) {
        QString why = dtmf->lastFailure();
        throw CliFailure("cannot capture from the recording device" +
                         (why.isEmpty() ? std::string() : ": " + why.toStdString()));
    }
    // A device that goes away is tried again by the component; its loss and return are told.
    QObject::connect(dtmf.get(), &TDTMF::Notice, &app, [](TDTMF*, const QString& message) {
        std::fprintf(stderr, "dtmfscope-cli listen: %s\n", message.toLocal8Bit().constData());
    });
    QObject::connect(dtmf.get(), &TDTMF::Failure, &app, [](TDTMF*, const QString& message) {
        std::fprintf(stderr, "dtmfscope-cli listen: %s\n", message.toLocal8Bit().constData());
    });
    dtmf->setTriggerOff_Threshold_Sound(threshold);
    dtmf->setTriggerOff_Time_ms(quietMs);
    dtmf->setTriggerOff_Record_Sound(record);

    // Each analysed block comes as one value: its samples for the receiver, its key for the
    // analyser's presses. Times are the clock's since capture opened.
    PressGrouper grouper(minRun);
    long long block = 0;
    QElapsedTimer sinceStart;
    sinceStart.start();
    SoundClock analyserClock(CaptureSampleRate);
    ListenKeys receiverKeys(say);
    QObject::connect(dtmf.get(), &TDTMF::BlockAnalysed, &app, [&](TDTMF*, const TAnalysedBlock& b) {
        const double now = double(sinceStart.nsecsElapsed()) * 1e-9;
        if (!analyser) {
            receiverKeys.feed(b.data, b.count, now);
            return;
        }
        analyserClock.arrived(b.count, now);
        if (auto press = grouper.feed(b.peaks.keyText, block++ * CaptureBlockSize)) {
            char time[32];
            std::snprintf(time, sizeof time, "%.3f ", analyserClock.secondsAt(press->startSample));
            std::string key = press->key;
            for (char& c : key)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            say(time + key);
        }
    });
    // The level line shows the latest level, also the 0 of a lost device.
    int lastLevel = 0;
    double lastNoise = 0, lastA0 = 0, lastF0 = 0;
    QObject::connect(dtmf.get(), &TDTMF::GetTone, &app, [&](TDTMF*, int asum, double noise, double a0, double f0) {
        lastLevel = asum;
        lastNoise = noise;
        lastA0 = a0;
        lastF0 = f0;
    });

    QTimer levelTimer;
    if (levels) {
        QObject::connect(&levelTimer, &QTimer::timeout, &app, [&] {
            std::printf("level %d %%  noise %.2f dB  tone %.0f Hz %.2f dB\n", lastLevel, lastNoise, lastF0,
                        lastA0);
            checkOutput();
        });
        levelTimer.start(1000);
    }
    if (record) {
        QObject::connect(dtmf.get(), &TDTMF::TriggerOff, &app,
                         [&](TDTMF*, bool on) { say(on ? "trigger on" : "trigger off"); });
        // Once the file is complete (the trigger goes off before it is finished), and only then.
        QObject::connect(dtmf.get(), &TDTMF::RecordingFinished, &app,
                         [&](TDTMF*, const QString&) { say("recorded " + dtmf->trigger().RecordFileName); });
    }
    QTimer outputWatch;
    QObject::connect(&outputWatch, &QTimer::timeout, &app, [] {
        if (OutputClosed())
            QCoreApplication::quit();
    });
    outputWatch.start(OutputCheckMs);
    if (seconds > 0)
        QTimer::singleShot(int(std::min<long long>(seconds * 1000, 2000000000)), &app,
                           &QCoreApplication::quit);

    app.exec();
    receiverKeys.finish();
    // Destroying the component closes the device and finishes an open recording.
    const bool recording = dtmf->trigger().RecordingOpen;
    const std::string name = dtmf->trigger().RecordFileName;
    dtmf.reset();
    if (recording)
        say("recorded " + name);
    return 0;
}
