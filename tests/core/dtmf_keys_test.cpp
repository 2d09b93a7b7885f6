// The key table, the tone bands with their open edges, the key decision and the summary line.
#include "core_fixture.h"
#include "dtmf_keys.h"
#include "spectrum.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Width of one bin when 2048 samples at 44100 Hz are transformed: 21.533203125 Hz, so bin 62 is
// about 1335.1 Hz and bin 36 about 775.2 Hz.
constexpr double kBin2048 = 44100.0 / 2048;

TEST(DtmfKeyTable, RowsInOrderWithTheirOwnFrequencies)
{
    // Rows are compared field by field in index order, and DtmfKeyString must spell the keys in
    // that same order; where bands overlap, the row order decides which key DecideKey reports.
    const DtmfKey expected[16] = {
        {'1', 1209, 697}, {'2', 1336, 690}, {'3', 1467, 690}, {'4', 1209, 770},
        {'5', 1336, 770}, {'6', 1467, 772}, {'7', 1209, 852}, {'8', 1336, 858},
        {'9', 1477, 862}, {'0', 1336, 941}, {'*', 1209, 941}, {'#', 1477, 941},
        {'a', 1633, 697}, {'b', 1633, 770}, {'c', 1633, 852}, {'d', 1633, 941},
    };
    ASSERT_EQ(DtmfKeyTable.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(DtmfKeyTable[i].key, expected[i].key) << "row " << i + 1;
        EXPECT_EQ(DtmfKeyTable[i].high, expected[i].high) << "row " << i + 1;
        EXPECT_EQ(DtmfKeyTable[i].low, expected[i].low) << "row " << i + 1;
        EXPECT_EQ(DtmfKeyString[i], expected[i].key);
    }
    // FindDtmfKey ignores case: 'B' finds the lowercase row 'b' at index 13, and a character with
    // no row gives nullptr.
    EXPECT_EQ(FindDtmfKey('B'), &DtmfKeyTable[13]);
    EXPECT_EQ(FindDtmfKey('x'), nullptr);
}

TEST(ToneBand, OpenIntervalFrom0979To102OfTheTone)
{
    // A set, so a tone shared by several rows, such as 1209 or 941, is checked only once.
    std::set<int> tones;
    for (const DtmfKey& row : DtmfKeyTable) {
        tones.insert(row.high);
        tones.insert(row.low);
    }
    struct Edge {
        double offset; // Hz from the edge, positive towards the tone
        bool inside;
    };
    // For 697 Hz the band runs from 682.363 to 710.94 Hz with both ends excluded, so a frequency
    // exactly on either end, or 0.01 Hz beyond it, reads as outside.
    const Edge edges[] = {{0, false}, {-0.01, false}, {0.01, true}};
    for (int tone : tones) {
        const double low = 0.979 * tone, high = 1.02 * tone;
        for (const Edge& e : edges) {
            EXPECT_EQ(InToneBand(low + e.offset, tone), e.inside) << tone << " Hz, low edge " << e.offset;
            EXPECT_EQ(InToneBand(high - e.offset, tone), e.inside) << tone << " Hz, high edge " << e.offset;
        }
        EXPECT_TRUE(InToneBand(tone, tone));
    }
}

TEST(ToneBand, BinsOfN2048InsideTheBandsOf697And1336)
{
    std::vector<int> in697, in1336;
    // Bins 0..1023 are the levels of a 2048-point transform. The 697 band (682.36, 710.94) takes
    // bins 32 (689.1 Hz) and 33 (710.6 Hz). The 1336 band (1307.94, 1362.72) takes 61, 62 and 63
    // (1313.5, 1335.1 and 1356.6 Hz).
    for (int bin = 0; bin < 1024; ++bin) {
        if (InToneBand(bin * kBin2048, 697))
            in697.push_back(bin);
        if (InToneBand(bin * kBin2048, 1336))
            in1336.push_back(bin);
    }
    EXPECT_EQ(in697, (std::vector<int>{32, 33}));
    EXPECT_EQ(in1336, (std::vector<int>{61, 62, 63}));
}

