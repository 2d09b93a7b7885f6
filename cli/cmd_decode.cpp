// decode: a sound file through the live block pipeline, one line per key press.
#include "analysis_state.h"
#include "block_decoder.h"
#include "capture_stream.h"
#include "cli_args.h"
#include "commands.h"
#include "parallel_for.h"
#include "strict_detector.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

const char* const DecodeHelp =
    "usage: dtmfscope-cli decode [options] FILE\n"
    "\n"
    "Decodes the DTMF keys of a sound file as the live analyser would hear it played into the\n"
    "recording device. FILE is any WAV, FLAC or MP3 file (mixed down to mono, resampled to\n"
    "44100 Hz, cut to 8 bits), or - for raw 8-bit unsigned 44100 Hz mono samples on standard\n"
    "input. Every block of 2048 samples is analysed as a captured block; a key press is a run of\n"
    "blocks reporting the same key, printed once as: <start time in seconds> <key>\n"
    "\n"
    "options:\n"
    "  --hop N        samples from one block start to the next, 1..2048 (default 1024: blocks\n"
    "                 overlap by half; 2048 gives consecutive blocks, as captured)\n"
    "  --min-run N    blocks a run needs before it counts as a press (default 2)\n"
    "  --fft N        FFT length requested (FFT_point, default 2048)\n"
    "  --window W     FFT window: dB_0 (rectangular, default), dB_54, dB_67, dB_72, dB_92\n"
    "  --threads N    blocks analysed in parallel by N threads (default: one per processor)\n"
    "  --strict       a stricter key decision instead of the analyser's: both tones measured\n"
    "                 against the standard DTMF grid (offsets up to 1.5 %% pass, 3.5 %% fail),\n"
    "                 twist up to 8 dB, nothing else near the tones; --window and --fft do not\n"
    "                 apply\n"
    "  --reference    analyse every block with the library's ComputeSpectrum/EvaluateSpectrum\n"
    "                 (slow; the default path gives the same keys)\n"
    "  --stats        print blocks, time and speed to standard error\n"
    "  --blocks       print every block instead of the presses: start time, key (- for none),\n"
    "                 and but for --strict f1, f2 in Hz, a1, a2 in dB\n"
    "  -h, --help     this text\n";

int WindowKindByName(const std::string& name)
{
    // FFT_window's names and the window kinds they select.
    static const std::pair<const char*, int> names[] = {
        {"dB_0", 5}, {"dB_54", 2}, {"dB_67", 1}, {"dB_72", 4}, {"dB_92", 3}};
    for (const auto& [text, kind] : names)
        if (name == text)
            return kind;
    throw UsageError("option --window: unknown window \"" + name + "\" (dB_0, dB_54, dB_67, dB_72, dB_92)");
}

