// Hex-dump files: line splitting, value digits, HexToValue, and the dump analysis.
#include "hex_dump.h"
#include "signal_files.h"
#include "spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace files_test;

namespace {

// Feeds `text` to a SignalLineSplitter in one piece when `cut` lies past the end, otherwise in two
// pieces split at `cut`, then calls finish; every call must succeed, and the collected lines are
// returned. The default npos always takes the one-piece path.
std::vector<std::string> Split(std::string_view text, std::size_t cut = std::string_view::npos)
{
    SignalLineSplitter splitter;
    std::vector<std::string> lines;
    std::string error;
    // A cut equal to the size still takes the two-piece path, so a whole text followed by an empty
    // piece is tried as well.
    if (cut > text.size()) {
        EXPECT_TRUE(splitter.feed(text, lines, error)) << error;
    } else {
        EXPECT_TRUE(splitter.feed(text.substr(0, cut), lines, error)) << error;
        EXPECT_TRUE(splitter.feed(text.substr(cut), lines, error)) << error;
    }
    // finish is what releases a last line that has no line end, such as the only line of "a", so
    // it must come after the final feed.
    EXPECT_TRUE(splitter.finish(lines, error)) << error;
    return lines;
}

TEST(SignalFileLines, LineEndsAndByteOrderMark)
{
    using L = std::vector<std::string>;
    struct Case {
        std::string text;
        L lines;
    };
    // A "\r\n" pair ends one line, while a lone "\r" or "\n" each end a line, so "a\n\rb" has an
    // empty line between. A final line end adds no empty line after it. The mark that heads a file
    // is dropped only when it is whole and at the very start; partial or later copies stay as
    // text.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"\r\n", {""}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"\xEF\xBB\xBF@@Hexadecimal\r\n0x1", {"@@Hexadecimal", "0x1"}},
        {"\xEF\xBB\x61", {"\xEF\xBB\x61"}},
        {"\xEF", {"\xEF"}},
        {"x\xEF\xBB\xBF", {"x\xEF\xBB\xBF"}},
    };
    for (const Case& c : cases) {
        // Cut anywhere, fed in two pieces, the text gives the same lines as in one.
        for (std::size_t cut = 0; cut <= c.text.size() + 1; ++cut) {
            // The cut runs to size + 1 so that the one-piece split is checked too. Cuts that fall
            // between "\r" and "\n", or inside the leading mark, show that the splitter carries
            // state from one feed to the next.
            SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" cut at " << cut);
            EXPECT_EQ(Split(c.text, cut), c.lines);
        }
    }
}

