// ReadWav status codes and fields, the sample step to the live scale, and chunked loading.
#include "signal_files.h"
#include "minmax_envelope.h"
#include "wav_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>

using namespace files_test;

namespace {

// A file image and the status that both the file reader and the in-memory reader must return for
// it.
struct LayoutCase {
    const char* name;
    std::vector<std::uint8_t> file;
    std::uint16_t status;
};

std::vector<LayoutCase> Layouts()
{
    // Four 16-bit samples, 8 bytes, form the data of every valid layout, so success can be checked
    // against these bytes.
    const auto body = Pcm16Bytes({1, -2, 3, -4});
    return {
        {"plain 16-bit mono", WavBuilder().fmt(1, 1, 44100, 16).data(body).build(), WavOk},
        {"LIST chunk before fmt",
         WavBuilder().chunk("LIST", {'I', 'N', 'F', 'O'}).fmt(1, 1, 44100, 16).data(body).build(), WavOk},
        {"odd chunk followed by its pad byte",
         WavBuilder().chunk("junk", {1, 2, 3}).fmt(1, 1, 44100, 16).chunk("note", {'x'}).data(body).build(),
         WavOk},
        // Some writers leave the pad byte out; skipping it anyway would lose the next chunk.
        {"odd LIST chunk without a pad byte",
         WavBuilder().chunk("LIST", {'I', 'N', 'F', 'O', 'x'}, false).fmt(1, 1, 44100, 16).data(body).build(),
         WavOk},
        {"odd chunk before data without a pad byte",
         WavBuilder().fmt(1, 1, 44100, 16).chunk("note", {'a', 'b', 'c'}, false).data(body).build(), WavOk},
        {"pad byte that reads like a letter",
         WavBuilder()
             .chunk("junk", {1, 2, 3})
             .fmt(1, 1, 44100, 16)
             .chunk("note", {'x', 'd'})
             .data(body)
             .build(),
         WavOk},
        {"data before fmt", WavBuilder().data(body).fmt(1, 1, 44100, 16).build(), WavDataBeforeFmt},
        {"RIFF size one too large", WavBuilder().fmt(1, 1, 44100, 16).data(body).build(+1), WavSizeMismatch},
        {"RIFF size one too small", WavBuilder().fmt(1, 1, 44100, 16).data(body).build(-1), WavSizeMismatch},
        {"not RIFF", WavBuilder().fmt(1, 1, 44100, 16).data(body).build(0, "RIFX"), WavNotRiffWave},
        {"RIFF but not WAVE", WavBuilder().fmt(1, 1, 44100, 16).data(body).build(0, "RIFF", "AVI "),
         WavNotRiffWave},
        {"first-scan chunk above 2^31-1", WavBuilder().rawChunk("LIST", 0x80000000u, {}).build(),
         WavChunkTooLarge},
        {"no fmt chunk", WavBuilder().chunk("LIST", {0, 0}).build(), WavReadFailed},
        {"no data chunk", WavBuilder().fmt(1, 1, 44100, 16).build(), WavReadFailed},
        {"data chunk cut short", WavBuilder().fmt(1, 1, 44100, 16).rawChunk("data", 100, body).build(),
         WavReadFailed},
        {"fmt chunk cut short", WavBuilder().rawChunk("fmt ", 16, {1, 0, 1, 0}).build(), WavReadFailed},
        // The size is checked before the type is read: 8 bytes are not 4 + 8.
        {"header only", {'R', 'I', 'F', 'F', 4, 0, 0, 0}, WavSizeMismatch},
        {"header of an empty RIFF", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, WavReadFailed},
        {"eleven bytes", {'R', 'I', 'F', 'F', 3, 0, 0, 0, 'W', 'A', 'V'}, WavReadFailed},
        {"empty file", {}, WavReadFailed},
    };
}

// Every layout through the file reader and the in-memory reader, which must agree.
TEST(ReadWav, StatusCodesOfLayouts)
{
    TempDir dir;
    for (const LayoutCase& c : Layouts()) {
        SCOPED_TRACE(c.name);
        // The same bytes go through the path-based reader and the in-memory reader, and their
        // statuses are compared with each other as well as with the expected one.
        TWavInfo fromFile = ReadWav(dir.write("case.wav", c.file));
        TWavInfo fromMemory = ReadWavFromMemory(c.file.data(), c.file.size());
        EXPECT_EQ(fromFile.Status, c.status) << fromFile.Error;
        EXPECT_EQ(fromMemory.Status, c.status) << fromMemory.Error;
        if (c.status == WavOk) {
            EXPECT_EQ(fromFile.Data, Pcm16Bytes({1, -2, 3, -4}));
            EXPECT_EQ(fromMemory.Data, fromFile.Data);
        } else {
            // Every failing layout carries a reason and no data.
            EXPECT_FALSE(fromFile.Error.empty());
            EXPECT_TRUE(fromFile.Data.empty());
        }
    }
}

TEST(ReadWav, MissingFileOrFolderIsStatus1WithReason)
{
    TempDir dir;
    TWavInfo missing = ReadWav(dir.file("nothing.wav"));
    EXPECT_EQ(missing.Status, WavReadFailed);
    EXPECT_NE(missing.Error.find("No such file"), std::string::npos) << missing.Error;
    // An empty name is the folder itself, which fails with the same status.
    EXPECT_EQ(ReadWav(dir.file("")).Status, WavReadFailed);
}

TEST(ReadWav, FieldsOfTheFormatChunk)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::uint16_t tag, channels, bits;
        std::uint32_t rate, avg;
    };
    const std::vector<std::uint8_t> body(12, 0);
    // AvgBytesPerSec is rate × channels × bits/8; for example 22050·2·1 = 44100 and 44100·2·3 =
    // 264600. The fmt sizes 18 and 40 must be read just like 16.
    const Case cases[] = {
        {"96000 Hz keeps its whole rate", WavBuilder().fmt(1, 1, 96000, 16).data(body).build(), 1, 1, 16,
         96000, 192000},
        {"stereo 8-bit", WavBuilder().fmt(1, 2, 22050, 8).data(body).build(), 1, 2, 8, 22050, 44100},
        {"fmt of 18 bytes", WavBuilder().fmt(3, 1, 48000, 32, 18).data(body).build(), 3, 1, 32, 48000,
         192000},
        {"extensible 24-bit PCM", WavBuilder().fmt(1, 2, 44100, 24, 40).data(body).build(), 1, 2, 24, 44100,
         264600},
        {"extensible float", WavBuilder().fmt(3, 1, 8000, 32, 40).data(body).build(), 3, 1, 32, 8000, 32000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWavInfo info = ReadWavFromMemory(c.file.data(), c.file.size());
        ASSERT_EQ(info.Status, WavOk) << info.Error;
        EXPECT_EQ(info.FormatTag, c.tag);
        EXPECT_EQ(info.Channels, c.channels);
        EXPECT_EQ(info.BitsPerSample, c.bits);
        EXPECT_EQ(info.SampleRate, c.rate);
        EXPECT_EQ(info.AvgBytesPerSec, c.avg);
        EXPECT_EQ(info.DataSize, body.size());
        EXPECT_EQ(info.Data.size(), body.size());
    }
}