int runDecode(const Args& args)
{
    ParsedArgs a(args, {{"hop", 0, true},
                        {"min-run", 0, true},
                        {"fft", 0, true},
                        {"window", 0, true},
                        {"reference", 0, false},
                        {"stats", 0, false},
                        {"blocks", 0, false},
                        {"threads", 0, true},
                        {"strict", 0, false}});
    if (a.operands().size() != 1)
        throw UsageError(a.operands().empty() ? "decode needs a FILE (or - for standard input)"
                                              : "decode takes one FILE");
    BlockSettings settings;
    settings.fftSize = int(a.intValue("fft", 2048, 3, 1 << 20));
    if (a.has("window"))
        settings.windowKind = WindowKindByName(a.value("window"));
    // Half-overlapping blocks and runs of two: every key of 40 ms and more is seen in at least
    // two blocks, while a single block that a quiet gap pairs with a stale f2 is not a press
    // (measured on the corpus of bench/compare_multimon.sh).
    const int hop = int(a.intValue("hop", 1024, 1, CaptureBlockSize));
    const int minRun = int(a.intValue("min-run", 2, 1, 1000000));

    const bool reference = a.has("reference");
    unsigned processors = std::thread::hardware_concurrency();
    const int threads = int(a.intValue("threads", processors == 0 ? 1 : processors, 1, 256));
    const bool everyBlock = a.has("blocks");

    auto started = std::chrono::steady_clock::now();
    CaptureStream input(a.operands()[0]);
    // Each block is analysed on its own, in parallel; what the pipeline carries from block
    // to block (f1, f2) and the grouping into presses then run in stream order.
    ParallelFor pool(threads);
    const bool strict = a.has("strict");
    std::vector<std::unique_ptr<BlockAnalyser>> analysers;
    std::vector<std::unique_ptr<StrictKeyDetector>> strictDetectors;
    for (int t = 0; t < pool.threads(); ++t) {
        analysers.push_back(std::make_unique<BlockAnalyser>(settings, reference));
        if (strict)
            strictDetectors.push_back(std::make_unique<StrictKeyDetector>());
    }
    std::vector<std::string> strictKeys;
    KeyTracker tracker;
    BlockCutter cutter(CaptureBlockSize, hop);
    PressGrouper grouper(minRun);
    std::vector<BlockPeaks> peaks;
    long long blocks = 0;

    // A batch of blocks is analysed by the pool while the next stretch of the file is read;
    // its keys then go through the tracker and the grouper in stream order.
    BlockBatch batch;
    bool inFlight = false;
    auto collect = [&] {
        if (!inFlight)
            return;
        pool.wait();
        inFlight = false;
        for (std::size_t i = 0; i < batch.count; ++i) {
            const std::string& key = strict ? strictKeys[i] : tracker.apply(peaks[i]);
            const long long start = batch.start(i);
            if (everyBlock && strict) {
                std::printf("%.3f %s\n", double(start) / CaptureStream::Rate,
                            key.empty() ? "-" : key.c_str());
            } else if (everyBlock) {
                std::printf("%.3f %s %.0f %.0f %.2f %.2f\n", double(start) / CaptureStream::Rate,
                            key.empty() ? "-" : key.c_str(), tracker.f1(), tracker.f2(), tracker.a1(),
                            tracker.a2());
            } else if (auto press = grouper.feed(key, start)) {
                std::printf("%.3f %s\n", double(press->startSample) / CaptureStream::Rate,
                            press->key.c_str());
            }
        }
        blocks += (long long)batch.count;
        std::fflush(stdout);
    };
    auto launch = [&] {
        collect();
        batch = cutter.take();
        peaks.resize(batch.count);
        strictKeys.resize(batch.count);
        inFlight = true;
        pool.start(batch.count, [&](int t, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                if (strict)
                    strictKeys[i] = strictDetectors[std::size_t(t)]->decide(batch.block(i));
                else
                    peaks[i] =
                        analysers[std::size_t(t)]->analyse(batch.block(i), CaptureBlockSize);
            }
        });
    };

    // Half a second of sound per read keeps a pipe responsive; a file fills it at once.
    std::vector<std::uint8_t> chunk(std::size_t(CaptureStream::Rate) / 2);
    long long samples = 0;
    std::size_t gathered = 0;
    while (std::size_t got = input.read(chunk.data(), chunk.size())) {
        samples += (long long)got;
        cutter.append(chunk.data(), got);
        gathered += got;
        if (got < chunk.size()) {
            // A stream that delivers less than asked: its keys are printed at once.
            launch();
            collect();
            gathered = 0;
        } else if (gathered >= std::size_t(CaptureStream::Rate) * 8) {
            launch();
            gathered = 0;
        }
    }
    cutter.finish();
    launch();
    collect();

    if (a.has("stats")) {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        double audio = double(samples) / CaptureStream::Rate;
        long long referenceBlocks = 0;
        for (const auto& an : analysers)
            referenceBlocks += an->referenceBlocks();
        std::fprintf(stderr,
                     "%s: %.3f s of sound (%d Hz, %d channel(s)), %lld blocks (%lld by the reference path), "
                     "%d thread(s), %.3f s, %.0fx real time\n",
                     input.path().c_str(), audio, input.sourceRate(), input.sourceChannels(), blocks,
                     referenceBlocks, pool.threads(), seconds, seconds > 0 ? audio / seconds : 0.0);
    }
    return 0;
}
