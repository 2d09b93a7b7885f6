// noise: the random-bit generator without a window, live or from a file's samples.
#include "TDTMF.h"
#include "bit_file.h"
#include "capture_stream.h"
#include "cli_args.h"
#include "cli_devices.h"
#include "command_app.h"
#include "commands.h"
#include "quit_on_signal.h"

#include <QCoreApplication>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <memory>

// Runs the component's noise generator outside the window and prints each completed block's
// statistics report. In device mode TDTMF gets the system devices and a Qt event loop runs until
// Ctrl-C, a lost capture or the --count limit quits it. In file mode TDTMF gets a
// default-constructed Devices, and the file's samples are pushed through HandleCapturedBlock in a
// plain loop. The three lambdas share status, reports, stop and failure by reference. The report
// handler sets stop, which both silences later reports and ends the file loop.
const char* const NoiseHelp =
    "usage: dtmfscope-cli noise [options] [FILE]\n"
    "\n"
    "Turns the least significant bit of every captured sample into a random bit, as the window's\n"
    "random generator does, and prints the statistics report of every completed block: mean,\n"
    "variances, skewness, kurtosis, serial-correlation criterion and the distribution verdict.\n"
    "Without FILE the default recording device is used until Ctrl-C; with FILE its samples are\n"
    "used, brought to the capture format (44100 Hz, mono, 8-bit) as decode does (- reads raw\n"
    "8-bit samples from standard input).\n"
    "\n"
    "options:\n"
    "  --input NAME   the recording device by name or description (dtmfscope-cli devices)\n"
    "  --block N      bits per report (GenRandom_NoiseSoundCard_BufSize, default 50000)\n"
    "  --bits FILE    append every completed block's bits to FILE, one byte 0 or 1 per bit, as\n"
    "                 test.dat gets them\n"
    "  --count N      stop after N reports\n"
    "  -h, --help     this text\n";

int runNoise(const Args& args)
{
    // Each option spec is a long name, a short letter (0 for none) and whether it takes a value.
    ParsedArgs a(args, {{"input", 0, true}, {"block", 0, true}, {"bits", 0, true}, {"count", 0, true}});
    if (a.operands().size() > 1)
        throw UsageError("noise takes at most one FILE");
    if (a.has("input") && !a.operands().empty())
        throw UsageError("--input NAME and FILE exclude each other");
    // The block length defaults to 50000 bits, with bounds 1..1000000 given to intValue.
    const int block = int(a.intValue("block", 50000, 1, 1000000));
    // A count of 0 means no limit, since the stop test at the end of the report handler needs
    // count > 0.
    const long long count = a.intValue("count", 0, 0, 1LL << 40);
    const std::string bitsFile = a.value("bits");
    const bool fromFile = !a.operands().empty();

    CommandApp app;
    std::setlocale(LC_NUMERIC, "C"); // Qt took the user's locale: numbers print with "."
    std::unique_ptr<CaptureStream> input;
    Devices devices;
    if (fromFile)
        input = std::make_unique<CaptureStream>(a.operands()[0]); // fails here for a bad file
    else {
        devices = Devices::system();
        devices.input->setDeviceName(ChosenDevice(AudioDirection::Recording, a.value("input")));
    }
    // In file mode the component gets an empty Devices, so the only samples it sees are those
    // handed over below.
    auto dtmf = std::make_unique<TDTMF>(nullptr, std::move(devices));
    // Only device mode checks the capture here. The reason is appended only when lastFailure is
    // non-empty.
    if (!fromFile && !dtmf->captureOpen()) {
        QString why = dtmf->lastFailure();
        throw CliFailure("cannot capture from the recording device" +
                         (why.isEmpty() ? std::string() : ": " + why.toStdString()));
    }
    dtmf->setGenRandom_NoiseSoundCard_BufSize(block);

    // status becomes 1 only on a lost device capture. failure keeps the first --bits write error
    // and is thrown after the component is gone.
    int status = 0;
    long long reports = 0;
    bool stop = false;
    std::string failure;
    QObject::connect(dtmf.get(), &TDTMF::Notice, &app, [](TDTMF*, const QString& message) {
        std::fprintf(stderr, "dtmfscope-cli noise: %s\n", message.toLocal8Bit().constData());
    });
    // In file mode, messages about the recording device are expected and dropped. In device mode
    // the run ends with status 1 only when the capture is no longer open; other failures are
    // printed and the run goes on.
    QObject::connect(dtmf.get(), &TDTMF::Failure, &app, [&](TDTMF*, const QString& message) {
        if (fromFile && message.contains("recording device"))
            return; // the file takes the device's place
        std::fprintf(stderr, "dtmfscope-cli noise: %s\n", message.toLocal8Bit().constData());
        if (!fromFile && !dtmf->captureOpen()) {
            status = 1;
            QCoreApplication::quit();
        }
    });
    QObject::connect(dtmf.get(), &TDTMF::GenRandom_NoiseSoundCard_Data, &app,
                     [&](TDTMF*, const QString& sa, const QString& d1, const QString& d2, const QString& g1,
                         const QString& g2, const QString& c, const QString& verdict,
                         const TBSnapshot& snapshot) {
                         const TBSeries& bits = *snapshot;
                         // Once stop is set, later reports are ignored, so no block is printed or
                         // appended past the limit.
                         if (stop)
                             return;
                         ++reports;
                         // Prints the block number and bit count, then the seven report texts,
                         // each on its own indented line.
                         std::printf("block %lld: %zu bits\n", reports, bits.B.size());
                         for (const QString* t : {&sa, &d1, &d2, &g1, &g2, &c, &verdict})
                             std::printf("  %s\n", t->toUtf8().constData());
                         std::fflush(stdout);
                         if (!bitsFile.empty()) {
                             FileAppendResult r = AppendBytesToFile(bitsFile, bits.B.data(), bits.B.size());
                             // Only the first write error is kept; it stops the run at the next
                             // test.
                             if (!r.ok && failure.empty())
                                 failure = bitsFile + ": " + r.error;
                         }
                         if (!failure.empty() || (count > 0 && reports >= count)) {
                             stop = true;
                             QCoreApplication::quit();
                         }
                     });

    if (fromFile) {
        // The file's samples go through the capture pipeline block by block, as captured.
        std::vector<std::uint8_t> chunk(CaptureBlockSize);
        while (!stop) {
            std::size_t got = 0;
            // read may return fewer bytes than asked, so the chunk is filled until it is full or
            // read returns 0 at the end of input.
            while (got < chunk.size()) {
                std::size_t n = input->read(chunk.data() + got, chunk.size() - got);
                if (n == 0)
                    break;
                got += n;
            }
            if (got == 0)
                break;
            // A short last chunk is handed over with its real length, and then the loop ends.
            dtmf->HandleCapturedBlock(chunk.data(), got);
            if (got < chunk.size())
                break;
        }
        // Bits gathered after the last completed block belong to no report. They are mentioned
        // only when the run was not stopped early.
        const std::size_t left = dtmf->noise().bits().B.size();
        if (!stop && left > 0)
            std::fprintf(stderr, "dtmfscope-cli noise: %zu bits left in an incomplete block\n", left);
    } else {
        QuitOnSignal quitOnSignal;
        app.exec();
    }
    // The component is destroyed before the stored failure is thrown or the status returned.
    dtmf.reset();
    if (!failure.empty())
        throw CliFailure(failure);
    return status;
}
