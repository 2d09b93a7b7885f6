/*
 * Turns a measured pair of frequencies into a key character by scanning the key table in order for
 * the first row whose two tone bands each hold one frequency, in either order. It also finds a row
 * by key character and formats a one-line summary of a detection.
 */
#include "dtmf_keys.h"

#include "number_format.h"

#include <cctype>

const std::array<DtmfKey, 16> DtmfKeyTable = {{
    {'1', 1209, 697},
    {'2', 1336, 690},
    {'3', 1467, 690},
    {'4', 1209, 770},
    {'5', 1336, 770},
    {'6', 1467, 772},
    {'7', 1209, 852},
    {'8', 1336, 858},
    {'9', 1477, 862},
    {'0', 1336, 941},
    {'*', 1209, 941},
    {'#', 1477, 941},
    {'a', 1633, 697},
    {'b', 1633, 770},
    {'c', 1633, 852},
    {'d', 1633, 941},
}};

bool InToneBand(double f, int toneHz)
{
    // For 697 Hz the band runs from about 682.4 to 710.9 Hz.
    return f > 0.979 * toneHz && f < 1.02 * toneHz;
}

std::string DecideKey(double f1, double f2)
{
    for (const DtmfKey& row : DtmfKeyTable) {
        // Bands of close tones such as 1467 and 1477 Hz overlap, so the earlier row in the table
        // wins.
        if ((InToneBand(f1, row.high) && InToneBand(f2, row.low)) ||
            (InToneBand(f1, row.low) && InToneBand(f2, row.high)))
            return std::string(1, row.key);
    }
    return {};
}

const DtmfKey* FindDtmfKey(char key)
{
    // The cast to unsigned char keeps negative chars out of tolower, so 'A' finds 'a'.
    char lower = char(std::tolower(static_cast<unsigned char>(key)));
    for (const DtmfKey& row : DtmfKeyTable)
        if (row.key == lower)
            return &row;
    return nullptr;
}

void AppendSummaryLine(std::string& out, const std::string& keyText, double a1, double f1, double a2,
                       double f2)
{
    out += "DTMF(";
    out += keyText;
    out += "):  A1= ";
    AppendFormatN(out, a1, 2);
    out += " [";
    AppendWhole(out, f1);
    out += " Hz]  A2= ";
    AppendFormatN(out, a2, 2);
    out += " [";
    AppendWhole(out, f2);
    out += " Hz]";
}

std::string SummaryLine(const std::string& keyText, double a1, double f1, double a2, double f2)
{
    std::string out;
    AppendSummaryLine(out, keyText, a1, f1, a2, f2);
    return out;
}