TEST(DecideKey, BothOrdersOfEveryRowAndTheEdgeCases)
{
    for (const DtmfKey& row : DtmfKeyTable) {
        EXPECT_EQ(DecideKey(row.high, row.low), std::string(1, row.key));
        EXPECT_EQ(DecideKey(row.low, row.high), std::string(1, row.key));
    }
    struct Case {
        double f1, f2;
        const char* key;
    };
    // Bin 62 (1335.1 Hz) lies in the 1336 band and bin 36 (775.2 Hz) in the bands of 770 and 772;
    // only row '5' pairs 1336 with either. 1477 lies in the 1467 band and 697 in the 690 band,
    // which gives row '3'. 1.02 × 1209 = 1233.18 lies in no band.
    const Case cases[] = {
        {62 * kBin2048, 36 * kBin2048, "5"},
        {36 * kBin2048, 62 * kBin2048, "5"},
        {1336, 697, "2"},        // 697 lies in the band of 690, and row 2 comes first
        {1209, 1209 * 1.01, ""}, // peak and neighbour of one tone
        {1209, 0, ""},
        {0, 0, ""},
        {1477, 697, "3"},       // the standard "3" reads through 1467/690
        {1.02 * 1209, 697, ""}, // on the edge: outside
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideKey(c.f1, c.f2), c.key) << c.f1 << " / " << c.f2;
}

TEST(DecideKey, AnEarlierSecondPeakStillCountsWhenNoBinQualifies)
{
    // peaks is reused by both evaluations, so any field the second one does not write carries over
    // from the first.
    std::vector<double> levels(1024, -120);
    levels[62] = 30;
    levels[36] = 25;
    TXYSeries series;
    SpectrumPeaks peaks;
    EvaluateSpectrum(levels, kBin2048, false, series, peaks);
    ASSERT_EQ(peaks.keyText, "5");

    // Only the 1336 Hz tone now: no second bin qualifies, f2 stays on bin 36.
    levels[36] = -120;
    series = {};
    EvaluateSpectrum(levels, kBin2048, false, series, peaks);
    // a2 reads 0 because no other bin beats its -1 starting bar, and f2 is left as it was.
    EXPECT_EQ(peaks.a2, 0);
    EXPECT_DOUBLE_EQ(peaks.f2, 36 * kBin2048);
    EXPECT_EQ(peaks.keyText, "5");
}

TEST(SummaryLine, TextWithAndWithoutAKey)
{
    // Frequencies go through the whole-number picture without separators, with halves rounded away
    // from zero (861.33 → 861, 775.5 → 776). Levels go through FormatN with two decimals and
    // halves rounded to even (30.104 → 30.10, -0.125 → -0.12).
    EXPECT_EQ(SummaryLine("", 30.1, 40 * kBin2048, 0, 0), "DTMF():  A1= 30.10 [861 Hz]  A2= 0.00 [0 Hz]");
    EXPECT_EQ(SummaryLine("5", 30.104, 62 * kBin2048, 25.5, 775.5),
              "DTMF(5):  A1= 30.10 [1335 Hz]  A2= 25.50 [776 Hz]");
    EXPECT_EQ(SummaryLine("", -1000, 0, -0.125, 774.5), "DTMF():  A1= -1,000.00 [0 Hz]  A2= -0.12 [775 Hz]");

    const NumberSeparators noBreakSpace{".", "\xC2\xA0"}; // a locale with a no-break space between groups
    EXPECT_EQ(SummaryLine("#", 1234.5, 12345.5, 0, 0, noBreakSpace), "DTMF(#):  A1= 1\xC2\xA0"
                                                                     "234.50 [12346 Hz]  A2= 0.00 [0 Hz]");
}

TEST(SummaryLine, WrittenByEveryEvaluation)
{
    std::vector<double> levels(1024, -120);
    levels[40] = 30.1;
    TXYSeries series;
    // Preset text shows that the summary replaces what the series held rather than adding to it.
    series.Text = "old";
    SpectrumPeaks peaks;
    EvaluateSpectrum(levels, kBin2048, false, series, peaks);
    EXPECT_EQ(series.Text, "DTMF():  A1= 30.10 [861 Hz]  A2= 0.00 [0 Hz]");
}

} // namespace
