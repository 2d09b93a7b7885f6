// spectrogram: a sound file's spectrogram as a PNG picture or a CSV table.
#include "capture_stream.h"
#include "cli_args.h"
#include "command_app.h"
#include "commands.h"
#include "compute_spectrogram.h"
#include "dtmf_receiver.h"
#include "wav_file_source.h"
#include "png_file.h"
#include "spectrogram_picture.h"
#include "spectrogram_stretches.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>

#include <sndfile.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

// Draws one sound file's spectrogram into a SpectrogramStretches grid of width columns by height
// bands, then writes it as a CSV table or renders it as a PNG. A 16-bit WAV file is read through
// WavFileSource and split among threads. Any other sound goes through a CaptureStream at its
// native rate. When the declared frame count fits that stream it is read as drawn; otherwise it is
// first held in memory. The analyse lambda also feeds an optional DtmfReceiver, whose down/up
// events become labelled key spans on the picture. For a picture, analysis runs on a worker thread
// while the offscreen GUI application and its fonts start.
const char* const SpectrogramHelp =
    "usage: dtmfscope-cli spectrogram [options] FILE -o OUT.png\n"
    "       dtmfscope-cli spectrogram --csv [options] FILE [-o OUT.csv]\n"
    "\n"
    "Draws the spectrogram of a sound file: time in seconds across, frequency in Hz up, the level\n"
    "in dB relative to full scale as colour (dark violet low, yellow high), with a colour bar.\n"
    "FILE is read as decode reads it: any WAV, FLAC, OGG or MP3 file, mixed down to mono, at its\n"
    "own rate and sample resolution; or - for standard input (a WAV, FLAC or OGG stream, or raw\n"
    "8-bit unsigned 44100 Hz mono samples), which is held in memory, while a file is read as it\n"
    "is drawn.\n"
    "\n"
    "Every sample counts: transforms of N samples follow each other every N/2 samples, and each\n"
    "column of the picture shows, per band, the strongest level of the transforms in it, so that\n"
    "a key of 40 ms stays visible in a picture of an hour.\n"
    "\n"
    "options:\n"
    "  -o FILE          write the picture (PNG) or the table (with --csv) to FILE\n"
    "  --size WxH       columns and frequency bands of the spectrogram itself, without axes and\n"
    "                   colour bar (default 1600x513)\n"
    "  --fft N          transform length, a power of two 16..65536 (default: the smallest with\n"
    "                   N/2 + 1 >= H, so that each band holds a bin)\n"
    "  --window W       hann (default), hamming, blackman-harris, rectangular\n"
    "  --range DB       levels shown, in dB below 0 dBFS, 10..300 (default 120)\n"
    "  --log-frequency  a logarithmic frequency axis from 20 Hz (or one bin, when that is higher)\n"
    "  --keys           the DTMF keys that decode finds, drawn as labelled spans under the\n"
    "                   time axis\n"
    "  --csv            a table instead of a picture: a header row \"time_s\" and each band's\n"
    "                   centre frequency in Hz, then one row per column: the time in seconds\n"
    "                   where the column starts, then the level of each band in dB, lowest\n"
    "                   band first; to standard output without -o\n"
    "  --threads N      work in N threads (default: one per processor): a 16-bit WAV file is\n"
    "                   read in one stretch of columns per thread, other sound in one stretch\n"
    "  -h, --help       this text\n";

