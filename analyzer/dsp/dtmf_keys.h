#pragma once
// The DTMF key table shared by the detector and the sender, and the key decision.
#include <array>
#include <string>

struct DtmfKey {
    char key; // '1'..'9', '0', '*', '#', 'a'..'d'
    int high; // column tone, Hz
    int low;  // row tone, Hz
};

// Searched in this order. Five rows depart from the standard grid on purpose.
extern const std::array<DtmfKey, 16> DtmfKeyTable;
inline constexpr const char* DtmfKeyString = "1234567890*#abcd";

// True when f lies in the open band (0.979 F, 1.02 F).
bool InToneBand(double f, int toneHz);

// The key whose two tones match f1 and f2 (either order), or "" when none does.
std::string DecideKey(double f1, double f2);

// Row of the table for a key character (case-insensitive), or nullptr.
const DtmfKey* FindDtmfKey(char key);

// "DTMF(<key>):  A1= %.2n [f1 Hz]  A2= %.2n [f2 Hz]", the frequencies as whole numbers.
std::string SummaryLine(const std::string& keyText, double a1, double f1, double a2, double f2);
void AppendSummaryLine(std::string& out, const std::string& keyText, double a1, double f1, double a2,
                       double f2);
