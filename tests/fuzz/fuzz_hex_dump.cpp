// The hex-dump reader on arbitrary text: splitting in two pieces must give the lines of one,
// and the analysis must give finite levels and a noise level for whatever the file holds.
#include "hex_dump.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Each call uses a fresh splitter, so nothing carries over from one Split to the next. The cut is
// clamped to the text's length, so a cut equal to the size leaves an empty second piece and gives
// the one-piece reference.
bool Split(std::string_view text, std::size_t cut, std::vector<std::string>& lines, std::string& error)
{
    SignalLineSplitter splitter;
    lines.clear();
    cut = std::min(cut, text.size());
    return splitter.feed(text.substr(0, cut), lines, error) &&
           splitter.feed(text.substr(cut), lines, error) && splitter.finish(lines, error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines, cutLines;
    std::string error, cutError;
    const bool ok = Split(text, size, lines, error);
    // The first byte picks a cut from 0 to size inclusive. For example, size 10 and data[0] = 25
    // give 25 % 11 = 3.
    const std::size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    Check(Split(text, cut, cutLines, cutError) == ok);
    if (!ok) {
        // The two-piece split must fail with the very same message, not just any message.
        Check(!error.empty() && error == cutError);
        return 0;
    }
    Check(lines == cutLines);
    for (const std::string& line : lines)
        Check(line.size() <= MaxDumpLineLength && line.find_first_of("\r\n") == std::string::npos);

    std::vector<double> values;
    if (!DumpValuesFromLines(lines, values, error)) {
        Check(!error.empty());
        return 0;
    }
    Check(values.size() == lines.size());
    DumpAnalysis result;
    TXYSeries series;
    AnalyzeDump(values, result, series);
    Check(result.N >= 2 && std::size_t(result.N) == result.DumpLevels.size());
    // The loop starts at 1, so DumpLevels[0] may be non-finite.
    for (int i = 1; i < result.N; ++i)
        Check(std::isfinite(result.DumpLevels[i]));
    Check(std::isfinite(result.NoiseLevel));
    Check(result.PeakIndex == 0 || (result.PeakIndex >= 10 && result.PeakIndex <= result.N / 2 - 5));
    // N/2 - 2 is clamped at zero. For example, N = 2 gives an empty series and N = 64 gives 30
    // points.
    Check(series.X.size() == series.Y.size() &&
          series.X.size() == std::size_t(std::max(0, result.N / 2 - 2)));
    return 0;
}
