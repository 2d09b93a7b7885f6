// analyze: the window's "load signal" without the window.
#include "TDTMF.h"
#include "cli_args.h"
#include "command_app.h"
#include "commands.h"
#include "json_text.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <clocale>
#include <cstdio>
#include <memory>

const char* const AnalyzeHelp =
    "usage: dtmfscope-cli analyze [options] FILE\n"
    "\n"
    "Loads and analyses a signal file exactly as the window's \"load signal\" does: a WAV, MP3,\n"
    "FLAC or OGG file (the first FFT-length samples), or any other file as a signal-processor hex\n"
    "dump. Prints the level, the noise level, the fundamental tone, the two strongest spectrum\n"
    "bins, the DTMF key and the summary line.\n"
    "\n"
    "options:\n"
    "  --json         print one JSON object instead\n"
    "  --csv          print the spectrum instead: a header row, then one line per bin with its\n"
    "                 frequency in Hz (the transform index for a hex dump) and its level in dB\n"
    "  --fft N        FFT length requested (FFT_point, default 2048)\n"
    "  --window W     FFT window: dB_0 (rectangular, default), dB_54, dB_67, dB_72, dB_92\n"
    "  -h, --help     this text\n";

// Returns 0 on success; every problem leaves through UsageError or CliFailure.
int runAnalyze(const Args& args)
{
    // All four options are long-only: json and csv are flags, fft and window need values. Any
    // other option, -h included, throws here.
    ParsedArgs a(args, {{"json", 0, false}, {"csv", 0, false}, {"fft", 0, true}, {"window", 0, true}});
    if (a.has("json") && a.has("csv"))
        throw UsageError("--json and --csv exclude each other");
    if (a.operands().size() != 1)
        throw UsageError(a.operands().empty() ? "analyze needs a FILE" : "analyze takes one FILE");
    const std::string path = a.operands()[0];
    // The default length is the fftSize of a default BlockSettings. Values outside 3..1048576 are
    // usage errors raised before any file is touched.
    const int fft = int(a.intValue("fft", BlockSettings{}.fftSize, 3, 1 << 20));
    const int windowKind = WindowKindOption(a.value("window", "dB_0"));
    // The path is converted with the local 8-bit encoding, as in the load call below, so the
    // existence checks and the load see the same file.
    const QFileInfo info(QString::fromLocal8Bit(path.c_str()));
    if (!info.exists())
        throw CliFailure(path + ": no such file");
    if (info.isDir())
        throw CliFailure(path + ": is a directory");

    CommandApp app;
    std::setlocale(LC_NUMERIC, "C"); // Qt took the user's locale: numbers print with "."
    // No devices: the component only analyses the file.
    auto dtmf = std::make_unique<TDTMF>(nullptr, Devices{});
    dtmf->setStartRealTime(false);
    // Everything printed comes from the first transform length of the file.
    dtmf->setLoadAnalysedPartOnly(true);
    dtmf->setFFT_point(fft);
    // The window name was mapped to a kind, and this loop picks the Twindow with that kind. If
    // none matches, the component keeps the window it already has.
    for (TDTMF::Twindow w : {TDTMF::dB_0, TDTMF::dB_54, TDTMF::dB_67, TDTMF::dB_72, TDTMF::dB_92})
        if (TDTMF::WindowKindOf(w) == windowKind)
            dtmf->setFFT_window(w);

    // Without a device the component says so from the event loop: not this command's concern.
    QCoreApplication::processEvents();

    // These are filled by the signal handlers below while the event loop runs. toneSeen records
    // whether GetTone fired at all. Only the last Failure message is kept.
    std::string failure;
    bool toneSeen = false;
    int level = 0;
    double noise = 0, a0 = 0, f0 = 0;
    QObject::connect(dtmf.get(), &TDTMF::Failure, &app,
                     [&](TDTMF*, const QString& message) { failure = message.toStdString(); });
    QObject::connect(dtmf.get(), &TDTMF::GetTone, &app,
                     [&](TDTMF*, int asum, double nl, double ta0, double tf0) {
                         toneSeen = true;
                         level = asum;
                         noise = nl;
                         a0 = ta0;
                         f0 = tf0;
                     });
    std::string key;
    QObject::connect(
        dtmf.get(), &TDTMF::Key, &app,
        [&](TDTMF*, const QString& k, double, double, double, double) { key = k.toStdString(); });
    // The file is read on a worker thread; the analysis and its events follow in the event loop.
    QObject::connect(dtmf.get(), &TDTMF::FileLoaded, &app,
                     [](TDTMF*, const QString&, bool) { QCoreApplication::quit(); });
    // Loading starts here. If loading() is already false afterwards, the event loop is skipped and
    // the outcome is whatever the signals delivered during this call.
    dtmf->setLoadWavMp3Sharc_path(QString::fromLocal8Bit(path.c_str()));
    if (dtmf->loading())
        app.exec();
    // A run with no GetTone counts as a failure even without a Failure message. A Failure message
    // counts even when a tone was reported.
    if (!failure.empty() || !toneSeen)
        throw CliFailure(path + ": " +
                         (failure.empty() ? std::string("the file could not be analysed") : failure));

    const AnalysisState& st = dtmf->analysis();
    const std::string summary = st.Last.spectrum->Text;
    if (a.has("csv")) {
        const TXYSeries& s = *st.Last.spectrum;
        // Files with a sound-file name have X in Hz. Anything else was read as a hex dump, whose X
        // is the transform index, so the header column name changes.
        const bool dump = !TDTMF::IsSoundFileName(QString::fromLocal8Bit(path.c_str()));
        std::printf("%s,level_db\n", dump ? "index" : "frequency_hz");
        // Rows stop at the shorter of X and Y, so unequal lengths drop the extra values instead of
        // reading past an end.
        for (std::size_t i = 0; i < std::min(s.X.size(), s.Y.size()); ++i)
            std::printf("%s,%s\n", JsonNumber(s.X[i]).c_str(), JsonNumber(s.Y[i]).c_str());
    } else if (a.has("json")) {
        // An empty key prints as JSON null. The c_str() pointers of the temporary strings stay
        // valid for the whole printf call, since temporaries live to the end of the statement.
        std::printf("{\"file\": %s, \"level_percent\": %d, \"noise_level_db\": %s, "
                    "\"tone\": {\"frequency_hz\": %s, \"level_db\": %s}, "
                    "\"strongest\": {\"frequency_hz\": %s, \"level_db\": %s}, "
                    "\"second\": {\"frequency_hz\": %s, \"level_db\": %s}, "
                    "\"key\": %s, \"summary\": %s}\n",
                    JsonString(path).c_str(), level, JsonNumber(noise).c_str(), JsonNumber(f0).c_str(),
                    JsonNumber(a0).c_str(), JsonNumber(st.Last.peaks.f1).c_str(),
                    JsonNumber(st.Last.peaks.a1).c_str(), JsonNumber(st.Last.peaks.f2).c_str(),
                    JsonNumber(st.Last.peaks.a2).c_str(), key.empty() ? "null" : JsonString(key).c_str(),
                    JsonString(summary).c_str());
    } else {
        // Plain text uses fixed two-decimal printf formatting, where the JSON and CSV branches use
        // JsonNumber. An empty key prints as "-".
        std::printf("file       %s\n"
                    "level      %d %%\n"
                    "noise      %.2f dB\n"
                    "tone       %.2f Hz  %.2f dB\n"
                    "strongest  %.2f Hz  %.2f dB\n"
                    "second     %.2f Hz  %.2f dB\n"
                    "key        %s\n"
                    "summary    %s\n",
                    path.c_str(), level, noise, f0, a0, st.Last.peaks.f1, st.Last.peaks.a1, st.Last.peaks.f2,
                    st.Last.peaks.a2, key.empty() ? "-" : key.c_str(), summary.c_str());
    }
    return 0;
}
