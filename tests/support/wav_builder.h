#pragma once
// WAV files for tests: RIFF/WAVE images built chunk by chunk (so that broken layouts are easy to
// make), and long files written piece by piece (so that no test holds an hour of sound).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_wav {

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

// A long mono 16-bit 44.1 kHz WAV file written second by second: `sample(i)` gives sample i
// (clamped to 16 bits).
template <class Sample> void WriteLongWav(const std::string& path, int seconds, Sample sample)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    const std::uint32_t samples = std::uint32_t(seconds) * 44100u;
    std::vector<std::uint8_t> header = WavBuilder().fmt(1, 1, 44100, 16).build();
    // The data chunk's header alone: its samples follow as they are made.
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    PutU32(header, 2 * samples);
    const std::uint32_t riffSize = std::uint32_t(header.size() - 8 + 2 * samples);
    for (int i = 0; i < 4; ++i)
        header[std::size_t(4 + i)] = std::uint8_t(riffSize >> (8 * i));
    std::fwrite(header.data(), 1, header.size(), f);
    std::vector<std::int16_t> piece(44100);
    for (std::uint32_t done = 0; done < samples; done += 44100) {
        for (std::size_t i = 0; i < piece.size(); ++i)
            piece[i] = std::int16_t(std::clamp(sample(done + i), -32768.0, 32767.0));
        std::fwrite(piece.data(), 2, piece.size(), f);
    }
    std::fclose(f);
}

} // namespace test_wav
