#pragma once
// RIFF/WAVE reading for the offline analysis, and the sample step that brings decoded samples to
// the scale of live capture (-128..127, the unsigned capture byte minus 128).
//
// Layout read (little-endian): "RIFF", size R (the file is exactly R + 8 bytes), "WAVE", then
// chunks of id(4) size(4) body(size) + one pad byte after an odd size (or none, where a writer left
// it out and the next chunk's identifier follows at once). The first scan runs from
// the start to "fmt " (a "data" chunk before it is an error), the second from there to "data".
// Pure C++, no Qt; may be called from any thread.
#include "read_progress.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ReadWav result codes.
enum WavStatus : std::uint16_t {
    WavOk = 0,            // read; all fields set
    WavReadFailed = 1,    // cannot open, or reading failed (e.g. end of file before "data")
    WavDataBeforeFmt = 2, // a "data" chunk comes before any "fmt " chunk
    WavChunkTooLarge = 3, // a chunk of the first scan declares a size above 2147483647
    WavSizeMismatch = 4,  // the file size is not the RIFF size field plus 8
    WavNotRiffWave = 5,   // no "RIFF" at the start, or the RIFF type is not "WAVE"
};

// Format tags of the "fmt " chunk that the sample step decodes.
enum : std::uint16_t {
    WavFormatPcm = 1,
    WavFormatFloat = 3,
    WavFormatExtensible = 0xFFFE, // the real tag is the first two bytes of the sub-format GUID
};

struct TWavInfo {
    std::uint16_t Status = WavOk;
    std::uint32_t AvgBytesPerSec = 0;
    std::uint16_t BitsPerSample = 0;
    std::uint16_t Channels = 0;
    std::vector<std::uint8_t> Data; // body of the data chunk (only when asked for)
    std::uint32_t SampleRate = 0;   // whole rate in Hz (96000 stays 96000)

    std::uint16_t FormatTag = 0; // PCM or float; an extensible header's sub-format tag
    std::uint16_t BlockAlign = 0;
    std::uint64_t DataOffset = 0; // file offset of the data chunk body
    std::uint32_t DataSize = 0;   // its size field
    std::string Error;            // why Status is not WavOk, for the user
};

// Reads the header of `fileName` and, with `withData`, the data chunk body into Data. Unless
// Status is WavOk the other fields carry nothing usable and Data is empty.
TWavInfo ReadWav(const std::string& fileName, bool withData = true);

// The same on a file image in memory.
TWavInfo ReadWavFromMemory(const std::uint8_t* bytes, std::size_t size, bool withData = true);

// How the samples of a data chunk are stored.
struct WavSampleFormat {
    bool isFloat = false;
    int bytesPerSample = 0; // 1..4 for PCM (1 = unsigned), 4 or 8 for float
};

// The sample format of a header, or false with the reason in `error` (compressed formats,
// sizes not decodable, no channels, sample rate 0).
bool WavSampleFormatOf(const TWavInfo& info, WavSampleFormat& format, std::string& error);

// The sample step: every whole sample of `bytes` (all channels, interleaved as stored) is appended
// to `out` on the live scale, floor(x * 128) clamped to -128..127 for x in [-1, 1) the sample's
// value. For 16-bit PCM that is exactly the high byte read as signed; for 8-bit it is the byte
// minus 128. A partial sample at the end is left out. NaN reads as 0.
void AppendLiveScaleSamples(const std::uint8_t* bytes, std::size_t size, const WavSampleFormat& format,
                            std::vector<double>& out);

// The same samples at 16 bits, each the top 16 bits of its value (8-bit: (byte - 128) * 256;
// floating point: floor(x * 32768) clamped), so that its high byte (s >> 8) is exactly what
// AppendLiveScaleSamples gives.
void AppendPcm16Samples(const std::uint8_t* bytes, std::size_t size, const WavSampleFormat& format,
                        std::vector<std::int16_t>& out);

// The live-scale value of one 16-bit sample: its high byte, i.e. floor(s / 256).
inline double LiveScaleOf16(std::int16_t s)
{
    return double(s >> 8);
}

// Loads the samples of the WAV file `fileName` into `out` (emptied first): the data chunk is read
// in pieces of about 1 MiB straight into `out`, reserved once, so memory stays one Double per
// sample. On failure returns false with the reason in info.Error and `out` empty; info.Status
// tells whether the header (not WavOk) or the samples (WavOk) failed. `progress` hears of every
// piece read and may stop the load. With `maxSamples`, only the first that many samples (all
// channels counted) are read; the header is checked as for a whole read.
bool LoadWavSamples(const std::string& fileName, TWavInfo& info, std::vector<double>& out,
                    const ReadProgress& progress = {}, std::size_t maxSamples = SIZE_MAX);
// The same at 16 bits a sample (AppendPcm16Samples): an hour of 16-bit sound in a quarter of the
// memory, read at the speed of a copy.
bool LoadWavSamples16(const std::string& fileName, TWavInfo& info, std::vector<std::int16_t>& out,
                      const ReadProgress& progress = {}, std::size_t maxSamples = SIZE_MAX);
