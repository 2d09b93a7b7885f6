// The compressed-audio load on arbitrary bytes: DecodeAudioFile (libsndfile: MP3, FLAC, Ogg and
// whatever else it recognises), then the spectrum and its evaluation as a load runs them.
// A failure leaves no samples and says why; a success gives whole samples on the live scale,
// one per frame and channel, the same again on a second decode, and a finite evaluation.
// Sizes promised by a header must not drive allocations: libFuzzer's malloc limit reports them.
#include "audio_decode.h"
#include "spectrum.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// One in-memory file, rewritten for every input; the decoder opens it by name as a load does.
const std::string& ScratchPath(int& fd)
{
    static int scratch = memfd_create("fuzz_compressed_audio", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(scratch);
    fd = scratch;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int fd = -1;
    const std::string& path = ScratchPath(fd);
    Check(fd >= 0 && ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == ssize_t(size));

    DecodedAudioInfo info;
    std::vector<double> samples;
    std::string error;
    const bool ok = DecodeAudioFile(path, info, samples, error);
    if (!ok) {
        Check(samples.empty() && !error.empty());
        return 0;
    }
    Check(info.SampleRate > 0 && info.Channels > 0);
    Check(samples.size() == info.Frames * info.Channels);
    for (double s : samples)
        Check(s >= -128 && s <= 127 && s == std::floor(s));

    // Whatever the decoder reads from these bytes, it reads the same again.
    DecodedAudioInfo again;
    std::vector<double> second;
    Check(DecodeAudioFile(path, again, second, error) && again.Frames == info.Frames && second == samples);

    if (samples.empty())
        return 0;
    std::vector<double> levels;
    ComputeSpectrum(samples, 2048, 5, 0, levels);
    Check(!levels.empty());
    const double binWidth = double(info.SampleRate) * info.Channels / (2.0 * double(levels.size()));
    TXYSeries series;
    SpectrumPeaks peaks;
    EvaluateSpectrum(levels, binWidth, false, series, peaks);
    Check(series.X.size() == levels.size() && std::isfinite(peaks.noiseLevel) && std::isfinite(peaks.a0));
    return 0;
}
