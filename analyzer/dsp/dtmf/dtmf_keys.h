#pragma once
// The DTMF keypad, in one place: the standard grid that telephones send and the receiver
// listens for, and the window analysis's key table derived from it.
#include "number_format.h"

#include <array>
#include <string>

// The standard grid: row (low) tones by column (high) tones.
//
//              1209  1336  1477  1633 Hz
//     697 Hz     1     2     3     a
//     770 Hz     4     5     6     b
//     852 Hz     7     8     9     c
//     941 Hz     *     0     #     d
//
// Letters are lower case, as the window's analysis reports them; the command line prints
// them in upper case.
inline constexpr std::array<int, 4> DtmfRowTonesHz = {697, 770, 852, 941};
inline constexpr std::array<int, 4> DtmfColumnTonesHz = {1209, 1336, 1477, 1633};
inline constexpr std::array<const char*, 4> DtmfKeypad = {"123a", "456b", "789c", "*0#d"};

// Row and column of a key on the keypad (case-insensitive); false for anything else.
bool DtmfKeypadPosition(char key, int& row, int& column);

struct DtmfKey {
    char key; // '1'..'9', '0', '*', '#', 'a'..'d'
    int high; // column tone, Hz
    int low;  // row tone, Hz
};

// The window analysis's table, searched in this order: the keypad's tones, except five rows
// that depart from the standard grid on purpose.
extern const std::array<DtmfKey, 16> DtmfKeyTable;
inline constexpr const char* DtmfKeyString = "1234567890*#abcd";

// True when f lies in the open band (0.979 F, 1.02 F).
bool InToneBand(double f, int toneHz);

// The key whose two tones match f1 and f2 (either order), or "" when none does.
std::string DecideKey(double f1, double f2);

// Row of the table for a key character (case-insensitive), or nullptr.
const DtmfKey* FindDtmfKey(char key);

// "DTMF(<key>):  A1= %.2n [f1 Hz]  A2= %.2n [f2 Hz]", the frequencies as whole numbers.
std::string SummaryLine(const std::string& keyText, double a1, double f1, double a2, double f2,
                        const NumberSeparators& sep = {});
void AppendSummaryLine(std::string& out, const std::string& keyText, double a1, double f1, double a2,
                       double f2, const NumberSeparators& sep = {});
