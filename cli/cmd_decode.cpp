// decode: the DTMF keys of a sound file, one line per key press.
#include "block_decoder.h"
#include "capture_stream.h"
#include "cli_args.h"
#include "commands.h"
#include "dtmf_receiver.h"
#include "parallel_for.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

const char* const DecodeHelp =
    "usage: dtmfscope-cli decode [options] FILE\n"
    "\n"
    "Decodes the DTMF keys of a sound file. FILE is any WAV, FLAC, OGG or MP3 file (mixed down to\n"
    "mono), or - for standard input: a WAV, FLAC or OGG stream, or raw 8-bit unsigned 44100 Hz\n"
    "mono samples. Each key press is printed once, when it is recognised, as\n"
    "    <start time in seconds> <key>\n"
    "with the keys 0-9, *, #, A-D. A file cut short (its header promises more sound than it\n"
    "holds) is decoded as far as it goes, with a warning on standard error; it fails only when\n"
    "no sound at all could be read.\n"
    "\n"
    "The receiver holds to the usual limits of telephone DTMF receivers: tone frequencies within\n"
    "1.5 % pass and from 3.5 % fail, twist up to 8 dB either way passes, tones of 40 ms with\n"
    "pauses of 40 ms are told apart and tones shorter than 20 ms are not keys, white noise up to\n"
    "6 dB above the tones is tolerated in a 44.1 kHz file (at lower rates, noise as dense near\n"
    "the tones: at 8 kHz, 1.4 dB under them), and speech and music (with their harmonics) are\n"
    "not taken for keys.\n"
    "\n"
    "options:\n"
    "  --events       print key-down and key-up: <time> <key> down, <time> <key> up\n"
    "  --analyser     the key decision of the window's analyser instead: every block of 2048\n"
    "                 samples of the file brought to the capture format (44100 Hz, 8 bits) is\n"
    "                 analysed as a captured block, and a press is a run of blocks reporting\n"
    "                 the same key; these options apply to it:\n"
    "    --hop N        samples from one block start to the next, 1..2048 (default 1024: blocks\n"
    "                   overlap by half; 2048 gives consecutive blocks, as captured)\n"
    "    --min-run N    blocks a run needs before it counts as a press (default 2)\n"
    "    --fft N        FFT length requested (FFT_point, default 2048)\n"
    "    --window W     FFT window: dB_0 (rectangular, default), dB_54, dB_67, dB_72, dB_92\n"
    "    --blocks       print every block instead of the presses: start time, key (- for none),\n"
    "                   f1, f2 in Hz, a1, a2 in dB\n"
    "  --strict       the receiver (the default; kept for old scripts)\n"
    "  --threads N    work in N threads (default: one per processor)\n"
    "  --stats        print the length of the sound, the time taken and the speed to standard\n"
    "                 error\n"
    "  -h, --help     this text\n";

int WindowKindOption(const std::string& name)
{
    if (const int kind = WindowKindByName(name))
        return kind;
    throw UsageError("option --window: unknown window \"" + name + "\" (" + WindowKindNameList() + ")");
}