TEST(SignalFileLines, OverlongLineIsRefused)
{
    SignalLineSplitter splitter;
    std::vector<std::string> lines;
    std::string error;
    // A line of exactly MaxDumpLineLength characters passes. The next one, one character longer,
    // is refused while it is still unterminated.
    EXPECT_TRUE(splitter.feed("0x1\n" + std::string(MaxDumpLineLength, 'f') + "\n", lines, error));
    EXPECT_FALSE(splitter.feed(std::string(MaxDumpLineLength + 1, '0'), lines, error));
    // The refused text is the third line, after "0x1" and the long line, and the error names it
    // that way.
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

TEST(SignalFileLines, FileReadAndErrors)
{
    TempDir dir;
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(
        ReadSignalFileLines(dir.write("d.dmp", "@@Hexadecimal\r\n0x000001FF\r\n1FF\r\n"), lines, error));
    EXPECT_EQ(lines, (std::vector<std::string>{"@@Hexadecimal", "0x000001FF", "1FF"}));
    // The reason from the system reaches the error text, so a missing file reads "No such file".
    EXPECT_FALSE(ReadSignalFileLines(dir.file("none.dmp"), lines, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // An empty name is the folder itself, which cannot be read as lines either.
    EXPECT_FALSE(ReadSignalFileLines(dir.file(""), lines, error));
}

TEST(HexToValue, DigitsAndPositions)
{
    struct Case {
        const char* digits;
        std::int32_t value;
    };
    // Each character is one base-16 position, any non-hex character counts as digit 0, and only
    // the low 32 bits are kept as a signed value. For example, "ffffffff" gives -1, "100000000"
    // drops its top digit to give 0, and "123456789" gives 0x23456789.
    const Case cases[] = {
        {"1ff", 511},
        {"1FF", 511},
        {"000001ff", 511},
        {"ffffffff", -1},
        {"80000000", INT32_MIN},
        {"7fffffff", INT32_MAX},
        {"", 0},
        {"1 2", 0x102}, // the blank is a zero digit
        {"0X1FF", 511}, // so is the X
        {"g", 0},
        {"-1", 1},        // the minus sign is a position of its own
        {"100000000", 0}, // low 32 bits
        {"123456789", 0x23456789},
        {"fffffffffff", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexToValue(c.digits), c.value) << '"' << c.digits << '"';
    // Beyond a Double: defined, not undefined behaviour.
    EXPECT_EQ(HexToValue(std::string(300, 'f')), 0);
}

TEST(HexToValue, ReadingsOfLines)
{
    struct Case {
        const char* line;
        double reading;
    };
    // A reading is HexToValue of at most 8 digits after a lowercase "0x", minus 511. For example,
    // "0x3FF" gives 1023 - 511 = 512, and "0x000001FF99" reads only "000001FF", giving 0. With no
    // prefix every character is a digit, so "" and "0x" both read 0 - 511.
    const Case cases[] = {
        {"0x1FF", 0},   {"1FF", 0},           {"0x000001FF", 0},
        {"0x3FF", 512}, {"0x0", -511},        {"", -511},
        {"0X1FF", 0},   {"0x000001FF99", 0},                                     // 8 digits after "0x"
        {"0x", -511},   {"1 2", 0x102 - 511}, {"0X123456789", 0x23456789 - 511}, // "0X" is no prefix
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines{c.line};
        std::vector<double> values;
        std::string error;
        // Every single line, even an empty one, gives exactly one value.
        ASSERT_TRUE(DumpValuesFromLines(lines, values, error));
        EXPECT_EQ(values, std::vector<double>{c.reading}) << '"' << c.line << '"';
    }
}

TEST(DumpValuesFromLines, HeaderOnlyExactAndFirst)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::size_t values;
    };
    const Case cases[] = {
        {"header removed", {"@@Hexadecimal", "0x1FF", "0x200"}, 2},
        {"no header: the first line is a value", {"0x1FF", "0x200"}, 2},
        {"header in other case is a value", {"@@hexadecimal", "0x1FF"}, 2},
        {"header with a trailing blank is a value", {"@@Hexadecimal ", "0x1FF"}, 2},
        {"header only at the top", {"0x1FF", "@@Hexadecimal"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = c.lines;
        std::vector<double> values;
        std::string error;
        ASSERT_TRUE(DumpValuesFromLines(lines, values, error));
        EXPECT_EQ(values.size(), c.values);
        // DumpValuesFromLines edits `lines` in place: it drops the header only when the header is
        // the first line and matches exactly, so afterwards each line corresponds to one value.
        EXPECT_EQ(lines.size(), c.values);
    }
    for (std::vector<std::string> lines :
         {std::vector<std::string>{}, std::vector<std::string>{"@@Hexadecimal"}}) {
        std::vector<double> values;
        std::string error;
        // No lines, or a header alone, leave no value, and the call fails with a message.
        EXPECT_FALSE(DumpValuesFromLines(lines, values, error));
        EXPECT_FALSE(error.empty());
    }
}

// --- AnalyzeDump -------------------------------------------------------------------------------

constexpr double kFloorDb = -120.0 - 40.696; // 20*log10(1e-6) - 40.696

// A cosine exactly on bin 64 of N = 2048: the window (kind 4, a four-term cosine sum) spreads it
// over bins 61..67 only, so the levels are known in closed form and every other level is the floor.
TEST(AnalyzeDump, CosineOnOneBin)
{
    const int N = 2048;
    const double A = 100;
    // There are N + 1 values because the transform length comes from one less than the count, so N
    // = 2048 and the last value takes no part.
    std::vector<double> values(N + 1);
    for (int j = 0; j <= N; ++j)
        values[j] = A * std::cos(2 * M_PI * 64 * j / N);
    DumpAnalysis r;
    TXYSeries series;
    series.Text = "kept";
    AnalyzeDump(values, r, series);

    ASSERT_EQ(r.N, N);
    EXPECT_EQ(r.PeakIndex, 65); // index i shows bin i - 1
    // Each window coefficient gives the level at its bin distance `d`: A/2·c0 at the centre and
    // A/2·c_d/2 beside it, in dB minus 40.696. At d = 0 this is 20·log10(50·0.40217) − 40.696 ≈
    // −14.6.
    const double c[4] = {0.40217, 0.49703, 0.09392, 0.00183};
    for (int d = 0; d <= 3; ++d) {
        double expected = 20 * std::log10(A / 2 * (d == 0 ? c[0] : c[d] / 2)) - 40.696;
        EXPECT_NEAR(r.DumpLevels[65 + d], expected, 1e-9) << d;
        EXPECT_NEAR(r.DumpLevels[65 - d], expected, 1e-9) << d;
    }
    // Indices 61 and 69 are four away from the peak, just outside the spread of ±3, so they sit at
    // the floor.
    EXPECT_NEAR(r.DumpLevels[61], kFloorDb, 1e-9);
    EXPECT_NEAR(r.DumpLevels[69], kFloorDb, 1e-9);
    // Everything more than 10 indices from the peak is the floor, so is the noise.
    EXPECT_NEAR(r.NoiseLevel, kFloorDb, 1e-9);

    // The series spans indices 2..N/2−1, which is N/2 − 2 = 1022 points, so Y[k] is DumpLevels[k +
    // 2]. Its Text is left untouched.
    ASSERT_EQ(series.X.size(), std::size_t(N / 2 - 2));
    EXPECT_EQ(series.X.front(), 2);
    EXPECT_EQ(series.X.back(), N / 2 - 1);
    EXPECT_EQ(series.Y[65 - 2], r.DumpLevels[65]);
    EXPECT_EQ(series.Text, "kept");
}

// Index shift and offset against a direct DFT of the windowed values, on an irregular signal.
TEST(AnalyzeDump, LevelsMatchADirectTransform)
{
    std::vector<double> values;
    // The linear congruential steps give 65 irregular values; x >> 22 lies in 0..1023, so the
    // values run from −511 to 512. The transform length is 64, and the 65th value is unused.
    std::uint32_t x = 7;
    for (int j = 0; j < 65; ++j) {
        x = x * 1664525u + 1013904223u;
        values.push_back(double(int(x >> 22) - 511));
    }
    DumpAnalysis r;
    TXYSeries series;
    AnalyzeDump(values, r, series);
    const int N = 64;
    ASSERT_EQ(r.N, N);
    for (int i = 1; i < N; ++i) {
        std::complex<double> X = 0;
        for (int j = 0; j < N; ++j)
            X += values[j] * WindowValue(4, j, N) * std::polar(1.0, -2 * M_PI * j * (i - 1) / N);
        // Level i shows bin i − 1: the magnitude of the windowed DFT divided by N, in dB, minus
        // 40.696.
        EXPECT_NEAR(r.DumpLevels[i], 20 * std::log10(std::abs(X) / N) - 40.696, 1e-9) << i;
    }
}

TEST(AnalyzeDump, LastValueAndValuesBeyondTheTransformTakeNoPart)
{
    std::vector<double> values(1026);
    for (std::size_t j = 0; j < values.size(); ++j)
        values[j] = double(j % 7) * 10 - 30;
    DumpAnalysis a, b, c;
    TXYSeries s;
    AnalyzeDump(values, a, s);
    EXPECT_EQ(a.N, 1024); // M - 1 = 1025 rounds to 1024
    // Values at 1024 and 1025 lie outside the 1024-point transform, so changing them leaves every
    // level as it was. Changing value 1023 does change the levels.
    values[1024] = 5000;
    values[1025] = -5000;
    AnalyzeDump(values, b, s);
    EXPECT_EQ(b.DumpLevels, a.DumpLevels);
    values[1023] = 5000;
    AnalyzeDump(values, c, s);
    EXPECT_NE(c.DumpLevels, a.DumpLevels);
}

// All readings 0 (lines 0x1FF): no logarithm of 0 reaches the levels.
TEST(AnalyzeDump, SilenceGivesTheFloor)
{
    DumpAnalysis r;
    TXYSeries series;
    AnalyzeDump(std::vector<double>(1025, 0.0), r, series);
    ASSERT_EQ(r.N, 1024);
    for (int i = 1; i < r.N; ++i)
        ASSERT_NEAR(r.DumpLevels[i], kFloorDb, 1e-9) << i;
    // The search for the peak starts at index 10; with every level equal, the first index it meets
    // stays.
    EXPECT_EQ(r.PeakIndex, 10); // of equal levels the lowest index
    EXPECT_NEAR(r.NoiseLevel, kFloorDb, 1e-9);
}

// Files too short to leave the peak's neighbourhood out still give finite numbers.
TEST(AnalyzeDump, TinyFilesGiveDefinedNumbers)
{
    // These counts give transform lengths on both sides of the point where the search range
    // 10..N/2−5 becomes empty.
    for (int M : {1, 2, 3, 5, 17, 33, 66, 67, 68, 129, 130}) {
        SCOPED_TRACE(M);
        std::vector<double> values;
        for (int j = 0; j < M; ++j)
            values.push_back(100 * std::sin(j * 0.7));
        DumpAnalysis r;
        TXYSeries series;
        AnalyzeDump(values, r, series);
        EXPECT_EQ(r.N, RoundTransformLength(M - 1));
        EXPECT_TRUE(std::isfinite(r.NoiseLevel));
        EXPECT_LT(r.NoiseLevel, 0);
        for (int i = 1; i < r.N; ++i)
            EXPECT_TRUE(std::isfinite(r.DumpLevels[i])) << i;
        // Small N gives no series points at all rather than a negative count.
        EXPECT_EQ(series.X.size(), std::size_t(std::max(0, r.N / 2 - 2)));
        // When the search range is empty, PeakIndex stays 0.
        if (r.N / 2 - 5 < 10)
            EXPECT_EQ(r.PeakIndex, 0);
        else
            EXPECT_TRUE(r.PeakIndex >= 10 && r.PeakIndex <= r.N / 2 - 5) << r.PeakIndex;
    }
}

} // namespace