namespace {
// The defaults, 1600 columns and 513 bands, are those the help text gives.
struct Size {
    int width = 1600, height = 513;
};

// Both parts must be read whole by stoi and start with a digit, so "800x600" passes, while
// "+800x600", "800x" and "800x60a" do not. Any exception, including out_of_range from stoi,
// becomes the same usage error. The range check comes after.
Size ParseSize(const std::string& text)
{
    Size s;
    const auto x = text.find('x');
    try {
        std::size_t used = 0;
        if (x == std::string::npos)
            throw std::invalid_argument("x");
        s.width = std::stoi(text.substr(0, x), &used);
        if (used != x)
            throw std::invalid_argument("w");
        const std::string h = text.substr(x + 1);
        s.height = std::stoi(h, &used);
        if (used != h.size() || h.empty() || !std::isdigit(static_cast<unsigned char>(h[0])) ||
            !std::isdigit(static_cast<unsigned char>(text[0])))
            throw std::invalid_argument("h");
    } catch (const std::exception&) {
        throw UsageError("option --size: \"" + text + "\" is not WIDTHxHEIGHT, such as 1600x513");
    }
    if (s.width < 16 || s.width > 16384 || s.height < 16 || s.height > 8192)
        throw UsageError("option --size: " + text + " is outside 16x16..16384x8192");
    return s;
}

// strtod must consume the whole text without a range error. "nan" parses, but fails the comparison
// below and is rejected there.
double ParseRange(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != 0 || errno != 0)
        throw UsageError("option --range: \"" + text + "\" is not a number of dB");
    if (!(v >= 10 && v <= 300))
        throw UsageError("option --range: " + text + " is outside 10..300");
    return v;
}

// The mono stream of decode's reader.
class CaptureSource : public SampleSource {
public:
    // frames comes from DeclaredFrames, so the count is known without reading the stream; reads go
    // to readNative, which yields mono samples.
    CaptureSource(CaptureStream& s, long long frames) : s_(s), frames_(frames) {}
    double rate() const override { return s_.nativeRate(); }
    int channels() const override { return 1; }
    long long frames() const override { return frames_; }
    std::size_t read(float* out, std::size_t max) override { return s_.readNative(out, max); }

private:
    CaptureStream& s_;
    long long frames_;
};

// Samples held in memory (standard input, whose length is known only at its end).
class HeldSource : public SampleSource {
public:
    HeldSource(std::vector<float> samples, double rate) : samples_(std::move(samples)), rate_(rate) {}
    double rate() const override { return rate_; }
    int channels() const override { return 1; }
    long long frames() const override { return (long long)samples_.size(); }
    // Copies at most the samples not yet read and returns 0 once all are out, which ends the
    // reader loops.
    std::size_t read(float* out, std::size_t max) override
    {
        const std::size_t n = std::min(max, samples_.size() - at_);
        std::copy(samples_.begin() + std::ptrdiff_t(at_), samples_.begin() + std::ptrdiff_t(at_ + n), out);
        at_ += n;
        return n;
    }

private:
    std::vector<float> samples_;
    double rate_;
    std::size_t at_ = 0;
};

// The frames a file declares, when its samples come at its own rate; -1 otherwise.
long long DeclaredFrames(const std::string& path, const CaptureStream& stream)
{
    if (path == "-" || stream.nativeRate() != stream.sourceRate())
        return -1;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return -1;
    sf_close(f);
    return info.frames > 0 ? (long long)info.frames : -1;
}

// The header holds the band centres at full precision. Each row holds the column start time to 6
// decimals, then each band's level to 2 decimals. Rows end at the first column for which column()
// returns null.
void WriteCsv(std::FILE* out, const SpectrogramStretches& b)
{
    std::string line = "time_s";
    char number[64];
    for (double hz : b.bands().centres()) {
        std::snprintf(number, sizeof number, ",%.10g", hz);
        line += number;
    }
    line += '\n';
    std::fputs(line.c_str(), out);
    const int bands = b.bands().count();
    for (int c = 0; c < b.columns() && b.column(c); ++c) {
        std::snprintf(number, sizeof number, "%.6f", b.columnStartSeconds(c));
        line = number;
        const float* levels = b.column(c);
        for (int k = 0; k < bands; ++k) {
            std::snprintf(number, sizeof number, ",%.2f", double(levels[k]));
            line += number;
        }
        line += '\n';
        std::fputs(line.c_str(), out);
    }
}
} // namespace