namespace {
// Keys print as other decoders print them: letters in upper case.
char KeyChar(char key)
{
    return char(std::toupper(static_cast<unsigned char>(key)));
}

struct Run {
    double seconds = 0; // of sound
    int rate = 0;
};

// The receiver over the file at its own rate. The filter bank and the judgement of each span
// run on the pool, a batch of sub-blocks at a time; the decision follows them in order.
Run DecodeWithReceiver(CaptureStream& input, ParallelFor& pool, bool events)
{
    const int rate = input.nativeRate();
    const DtmfFilterBank bank(rate);
    DtmfDecision decision(bank);
    const std::size_t L = std::size_t(bank.subBlockLength());
    constexpr std::size_t History = DtmfDecision::Span - 1;

    std::vector<DtmfEvent> happened;
    auto print = [&] {
        for (const DtmfEvent& e : happened) {
            const double t = double(e.sample) / rate;
            if (events)
                std::printf("%.3f %c %s\n", t, KeyChar(e.key), e.down ? "down" : "up");
            else if (e.down)
                std::printf("%.3f %c\n", t, KeyChar(e.key));
        }
        if (!happened.empty())
            std::fflush(stdout);
        happened.clear();
    };

    // Batches of about four seconds; while the pool analyses one, this thread reads the next.
    // (Raw samples from a pipe are decoded as they come.)
    const std::size_t batchBlocks = std::max<std::size_t>(64, 4 * std::size_t(rate) / L);
    std::vector<float> samples(batchBlocks * L), next(batchBlocks * L);
    std::vector<DtmfSubBlock> blocks(History + batchBlocks);
    std::vector<DtmfDecision::Hit> hits(batchBlocks);
    std::vector<std::vector<DtmfSubBlock>> scratch(std::size_t(pool.threads()));
    std::size_t kept = 0; // sub-blocks of history at the front of `blocks`
    long long index = 0;  // stream index of the first new sub-block
    long long total = 0;
    bool end = false;
    // Reads into `buffer` after its first `have` samples until it is full or the input ends.
    const auto fill = [&](std::vector<float>& buffer, std::size_t have) {
        while (!end && have < buffer.size()) {
            const std::size_t got = input.readNative(buffer.data() + have, buffer.size() - have);
            end = got == 0;
            have += got;
            total += (long long)got;
            if (input.streaming() && have >= L)
                break;
        }
        return have;
    };

    std::size_t have = fill(samples, 0); // samples in `samples`
    for (;;) {
        const std::size_t count = have / L;
        const std::size_t leftover = have - count * L;
        // The samples not yet in a sub-block begin the next batch.
        std::copy(samples.begin() + std::ptrdiff_t(count * L), samples.begin() + std::ptrdiff_t(have),
                  next.begin());
        DtmfSubBlock* fresh = blocks.data() + kept;
        const std::size_t history = kept;
        if (count > 0) {
            // Each thread analyses its share and judges the spans that end in it. The sub-blocks
            // before its share belong to another thread (or to the last batch): it makes its own
            // copies of those, so nothing waits for anything.
            pool.start(count, [&, fresh, history](int t, std::size_t begin, std::size_t stop) {
                bank.analyse(samples.data() + begin * L, stop - begin, fresh + begin);
                std::vector<DtmfSubBlock>& local = scratch[std::size_t(t)];
                local.resize(History + (stop - begin));
                for (std::size_t j = 0; j < History; ++j) {
                    const long long at = (long long)begin - (long long)History + (long long)j;
                    if (at >= 0)
                        bank.analyse(samples.data() + std::size_t(at) * L, 1, &local[j]);
                    else if ((long long)history + at >= 0)
                        local[j] = fresh[at];
                }
                std::copy(fresh + begin, fresh + stop, local.begin() + std::ptrdiff_t(History));
                for (std::size_t i = begin; i < stop; ++i) {
                    const long long at = index + (long long)i;
                    hits[i] = DtmfDecision::EndsSpan(at) && history + i >= History
                                  ? decision.judge(&local[i - begin])
                                  : DtmfDecision::Hit{};
                }
            });
        }
        const bool wasEnd = end;
        const std::size_t nextHave = fill(next, leftover);
        pool.wait();
        for (std::size_t i = 0; i < count; ++i)
            decision.push(fresh[i], hits[i], happened);
        print();
        index += (long long)count;
        // Keep the last sub-blocks for the next spans.
        const std::size_t now = kept + count;
        kept = std::min(History, now);
        std::copy(blocks.begin() + std::ptrdiff_t(now - kept), blocks.begin() + std::ptrdiff_t(now),
                  blocks.begin());
        std::swap(samples, next);
        have = nextHave;
        if (wasEnd && have < L)
            break;
    }
    // As if the recording went on quietly for one more span.
    std::fill(samples.begin() + std::ptrdiff_t(have), samples.begin() + std::ptrdiff_t(have + L), 0.0f);
    DtmfSubBlock block;
    for (int i = 0; i < DtmfDecision::Span; ++i) {
        bank.analyse(samples.data(), 1, &block);
        decision.push(block, happened);
        std::fill(samples.begin(), samples.begin() + std::ptrdiff_t(L), 0.0f);
    }
    decision.finish(happened);
    print();
    return {double(total) / rate, rate};
}

struct AnalyserOptions {
    BlockSettings settings;
    int hop = 1024, minRun = 2;
    bool everyBlock = false;
};

AnalyserOptions ParseAnalyserOptions(const ParsedArgs& a)
{
    AnalyserOptions o;
    o.settings.fftSize = int(a.intValue("fft", BlockSettings{}.fftSize, 3, 1 << 20));
    if (a.has("window"))
        o.settings.windowKind = WindowKindOption(a.value("window"));
    // Half-overlapping blocks and runs of two: every key of 40 ms and more is seen in at least
    // two blocks, while a single block that a quiet gap pairs with a stale f2 is not a press.
    o.hop = int(a.intValue("hop", 1024, 1, CaptureBlockSize));
    o.minRun = int(a.intValue("min-run", 2, 1, 1000000));
    o.everyBlock = a.has("blocks");
    return o;
}

// The window analyser's decision over the file in the capture format.
Run DecodeWithAnalyser(CaptureStream& input, ParallelFor& pool, const AnalyserOptions& o)
{
    const BlockSettings& settings = o.settings;
    const int hop = o.hop, minRun = o.minRun;
    const bool everyBlock = o.everyBlock;

    std::vector<std::unique_ptr<BlockAnalyser>> analysers;
    for (int t = 0; t < pool.threads(); ++t)
        analysers.push_back(std::make_unique<BlockAnalyser>(settings));
    KeyTracker tracker;
    BlockCutter cutter(CaptureBlockSize, hop);
    PressGrouper grouper(minRun);
    std::vector<BlockPeaks> peaks;

    auto analyseBatch = [&] {
        BlockBatch batch = cutter.take();
        peaks.resize(batch.count);
        pool.run(batch.count, [&](int t, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                peaks[i] = analysers[std::size_t(t)]->analyse(batch.block(i), CaptureBlockSize);
        });
        // What the pipeline carries from block to block (f1, f2) and the grouping into
        // presses run in stream order.
        for (std::size_t i = 0; i < batch.count; ++i) {
            std::string key = tracker.apply(peaks[i]);
            for (char& c : key)
                c = KeyChar(c);
            const double start = double(batch.start(i)) / CaptureStream::Rate;
            if (everyBlock)
                std::printf("%.3f %s %.0f %.0f %.2f %.2f\n", start, key.empty() ? "-" : key.c_str(),
                            tracker.f1(), tracker.f2(), tracker.a1(), tracker.a2());
            else if (auto press = grouper.feed(key, batch.start(i)))
                std::printf("%.3f %s\n", double(press->startSample) / CaptureStream::Rate,
                            press->key.c_str());
        }
        std::fflush(stdout);
    };

    std::vector<std::uint8_t> chunk(std::size_t(CaptureStream::Rate) / 2);
    long long samples = 0;
    std::size_t gathered = 0;
    while (std::size_t got = input.read(chunk.data(), chunk.size())) {
        samples += (long long)got;
        cutter.append(chunk.data(), got);
        gathered += got;
        // A stream that delivers less than asked is decoded as it comes.
        if (got < chunk.size() || gathered >= std::size_t(CaptureStream::Rate) * 4) {
            analyseBatch();
            gathered = 0;
        }
    }
    cutter.finish();
    analyseBatch();
    return {double(samples) / CaptureStream::Rate, CaptureStream::Rate};
}
} // namespace

