// ReadWav and the sample step on arbitrary bytes. The file reader and the in-memory reader must
// agree, the chunked load must match the one-step sample step, and every sample must land on
// the live scale; then the spectrum runs as a load runs it.
#include "spectrum.h"
#include "wav_reader.h"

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

// One in-memory file, rewritten for every input, so that the file reader sees the same bytes.
const std::string& ScratchPath(int& fd)
{
    static int scratch = memfd_create("fuzz_wav", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(scratch);
    fd = scratch;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TWavInfo info = ReadWavFromMemory(data, size, true);

    int fd = -1;
    const std::string& path = ScratchPath(fd);
    Check(fd >= 0 && ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == ssize_t(size));
    const TWavInfo fromFile = ReadWav(path, true);
    Check(fromFile.Status == info.Status && fromFile.Data == info.Data &&
          fromFile.SampleRate == info.SampleRate && fromFile.Channels == info.Channels &&
          fromFile.BitsPerSample == info.BitsPerSample && fromFile.FormatTag == info.FormatTag &&
          fromFile.DataOffset == info.DataOffset && fromFile.DataSize == info.DataSize);

    if (info.Status != WavOk) {
        Check(info.Data.empty() && !info.Error.empty() && info.Status <= WavNotRiffWave);
        return 0;
    }
    Check(info.Data.size() == info.DataSize && info.DataOffset + info.DataSize <= size);

    WavSampleFormat format;
    std::string error;
    if (!WavSampleFormatOf(info, format, error)) {
        Check(!error.empty());
        return 0;
    }
    std::vector<double> samples;
    AppendLiveScaleSamples(info.Data.data(), info.Data.size(), format, samples);
    Check(samples.size() == info.Data.size() / std::size_t(format.bytesPerSample));
    for (double s : samples)
        Check(s >= -128 && s <= 127 && s == std::floor(s));

    TWavInfo loaded;
    std::vector<double> chunked;
    Check(LoadWavSamples(path, loaded, chunked) && chunked == samples);

    std::vector<double> levels;
    ComputeSpectrum(samples, 2048, 5, 0, levels);
    if (!levels.empty()) {
        const double binWidth = double(info.SampleRate) * info.Channels / (2.0 * double(levels.size()));
        TXYSeries series;
        SpectrumPeaks peaks;
        EvaluateSpectrum(levels, binWidth, false, series, peaks);
        Check(series.X.size() == levels.size() && std::isfinite(peaks.noiseLevel));
    }
    return 0;
}
