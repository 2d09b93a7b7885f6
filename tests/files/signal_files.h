#pragma once
// Builders for the signal-file tests: RIFF/WAVE images chunk by chunk (so that broken layouts are
// easy to make), 16-bit tone samples, and files in a private temporary folder.
#include "test_signals.h"
#include "wav_builder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace files_test {

using test_wav::PutU16;
using test_wav::PutU32;
using test_wav::Pcm16Bytes;
using test_wav::WavBuilder;
using test_wav::Wav16;

// Sum of sines of the given frequencies, each of `amplitude`, `count` samples at `rate`.
inline std::vector<std::int16_t> Tones(std::initializer_list<double> freqsHz, int count, double rate = 44100,
                                       double amplitude = 12000)
{
    std::vector<double> sum(std::size_t(count), 0.0);
    for (double f : freqsHz) {
        const std::vector<double> one = test_signals::SumOfSines({{f, amplitude}}, sum.size(), rate);
        for (std::size_t j = 0; j < sum.size(); ++j)
            sum[j] += one[j];
    }
    return test_signals::ToPcm16(sum);
}

// Frames of several channels, each channel the same samples.
inline std::vector<std::int16_t> Interleave(const std::vector<std::int16_t>& mono, int channels)
{
    std::vector<std::int16_t> s;
    for (std::int16_t v : mono)
        for (int c = 0; c < channels; ++c)
            s.push_back(v);
    return s;
}

// A private folder removed at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dtmf-files-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        std::ofstream(file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file(name);
    }
    std::string write(const std::string& name, const std::string& text) const
    {
        return write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }

private:
    std::filesystem::path path_;
};

} // namespace files_test
