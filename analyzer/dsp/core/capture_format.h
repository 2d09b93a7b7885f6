#pragma once
// The live capture format, in one place: unsigned 8-bit mono samples (128 is silence) at
// CaptureSampleRate, analysed in blocks of CaptureBlockSize samples (about 46.4 ms). Recordings
// are written in this format, and the command line brings its input files to it.
inline constexpr int CaptureSampleRate = 44100;
inline constexpr int CaptureBlockSize = 2048;

#include <cstdint>

// The 8-bit sample of a signed 16-bit capture: its high byte plus 128, what the sound server's
// own conversion to unsigned 8 bits gives.
inline constexpr std::uint8_t CaptureByteOf(std::int16_t s)
{
    return std::uint8_t((s >> 8) + 128);
}
