/*
 * Reads hex-dump signal files and turns them into a level spectrum. ReadSignalFileLines feeds the
 * file in 64 KiB pieces to a SignalLineSplitter. The splitter's state carries a partial line, a
 * pending CR and a half-matched byte order mark across pieces, and finish flushes the last line.
 * DumpValuesFromLines drops the header and converts each line through ValueDigits and HexToValue.
 * AnalyzeDump transforms those values and derives the levels, the peak and the noise level.
 */
#include "hex_dump.h"

#include "spectrum.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
// The UTF-8 byte order mark, matched byte by byte since a piece may end inside it.
constexpr char kBom[3] = {char(0xEF), char(0xBB), char(0xBF)};
} // namespace

bool SignalLineSplitter::endLine(std::vector<std::string>& lines, std::string& error)
{
    // Checked before the push, so at most MaxDumpValues + 1 lines are kept: the values plus one
    // header.
    if (lines.size() >= MaxDumpValues + 1) {
        error = "the file has more than " + std::to_string(MaxDumpValues) + " values";
        return false;
    }
    lines.push_back(std::move(current_));
    current_.clear();
    pending_ = false;
    return true;
}

bool SignalLineSplitter::feed(std::string_view piece, std::vector<std::string>& lines, std::string& error)
{
    for (std::size_t i = 0; i < piece.size(); ++i) {
        char c = piece[i];
        if (atStart_) {
            if (bomMatched_ < 3 && c == kBom[bomMatched_]) {
                if (++bomMatched_ == 3)
                    atStart_ = false;
                continue;
            }
            // atStart_ is cleared before replaying so that the recursive feed takes the bytes as
            // text instead of matching them again; EF BB followed by 'A' yields a line beginning
            // with those two bytes.
            atStart_ = false;
            // Not a byte order mark after all: its bytes so far are text.
            std::string replay(kBom, bomMatched_);
            bomMatched_ = 0;
            if (!feed(replay, lines, error))
                return false;
        }
        // A CR ends the line at once; a LF right after it, even at the start of the next piece, is
        // swallowed, so CR LF makes one line end.
        if (afterCr_) {
            afterCr_ = false;
            if (c == '\n')
                continue;
        }
        if (c == '\r' || c == '\n') {
            afterCr_ = c == '\r';
            if (!endLine(lines, error))
                return false;
            continue;
        }
        // The limit counts the bytes already held, so a line of exactly MaxDumpLineLength
        // characters passes.
        if (current_.size() >= MaxDumpLineLength) {
            error = "line " + std::to_string(lines.size() + 1) + " is longer than " +
                    std::to_string(MaxDumpLineLength) + " characters";
            return false;
        }
        current_.push_back(c);
        pending_ = true;
    }
    return true;
}

bool SignalLineSplitter::finish(std::vector<std::string>& lines, std::string& error)
{
    // A file holding only the first bytes of a byte order mark keeps them as text, giving one
    // line.
    if (atStart_ && bomMatched_ > 0) {
        atStart_ = false;
        std::string replay(kBom, bomMatched_);
        bomMatched_ = 0;
        if (!feed(replay, lines, error))
            return false;
    }
    atStart_ = false;
    if (pending_)
        return endLine(lines, error);
    return true;
}

bool ReadSignalFileLines(const std::string& path, std::vector<std::string>& lines, std::string& error)
{
    lines.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        error = std::string("cannot open the file: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot open the file: not a regular file";
        return false;
    }
    SignalLineSplitter splitter;
    std::vector<char> piece(1 << 16);
    for (;;) {
        std::size_t got = std::fread(piece.data(), 1, piece.size(), file.get());
        if (got > 0 && !splitter.feed(std::string_view(piece.data(), got), lines, error))
            return false;
        // A short read means end of file or an error; ferror tells them apart.
        if (got < piece.size()) {
            if (std::ferror(file.get())) {
                error = std::string("reading the file failed: ") + std::strerror(errno);
                return false;
            }
            break;
        }
    }
    return splitter.finish(lines, error);
}