TEST(ReadWav, ShortFmtChunkReadsMissingFieldsAsZero)
{
    // Only tag, channels and rate present: the rest counts as 0, which the sample step refuses.
    std::vector<std::uint8_t> fmt8 = {1, 0, 1, 0, 0x44, 0xAC, 0, 0};
    // The header reads as WavOk even with this short fmt chunk; only WavSampleFormatOf then
    // refuses the zero bit depth.
    auto file = WavBuilder().chunk("fmt ", fmt8).data({1, 2}).build();
    TWavInfo info = ReadWavFromMemory(file.data(), file.size());
    ASSERT_EQ(info.Status, WavOk);
    EXPECT_EQ(info.SampleRate, 44100u);
    EXPECT_EQ(info.BitsPerSample, 0);
    WavSampleFormat format;
    std::string error;
    EXPECT_FALSE(WavSampleFormatOf(info, format, error));
}

TEST(ReadWav, HeaderOnlyReadLeavesDataOutButLocatesIt)
{
    auto file = WavBuilder().chunk("LIST", {1, 2, 3}).fmt(1, 1, 44100, 16).data({9, 8, 7, 6}).build();
    // With false as the third argument only the header is read: Data stays empty, while DataSize
    // and DataOffset still locate the first data byte, 9, in the image.
    TWavInfo info = ReadWavFromMemory(file.data(), file.size(), false);
    ASSERT_EQ(info.Status, WavOk);
    EXPECT_TRUE(info.Data.empty());
    ASSERT_EQ(info.DataSize, 4u);
    EXPECT_EQ(file[info.DataOffset], 9);
}

// --- the sample step ----------------------------------------------------------------------

std::vector<double> Step(const std::vector<std::uint8_t>& bytes, bool isFloat, int width)
{
    std::vector<double> out;
    // Samples are appended, so `out` starts empty to hold only this step's output.
    AppendLiveScaleSamples(bytes.data(), bytes.size(), WavSampleFormat{isFloat, width}, out);
    return out;
}

std::vector<std::uint8_t> LittleEndian(const std::vector<std::int64_t>& values, int width)
{
    std::vector<std::uint8_t> b;
    for (std::int64_t v : values)
        for (int i = 0; i < width; ++i)
            b.push_back(std::uint8_t(std::uint64_t(v) >> (8 * i)));
    return b;
}