int runDecode(const Args& args)
{
    ParsedArgs a(args, {{"hop", 0, true},
                        {"min-run", 0, true},
                        {"fft", 0, true},
                        {"window", 0, true},
                        {"stats", 0, false},
                        {"blocks", 0, false},
                        {"threads", 0, true},
                        {"strict", 0, false},
                        {"analyser", 0, false},
                        {"events", 0, false}});
    if (a.operands().size() != 1)
        throw UsageError(a.operands().empty() ? "decode needs a FILE (or - for standard input)"
                                              : "decode takes one FILE");
    const bool analyser = a.has("analyser");
    for (const char* option : {"hop", "min-run", "fft", "window", "blocks"})
        if (!analyser && a.has(option))
            throw UsageError(std::string("option --") + option + " belongs to --analyser");
    if (analyser && (a.has("strict") || a.has("events")))
        throw UsageError(std::string("option --") + (a.has("strict") ? "strict" : "events") +
                         " does not go with --analyser");
    const AnalyserOptions analyserOptions = analyser ? ParseAnalyserOptions(a) : AnalyserOptions{};
    unsigned processors = std::thread::hardware_concurrency();
    const int threads = int(a.intValue("threads", processors == 0 ? 1 : processors, 1, 256));

    auto started = std::chrono::steady_clock::now();
    CaptureStream input(a.operands()[0],
                        analyser ? CaptureStream::Output::Capture : CaptureStream::Output::Native);
    ParallelFor pool(threads);
    const Run run = analyser ? DecodeWithAnalyser(input, pool, analyserOptions)
                             : DecodeWithReceiver(input, pool, a.has("events"));

    // A file cut short is decoded as far as it goes, with a warning (as sox does); with no sound
    // at all there is nothing to report on.
    const std::string shortfall = input.shortfall();
    if (!shortfall.empty() && input.framesRead() == 0)
        throw CliFailure(shortfall);
    if (!shortfall.empty())
        std::fprintf(stderr, "dtmfscope-cli decode: warning: %s\n", shortfall.c_str());

    if (a.has("stats")) {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr,
                     "%s: %.3f s of sound (%d Hz, %d channel(s)), decoded at %d Hz by the %s, %d thread(s), "
                     "%.3f s, %.0fx real time\n",
                     input.path().c_str(), run.seconds, input.sourceRate(), input.sourceChannels(), run.rate,
                     analyser ? "analyser" : "receiver", pool.threads(), seconds,
                     seconds > 0 ? run.seconds / seconds : 0.0);
    }
    return 0;
}