int runSpectrogram(const Args& args)
{
    ParsedArgs a(args, {{"output", 'o', true},
                        {"size", 0, true},
                        {"fft", 0, true},
                        {"window", 0, true},
                        {"range", 0, true},
                        {"log-frequency", 0, false},
                        {"keys", 0, false},
                        {"csv", 0, false},
                        {"threads", 0, true}});
    if (a.operands().size() != 1)
        throw UsageError(a.operands().empty() ? "spectrogram needs a FILE (or - for standard input)"
                                              : "spectrogram takes one FILE");
    const bool csv = a.has("csv");
    if (!csv && !a.has("output"))
        throw UsageError("the picture needs -o OUT.png (or --csv for a table on standard output)");
    if (csv && a.has("keys"))
        throw UsageError("option --keys belongs to the picture, not to --csv");
    const Size size = a.has("size") ? ParseSize(a.value("size")) : Size{};
    SpectrogramSettings settings;
    settings.bands = size.height;
    // Default transform length: the smallest power of two with N/2 + 1 >= height, capped at 65536.
    // For 513 bands, 16 doubles up to 1024, where 1024/2 + 1 = 513.
    int fft = 16;
    while (fft / 2 + 1 < size.height && fft < 65536)
        fft *= 2;
    settings.fftSize = int(a.intValue("fft", fft, 16, 65536));
    // A power of two has a single set bit, so n & (n - 1) is 0. For 1000, 1000 & 999 is nonzero,
    // so it is rejected.
    if ((settings.fftSize & (settings.fftSize - 1)) != 0)
        throw UsageError("option --fft: " + a.value("fft") + " is not a power of two");
    if (a.has("window")) {
        const auto w = SpectrogramWindowByName(a.value("window"));
        if (!w)
            throw UsageError("option --window: unknown window \"" + a.value("window") +
                             "\" (hann, hamming, blackman-harris, rectangular)");
        settings.window = *w;
    }
    const double rangeDb = a.has("range") ? ParseRange(a.value("range")) : 120.0;
    settings.scale = a.has("log-frequency") ? FrequencyScale::Logarithmic : FrequencyScale::Linear;
    const unsigned processors = std::thread::hardware_concurrency();
    // hardware_concurrency may report 0, which falls back to one thread.
    const int threads = int(a.intValue("threads", processors == 0 ? 1 : processors, 1, 256));
    const std::string output = a.value("output");

    const std::string path = a.operands()[0];
    // A 16-bit WAV file straight from the page cache; anything else through decode's reader.
    std::unique_ptr<SampleSource> source = path == "-" ? nullptr : WavFileSource::Open(path);
    std::unique_ptr<CaptureStream> opened;
    if (!source) {
        opened = std::make_unique<CaptureStream>(path, CaptureStream::Output::Native);
        // With a known frame count the stream is read as the spectrogram is drawn; otherwise it is
        // drained into memory in 65536-sample blocks.
        if (const long long declared = DeclaredFrames(path, *opened); declared >= 0) {
            source = std::make_unique<CaptureSource>(*opened, declared);
        } else {
            std::vector<float> held, block(65536);
            while (std::size_t got = opened->readNative(block.data(), block.size()))
                held.insert(held.end(), block.begin(), block.begin() + std::ptrdiff_t(got));
            source = std::make_unique<HeldSource>(std::move(held), opened->nativeRate());
        }
    }
    const long long frames = source->frames();
    // Empty input is rejected before the stretches are sized from the frame count.
    if (frames < 1)
        throw CliFailure((path == "-" ? std::string("standard input") : path) + ": no samples");
    const double rate = source->rate();

    // A WAV file is split among the threads, each reading its own stretch; other sound comes
    // in order from one reader.
    const bool split = dynamic_cast<WavFileSource*>(source.get()) != nullptr;
    std::unique_ptr<SpectrogramStretches> stretches;
    try {
        // The range spans frames 0..frames in width columns. Settings that the constructor rejects
        // with invalid_argument are reported as usage errors.
        stretches = std::make_unique<SpectrogramStretches>(settings, rate, SpectrogramRange{0, frames, size.width},
                                                           split ? threads : 1);
    } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
    }

    std::unique_ptr<DtmfReceiver> receiver;
    std::vector<DtmfEvent> events;
    if (a.has("keys"))
        receiver = std::make_unique<DtmfReceiver>(rate);
    const auto analyse = [&] {
        // In order, alsoFeed hands the receiver each mono block as ComputeSpectrogram reads it;
        // finish flushes the events still pending at the end.
        if (!split) {
            SpectrogramRun run;
            if (receiver)
                run.alsoFeed = [&](long long, const float* mono, std::size_t count) {
                    receiver->feed(mono, count, events);
                };
            ComputeSpectrogram(*source, stretches->part(0), run);
            if (receiver)
                receiver->finish(events);
            return;
        }
        // The keys need the samples in order: a reader of their own beside the stretches.
        std::exception_ptr keysFailure;
        std::thread keys;
        if (receiver)
            keys = std::thread([&] {
                try {
                    const int channels = source->channels();
                    std::vector<float> interleaved(65536 * std::size_t(channels)), mono(65536);
                    while (std::size_t got = source->read(interleaved.data(), 65536)) {
                        ToMono(interleaved.data(), got, channels, AllChannels, mono.data());
                        receiver->feed(mono.data(), got, events);
                    }
                    receiver->finish(events);
                } catch (...) {
                    keysFailure = std::current_exception();
                }
            });
        try {
            stretches->compute([&path] { return WavFileSource::Open(path); });
        } catch (...) {
            // The key thread is joined before rethrowing, because destroying a joinable
            // std::thread calls std::terminate.
            if (keys.joinable())
                keys.join();
            throw;
        }
        if (keys.joinable())
            keys.join();
        if (keysFailure)
            std::rethrow_exception(keysFailure);
    };
    if (csv) {
        // The table needs no GUI application, so it is analysed on this thread.
        analyse();
        std::FILE* out = stdout;
        if (!output.empty()) {
            out = std::fopen(output.c_str(), "w");
            if (!out)
                throw CliFailure(output + ": " + std::strerror(errno));
        }
        WriteCsv(out, *stretches);
        // The error flag is read before closing. Standard output is flushed, not closed; a file is
        // closed. Either failing, or an earlier stream error, is a write error.
        const bool failed = std::ferror(out) != 0;
        if (out != stdout ? std::fclose(out) != 0 || failed : std::fflush(out) != 0 || failed)
            throw CliFailure((output.empty() ? std::string("standard output") : output) + ": write error");
        return 0;
    }

    // Text needs a font database, which needs an application (the picture needs no display);
    // it starts here while the file is analysed.
    std::exception_ptr failure;
    // The analysis runs beside the application start-up; its exception is stored and rethrown
    // after the join.
    std::thread analysis([&] {
        try {
            analyse();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The platform is set before QGuiApplication is constructed, because the platform plugin is
    // chosen at construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    CommandAppOf<QGuiApplication> app;
    // The result is discarded. The measurement only makes the font setup happen now, while the
    // worker thread is still analysing.
    QFontMetrics(QFont()).horizontalAdvance(QStringLiteral("0123456789"));
    analysis.join();
    if (failure)
        std::rethrow_exception(failure);
    const std::size_t bands = std::size_t(stretches->bands().count());
    // Column c's bands start at c * bands. Columns for which column() returns null keep the
    // vector's initial 0.0f.
    std::vector<float> levels(std::size_t(size.width) * bands);
    for (int c = 0; c < size.width; ++c)
        if (const float* column = stretches->column(c))
            std::copy(column, column + bands, levels.begin() + std::ptrdiff_t(std::size_t(c) * bands));
    SpectrogramPicture picture;
    picture.columns = size.width;
    picture.levels = levels.data();
    picture.bands = &stretches->bands();
    picture.startSeconds = 0;
    // The time axis runs from 0 to frames / rate; for example, 441000 frames at 44100 Hz end at 10
    // s.
    picture.endSeconds = double(frames) / rate;
    picture.topDb = 0;
    picture.rangeDb = float(rangeDb);
    picture.showKeys = receiver != nullptr;
    // Each key-down is paired with the next up event that follows it. Without one, the span has
    // zero length. Sample indices divided by the rate give seconds.
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (!events[i].down)
            continue;
        SpectrogramKeySpan span;
        span.key = events[i].key;
        span.startSeconds = double(events[i].sample) / rate;
        span.endSeconds = span.startSeconds;
        for (std::size_t j = i + 1; j < events.size(); ++j)
            if (!events[j].down) {
                span.endSeconds = double(events[j].sample) / rate;
                break;
            }
        picture.keys.push_back(span);
    }
    const QImage image = RenderSpectrogramPicture(picture);
    std::string why;
    if (!WritePngFile(image, output, why))
        throw CliFailure(output + ": cannot write the picture: " + why);
    return 0;
}
