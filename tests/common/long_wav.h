#pragma once
// A long mono 16-bit 44.1 kHz WAV file written second by second, so that neither a test nor a
// benchmark holds the whole sound in memory: `sample(i)` gives sample i (clamped to 16 bits).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

template <class Sample> void WriteLongWav(const std::string& path, int seconds, Sample sample)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    const std::uint32_t samples = std::uint32_t(seconds) * 44100u;
    auto u32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + 2 * samples);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);     // PCM
    u16(1);     // mono
    u32(44100); // samples per second
    u32(88200); // bytes per second
    u16(2);     // block align
    u16(16);    // bits
    std::fwrite("data", 1, 4, f);
    u32(2 * samples);
    std::vector<std::int16_t> piece(44100);
    for (std::uint32_t done = 0; done < samples; done += 44100) {
        for (std::size_t i = 0; i < piece.size(); ++i)
            piece[i] = std::int16_t(std::clamp(sample(done + i), -32768.0, 32767.0));
        std::fwrite(piece.data(), 2, piece.size(), f);
    }
    std::fclose(f);
}
