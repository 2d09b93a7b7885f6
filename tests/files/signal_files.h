#pragma once
// Builders for the signal-file tests: RIFF/WAVE images chunk by chunk (so that broken layouts are
// easy to make), 16-bit tone samples, and files in a private temporary folder.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace files_test {

inline void PutU16(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}

inline void PutU32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}

inline std::vector<std::uint8_t> Pcm16Bytes(const std::vector<std::int16_t>& samples)
{
    std::vector<std::uint8_t> b;
    for (std::int16_t s : samples)
        PutU16(b, std::uint16_t(s));
    return b;
}

// The chunks after "RIFF" size "WAVE", in the order added.
class WavBuilder {
public:
    // Any chunk; a pad byte follows an odd body unless `pad` is false.
    WavBuilder& chunk(const std::string& id, const std::vector<std::uint8_t>& body, bool pad = true)
    {
        body_.insert(body_.end(), id.begin(), id.begin() + 4);
        PutU32(body_, std::uint32_t(body.size()));
        body_.insert(body_.end(), body.begin(), body.end());
        if (pad && body.size() % 2)
            body_.push_back(0);
        return *this;
    }
    // A chunk header whose size field is `declared`, followed by `body`.
    WavBuilder& rawChunk(const std::string& id, std::uint32_t declared, const std::vector<std::uint8_t>& body)
    {
        body_.insert(body_.end(), id.begin(), id.begin() + 4);
        PutU32(body_, declared);
        body_.insert(body_.end(), body.begin(), body.end());
        return *this;
    }
    // "fmt " of 16 bytes, or 18 (extra size 0), or 40 (extensible, sub-format `tag`).
    WavBuilder& fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                    int size = 16)
    {
        std::uint16_t align = std::uint16_t(channels * ((bits + 7) / 8));
        std::vector<std::uint8_t> b;
        PutU16(b, size == 40 ? 0xFFFE : tag);
        PutU16(b, channels);
        PutU32(b, rate);
        PutU32(b, rate * align);
        PutU16(b, align);
        PutU16(b, bits);
        if (size >= 18)
            PutU16(b, size == 40 ? 22 : 0);
        if (size == 40) {
            PutU16(b, bits); // valid bits
            PutU32(b, 0);    // channel mask
            PutU16(b, tag);
            const std::uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
            b.insert(b.end(), tail, tail + 14);
        }
        return chunk("fmt ", b);
    }
    WavBuilder& data(const std::vector<std::uint8_t>& bytes) { return chunk("data", bytes); }

    // The whole file; `riffSizeDelta` falsifies the RIFF size field.
    std::vector<std::uint8_t> build(int riffSizeDelta = 0, const std::string& riff = "RIFF",
                                    const std::string& wave = "WAVE") const
    {
        std::vector<std::uint8_t> b(riff.begin(), riff.begin() + 4);
        PutU32(b, std::uint32_t(int64_t(body_.size()) + 4 + riffSizeDelta));
        b.insert(b.end(), wave.begin(), wave.begin() + 4);
        b.insert(b.end(), body_.begin(), body_.end());
        return b;
    }

private:
    std::vector<std::uint8_t> body_;
};

// A plain 16-bit PCM file of the given samples (interleaved for stereo).
inline std::vector<std::uint8_t> Wav16(const std::vector<std::int16_t>& samples, std::uint16_t channels = 1,
                                       std::uint32_t rate = 44100)
{
    return WavBuilder().fmt(1, channels, rate, 16).data(Pcm16Bytes(samples)).build();
}

// Sum of sines of the given frequencies, each of `amplitude`, `count` samples at `rate`.
inline std::vector<std::int16_t> Tones(std::initializer_list<double> freqsHz, int count, double rate = 44100,
                                       double amplitude = 12000)
{
    std::vector<std::int16_t> s(std::size_t(count), 0);
    for (int j = 0; j < count; ++j) {
        double v = 0;
        for (double f : freqsHz)
            v += amplitude * std::sin(2 * M_PI * f * j / rate);
        s[std::size_t(j)] = std::int16_t(std::lround(v));
    }
    return s;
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
