/*
 * Drives a SpectrogramBuilder from a SampleSource. It reads blocks of interleaved frames and
 * reduces them to the chosen channel or mixdown with ToMono. Each block goes to the optional
 * alsoFeed callback, and only the part inside the builder's needed range goes to the builder. The
 * first builder feed carries its starting sample index, and later feeds continue from there.
 */
#include "compute_spectrogram.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

bool ComputeSpectrogram(SampleSource& source, SpectrogramBuilder& builder, const SpectrogramRun& run)
{
    const int channels = source.channels();
    if (channels < 1)
        throw std::invalid_argument("a source without channels");
    if (run.channel >= channels)
        throw std::invalid_argument("no channel " + std::to_string(run.channel + 1) + " in a source of " +
                                    std::to_string(channels));
    // Requested blocks smaller than 1024 frames are raised to 1024.
    const std::size_t block = std::max<std::size_t>(run.blockFrames, 1024);
    std::vector<float> interleaved(block * std::size_t(channels)), mono(channels > 1 ? block : 0);

    const long long from = std::max(0LL, builder.firstNeededSample());
    long long position = 0;
    // Seeking is skipped when alsoFeed is set, since that callback takes the source from sample 0.
    // When seek fails, the loop reads and discards blocks up to from.
    if (!run.alsoFeed && from > 0 && source.seek(from))
        position = from;
    const long long end = builder.endNeededSample();
    bool started = false;
    // With alsoFeed set, the loop runs until the source is exhausted, not just until the range
    // ends.
    while (position < end || run.alsoFeed) {
        const std::size_t got = source.read(interleaved.data(), block);
        if (got == 0)
            break;
        // One channel is its own mixdown: no copy.
        const float* samples = interleaved.data();
        if (channels > 1) {
            ToMono(interleaved.data(), got, channels, run.channel, mono.data());
            samples = mono.data();
        }
        if (run.alsoFeed)
            run.alsoFeed(position, samples, got);
        // The part of the block the range needs.
        const long long blockEnd = position + (long long)got;
        const long long useFrom = std::max(position, from);
        // Blocks that lie wholly before from, or that start at or after end, are not given to the
        // builder.
        if (useFrom < blockEnd && useFrom < end) {
            const std::size_t offset = std::size_t(useFrom - position);
            if (!started) {
                builder.feed(useFrom, samples + offset, got - offset);
                started = true;
            } else {
                builder.feed(samples + offset, got - offset);
            }
        }
        position = blockEnd;
        // A cancel returns at once, without finish(), leaving the builder with the columns done so
        // far.
        if (run.progress && !run.progress(builder.columnsDone()))
            return false;
    }
    builder.finish();
    if (run.progress)
        run.progress(builder.columnsDone());
    return true;
}