std::vector<std::uint8_t> Floats(const std::vector<float>& values)
{
    std::vector<std::uint8_t> b(values.size() * 4);
    // The floats' bytes are copied as the host stores them.
    std::memcpy(b.data(), values.data(), b.size());
    return b;
}

TEST(SampleStep, EachFormatToTheLiveScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool isFloat;
        int width;
        std::vector<double> expected;
    };
    // The live scale is signed 8-bit: 16-bit is floor(s/256), 24-bit floor(s/65536) and 32-bit
    // floor(s/2^24). Floats give floor(x·128) clamped to −128..127, so 1/256 gives floor(0.5) = 0
    // and −1/256 gives −1, while NaN gives 0. In the partial case 00 80 gives −128, 00 01 gives 1,
    // and the trailing 7F is dropped.
    const Case cases[] = {
        {"8-bit unsigned", {0, 1, 127, 128, 255}, false, 1, {-128, -127, -1, 0, 127}},
        {"16-bit: high byte, floor(s/256)",
         LittleEndian({-32768, -257, -256, -1, 0, 255, 256, 32767}, 2),
         false,
         2,
         {-128, -2, -1, -1, 0, 0, 1, 127}},
        {"24-bit",
         LittleEndian({-8388608, -65537, -1, 65535, 65536, 8388607}, 3),
         false,
         3,
         {-128, -2, -1, 0, 1, 127}},
        {"32-bit",
         LittleEndian({INT_MIN, -1, 16777215, 16777216, INT_MAX}, 4),
         false,
         4,
         {-128, -1, 0, 1, 127}},
        {"32-bit float, clamped, NaN as 0",
         Floats({-1.0f, -0.5f, -1.0f / 256, 0.0f, 1.0f / 256, 0.999f, 1.0f, 2.0f, -3.0f, nan, inf, -inf}),
         true,
         4,
         {-128, -64, -1, 0, 0, 127, 127, 127, -128, 0, 127, -128}},
        {"partial sample at the end left out", {0x00, 0x80, 0x00, 0x01, 0x7F}, false, 2, {-128, 1}},
        {"nothing", {}, false, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Step(c.bytes, c.isFloat, c.width), c.expected);
    }
    std::vector<std::uint8_t> doubles(16);
    const double d[2] = {0.5, -0.25};
    std::memcpy(doubles.data(), d, 16);
    // Eight-byte floats follow the same rule: 0.5·128 = 64 and −0.25·128 = −32.
    EXPECT_EQ(Step(doubles, true, 8), (std::vector<double>{64, -32}));
}

// The same signal stored as 16-bit, 24-bit, 32-bit and float lands on the same live values.
TEST(SampleStep, AllFormatsAgreeWithTheSixteenBitRule)
{
    std::vector<std::int64_t> s16, s24, s32;
    std::vector<float> f;
    for (int s = -32768; s <= 32767; ++s) {
        s16.push_back(s);
        // The added low bits (255 for 24-bit, 1 for 32-bit) never change the floor, and s/32768
        // scales the float back to the same step, so every format must agree on every 16-bit
        // value.
        s24.push_back(std::int64_t(s) * 256 + 255);
        s32.push_back(std::int64_t(s) * 65536 + 1);
        f.push_back(float(s) / 32768.0f);
    }
    const auto expected = Step(LittleEndian(s16, 2), false, 2);
    EXPECT_EQ(Step(LittleEndian(s24, 3), false, 3), expected);
    EXPECT_EQ(Step(LittleEndian(s32, 4), false, 4), expected);
    EXPECT_EQ(Step(Floats(f), true, 4), expected);
}

