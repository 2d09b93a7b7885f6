#pragma once
// Hex-dump data files written by a signal processor: one hexadecimal reading per line, centred on
// the mid value 511, optionally headed by the line "@@Hexadecimal". The readings are windowed
// (kind 4, four-term Blackman-Harris) and transformed; the level spectrum runs over transform
// indices, since the file carries no sample rate. Pure C++, no Qt.
#include "series.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view HexDumpHeader = "@@Hexadecimal";
inline constexpr int DumpMidValue = 511;
inline constexpr int DumpWindowKind = 4;
inline constexpr double DumpLevelOffsetDb = -40.696;
// |X| / N below this reads as this: an empty bin gives 20*log10(1e-6) - 40.696 = -160.696 dB.
inline constexpr double DumpMagnitudeFloor = 1e-6;
// A value of more digits does not fit a Double; no real dump line comes near it.
inline constexpr std::size_t MaxDumpLineLength = 255;
// Bounds the memory of a load (about 250 MB at the limit).
inline constexpr std::size_t MaxDumpValues = std::size_t(1) << 22;

// Cuts text into lines at CR LF, LF or CR, fed in pieces of any size; a line end at the very end
// makes no extra line, and a UTF-8 byte order mark before the first line is dropped.
class SignalLineSplitter {
public:
    // Appends the complete lines of `piece` to `lines`. False, with the reason in `error`, once a
    // line is longer than MaxDumpLineLength or the lines exceed MaxDumpValues + 1 (one header).
    bool feed(std::string_view piece, std::vector<std::string>& lines, std::string& error);
    // Appends the last line if the text did not end with a line end.
    bool finish(std::vector<std::string>& lines, std::string& error);

private:
    bool endLine(std::vector<std::string>& lines, std::string& error);

    std::string current_;
    bool afterCr_ = false;
    bool atStart_ = true;
    bool pending_ = false; // current_ holds a line begun but not ended
    std::size_t bomMatched_ = 0;
};

// Reads the lines of the file `path` (in pieces, so memory stays bounded). False with the reason
// in `error` when the file cannot be read or breaks the limits above.
bool ReadSignalFileLines(const std::string& path, std::vector<std::string>& lines, std::string& error);

// The digits of a value line: the 8 characters after a leading "0x" (fewer if the line is
// shorter), otherwise the whole line. "0X" is no prefix: the X then counts as a zero digit.
std::string_view ValueDigits(std::string_view line);

// Every character of `digits` is a hexadecimal position, the last one of weight 1; 0-9, a-f and
// A-F give their value, any other character 0. The sum is formed in a Double, truncated, and its
// low 32 bits read as two's complement: "1ff" 511, "ffffffff" -1, "80000000" -2147483648.
// A sum beyond the range of a Double (more than 255 digits) gives 0.
std::int32_t HexToValue(std::string_view digits);

// Removes a first line that is exactly "@@Hexadecimal" and turns every remaining line into its
// reading HexToValue(ValueDigits(line)) - 511, appended to `values` (emptied first). False with the
// reason in `error` when the lines are empty or only the header.
bool DumpValuesFromLines(std::vector<std::string>& lines, std::vector<double>& values, std::string& error);

struct DumpAnalysis {
    std::vector<double> DumpLevels; // DumpLevels[i], i = 1..N-1: level of bin i-1 in dB
    int PeakIndex = 0;              // index of the strongest level, 0 when none was looked at
    double NoiseLevel = 0;          // dB
    int N = 0;                      // transform length
};

// Transforms values[0..M-2] (the last value takes no part) with window kind 4 over
// N = RoundTransformLength(M - 1) points and derives, for every index i = 1..N-1, the level
// 20*log10(max(|X(i-1)| / N, 1e-6)) - 40.696. Appends i and that level to `series` for
// i = 2..N/2-1 (Text untouched). PeakIndex is the first strongest index of 10..N/2-5; the noise
// level is -sqrt(mean square) of the levels of that range more than 10 indices from the peak,
// or, when no index is left (fewer than about 128 points), of all levels 1..N-1.
void AnalyzeDump(const std::vector<double>& values, DumpAnalysis& result, TXYSeries& series);