std::string_view ValueDigits(std::string_view line)
{
    // Only a lowercase x prefix counts, and at most 8 digits follow it: 0x1234567890 reads as
    // 12345678.
    if (line.size() >= 2 && line[0] == '0' && line[1] == 'x')
        return line.substr(2, 8);
    return line;
}

std::int32_t HexToValue(std::string_view digits)
{
    double sum = 0;
    double weight = 1;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        char c = digits[digits.size() - 1 - k];
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit != 0)
            sum += digit * weight;
        weight *= 16;
    }
    if (!std::isfinite(sum))
        return 0;
    // fmod is exact, so this is the low 32 bits of the truncated sum whatever its size.
    double low = std::fmod(std::trunc(sum), 4294967296.0);
    // Without a prefix a line may carry more than 8 digits: 100000001 sums to 4294967297, whose
    // low 32 bits leave 1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
}

bool DumpValuesFromLines(std::vector<std::string>& lines, std::vector<double>& values, std::string& error)
{
    values.clear();
    if (lines.empty()) {
        error = "the file is empty";
        return false;
    }
    // Only an exact first line is a header; the same text on a later line converts like any value
    // line.
    if (lines.front() == HexDumpHeader)
        lines.erase(lines.begin());
    if (lines.empty()) {
        error = "the file holds no values, only the \"@@Hexadecimal\" header";
        return false;
    }
    values.reserve(lines.size());
    // A line of 1ff reads 511 and so becomes 0.
    for (const std::string& line : lines)
        values.push_back(double(HexToValue(ValueDigits(line))) - DumpMidValue);
    return true;
}

void AnalyzeDump(const std::vector<double>& values, DumpAnalysis& result, TXYSeries& series)
{
    // The last value takes no part in the transform.
    const std::size_t used = std::min(values.empty() ? 0 : values.size() - 1, MaxDumpValues);
    int n = int(used);
    const std::size_t room = std::size_t(RoundTransformLength(n));
    std::vector<double> re(room, 0.0), im(room, 0.0);
    std::copy_n(values.begin(), std::min(used, room), re.begin());
    WindowedFft(re, im, n, DumpWindowKind, 1);
    const int N = n;
    result.N = N;

    std::vector<double>& levels = result.DumpLevels;
    levels.assign(std::size_t(N), 0.0);
    // levels[i] holds bin i-1, so levels[0] stays 0 and nothing below reads it.
    for (int i = 1; i < N; ++i) {
        double magnitude = std::sqrt(re[i - 1] * re[i - 1] + im[i - 1] * im[i - 1]) / N;
        levels[i] = 20.0 * std::log10(std::max(magnitude, DumpMagnitudeFloor)) + DumpLevelOffsetDb;
    }

    for (int i = 2; i <= N / 2 - 1; ++i) {
        series.X.push_back(i);
        series.Y.push_back(levels[i]);
    }

    // For N = 1024 the peak is sought over 10..507; when N/2 - 5 is below 10 nothing is searched
    // and PeakIndex stays 0.
    const int first = 10, last = N / 2 - 5;
    double best = -1000;
    result.PeakIndex = 0;
    for (int i = first; i <= last; ++i) {
        // Strict comparison keeps the first of equal levels.
        if (levels[i] > best) {
            best = levels[i];
            result.PeakIndex = i;
        }
    }

    double sum = 0;
    int count = 0;
    const int peak = result.PeakIndex;
    for (int i = first; i <= last; ++i) {
        if (i < peak - 10 || i > peak + 10) {
            sum += levels[i] * levels[i];
            ++count;
        }
    }
    // For N = 64 the range is 10..27, and a peak at 18 leaves out 8..28, so all 18 indices are
    // excluded and levels 1..63 are used.
    if (count == 0) {
        // Too few points to leave the peak's neighbourhood out: all levels stand for the noise.
        for (int i = 1; i < N; ++i) {
            sum += levels[i] * levels[i];
            ++count;
        }
    }
    // Minus the root mean square of the dB levels: levels all at -100 give -100.
    result.NoiseLevel = -std::sqrt(sum / count);
}