// The 16-bit step keeps each sample's top 16 bits, and its high byte is the live-scale step's value,
// for every format and the edge values of each.
TEST(SampleStep, SixteenBitsWhoseHighByteIsTheLiveScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::uint8_t> doubles(24);
    const double d[3] = {0.5, -0.25, -2.0};
    std::memcpy(doubles.data(), d, 24);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool isFloat;
        int width;
        std::vector<std::int16_t> expected;
    };
    // 8-bit is (u − 128)·256, so 1 gives −32512. Floats give floor(x·32768), so 1/256 gives 128
    // and −1/65536 gives floor(−0.5) = −1. The double −2.0 clamps to −32768.
    const Case cases[] = {
        {"8-bit unsigned", {0, 1, 127, 128, 255}, false, 1, {-32768, -32512, -256, 0, 32512}},
        {"16-bit as stored", LittleEndian({-32768, -257, -1, 0, 255, 32767}, 2), false, 2,
         {-32768, -257, -1, 0, 255, 32767}},
        {"24-bit: top two bytes", LittleEndian({-8388608, -65537, -1, 65535, 65536, 8388607}, 3), false, 3,
         {-32768, -257, -1, 255, 256, 32767}},
        {"32-bit: top two bytes", LittleEndian({INT_MIN, -1, 16777215, 16777216, INT_MAX}, 4), false, 4,
         {-32768, -1, 255, 256, 32767}},
        {"32-bit float: floor(x * 32768), clamped, NaN as 0",
         Floats({-1.0f, -0.5f, -1.0f / 65536, 0.0f, 1.0f / 256, 1.0f, -3.0f, nan, inf, -inf}), true, 4,
         {-32768, -16384, -1, 0, 128, 32767, -32768, 0, 32767, -32768}},
        {"64-bit float", doubles, true, 8, {16384, -8192, -32768}},
        {"partial sample at the end left out", {0x00, 0x80, 0x00, 0x01, 0x7F}, false, 2, {-32768, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int16_t> out;
        AppendPcm16Samples(c.bytes.data(), c.bytes.size(), WavSampleFormat{c.isFloat, c.width}, out);
        EXPECT_EQ(out, c.expected);
        std::vector<double> highBytes;
        for (std::int16_t v : out)
            highBytes.push_back(HighByteOf(v));
        // The high byte of each 16-bit sample must equal the live-scale step's value for the same
        // bytes.
        EXPECT_EQ(highBytes, Step(c.bytes, c.isFloat, c.width));
    }
}

TEST(SampleStep, FormatsThatCannotBeDecoded)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* reason;
    };
    const std::vector<std::uint8_t> body(8, 0);
    // Each header is valid, but its tag, bit depth, channel count or rate is refused, and the
    // reason names it.
    const Case cases[] = {
        {"ADPCM", WavBuilder().fmt(2, 1, 44100, 4).data(body).build(), "0x0002"},
        {"mu-law", WavBuilder().fmt(7, 1, 8000, 8).data(body).build(), "0x0007"},
        {"extensible MP3", WavBuilder().fmt(0x55, 1, 8000, 16, 40).data(body).build(), "0x0055"},
        {"PCM of 40 bits", WavBuilder().fmt(1, 1, 44100, 40).data(body).build(), "40 bits"},
        {"float of 16 bits", WavBuilder().fmt(3, 1, 44100, 16).data(body).build(), "16 bits"},
        {"no channels", WavBuilder().fmt(1, 0, 44100, 16).data(body).build(), "no channels"},
        {"rate 0", WavBuilder().fmt(1, 1, 0, 16).data(body).build(), "0 Hz"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWavInfo info;
        // `out` starts filled so that the check shows a refused format clears it.
        std::vector<double> out{1, 2, 3};
        EXPECT_FALSE(LoadWavSamples(dir.write("f.wav", c.file), info, out));
        EXPECT_EQ(info.Status, WavOk); // the header was fine
        EXPECT_NE(info.Error.find(c.reason), std::string::npos) << info.Error;
        EXPECT_TRUE(out.empty());
    }
}

// --- chunked loading ---------------------------------------------------------------------------

// A data chunk of several read pieces, 24-bit stereo so that pieces and frames do not line up.
TEST(LoadWavSamples, ManyPiecesGiveTheSameSamplesAsOneStep)
{
    std::vector<std::uint8_t> body;
    std::uint32_t x = 12345;
    // Frames are 6 bytes and the body has 2 400 002 bytes: 800 000 three-byte samples plus 2
    // leftover bytes, which are dropped.
    for (int i = 0; i < 3 * 2 * 400000 + 2; ++i) { // ends with a partial sample
        x = x * 1103515245u + 12345u;
        body.push_back(std::uint8_t(x >> 16));
    }
    TempDir dir;
    auto path = dir.write("big.wav", WavBuilder().fmt(1, 2, 44100, 24).data(body).build());
    TWavInfo info;
    std::vector<double> out;
    ASSERT_TRUE(LoadWavSamples(path, info, out)) << info.Error;
    EXPECT_EQ(info.Channels, 2);
    EXPECT_EQ(out.size(), 800000u);
    // The pieced load must match one step over the whole body, so no sample may be split or lost
    // where pieces meet.
    EXPECT_EQ(out, Step(body, false, 3));
}

TEST(LoadWavSamples, HeaderFailureKeepsItsStatus)
{
    TempDir dir;
    auto path = dir.write("bad.wav", WavBuilder().data({1, 2}).fmt(1, 1, 44100, 16).build());
    TWavInfo info;
    std::vector<double> out{5};
    EXPECT_FALSE(LoadWavSamples(path, info, out));
    // A header failure keeps the reader's own status rather than a general one, and `out` is still
    // cleared.
    EXPECT_EQ(info.Status, WavDataBeforeFmt);
    EXPECT_TRUE(out.empty());
}

} // namespace
