/*
 * Holds the keypad's key table and its lookups: each row is built at compile time from the key's
 * grid position, then replaced where Departures lists the key; DecideKey and FindDtmfKey scan that
 * table in DtmfKeyString order, and the summary line formats a key with its two amplitudes and
 * frequencies.
 */
#include "dtmf_keys.h"

#include "number_format.h"

#include <cctype>

namespace {
constexpr bool FindOnKeypad(char lower, int& row, int& column)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (lower != 0 && DtmfKeypad[std::size_t(r)][c] == lower) {
                row = r;
                column = c;
                return true;
            }
    return false;
}

// Where the analysis's table leaves the grid: its own high and low tone for these keys.
constexpr DtmfKey Departures[] = {
    {'2', 1336, 690}, {'3', 1467, 690}, {'6', 1467, 772}, {'8', 1336, 858}, {'9', 1477, 862},
};

constexpr std::array<DtmfKey, 16> MakeKeyTable()
{
    std::array<DtmfKey, 16> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const char key = DtmfKeyString[i];
        int row = 0, column = 0;
        FindOnKeypad(key, row, column);
        table[i] = {key, DtmfColumnTonesHz[std::size_t(column)], DtmfRowTonesHz[std::size_t(row)]};
        // A departing row overrides the grid's tones for its key: '2' gets 1336 and 690 Hz instead
        // of 1336 and 697 Hz.
        for (const DtmfKey& d : Departures)
            if (d.key == key)
                table[i] = d;
    }
    return table;
}
} // namespace

constexpr std::array<DtmfKey, 16> DtmfKeyTable = MakeKeyTable();

bool DtmfKeypadPosition(char key, int& row, int& column)
{
    return FindOnKeypad(char(std::tolower(static_cast<unsigned char>(key))), row, column);
}

bool InToneBand(double f, int toneHz)
{
    // The band is not symmetric about the tone: for 697 Hz it runs from 682.4 to 710.9 Hz, so 690
    // and 697 both fall in it.
    return f > 0.979 * toneHz && f < 1.02 * toneHz;
}

std::string DecideKey(double f1, double f2)
{
    // The first row in table order whose two tones both match wins, with f1 and f2 taken either
    // way round.
    for (const DtmfKey& row : DtmfKeyTable) {
        if ((InToneBand(f1, row.high) && InToneBand(f2, row.low)) ||
            (InToneBand(f1, row.low) && InToneBand(f2, row.high)))
            return std::string(1, row.key);
    }
    return {};
}

const DtmfKey* FindDtmfKey(char key)
{
    char lower = char(std::tolower(static_cast<unsigned char>(key)));
    for (const DtmfKey& row : DtmfKeyTable)
        if (row.key == lower)
            return &row;
    return nullptr;
}

void AppendSummaryLine(std::string& out, const std::string& keyText, double a1, double f1, double a2,
                       double f2, const NumberSeparators& sep)
{
    out += "DTMF(";
    out += keyText;
    out += "):  A1= ";
    AppendFormatN(out, a1, 2, sep);
    out += " [";
    AppendWhole(out, f1);
    out += " Hz]  A2= ";
    AppendFormatN(out, a2, 2, sep);
    out += " [";
    AppendWhole(out, f2);
    out += " Hz]";
}

std::string SummaryLine(const std::string& keyText, double a1, double f1, double a2, double f2,
                        const NumberSeparators& sep)
{
    std::string out;
    AppendSummaryLine(out, keyText, a1, f1, a2, f2, sep);
    return out;
}
