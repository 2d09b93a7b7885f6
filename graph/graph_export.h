#pragma once
// Keeping what a graph shows: its picture as a PNG, and the points of its visible curves as a
// CSV table. The table has a header row and "." as the decimal point whatever the locale; curves
// that share their X values (a spectrum and its noise line) share one X column, others are
// listed one after another as curve, x, y. Only points inside the visible X window are written,
// so a zoomed view exports what it shows. Writing a table runs on any thread: the columns hold
// their points (or the shared series they come from) for as long as the writing needs them.
#include "curve_trace.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TGraphM;

struct ExportCurve {
    std::string title;
    CurveData data;
    std::shared_ptr<const void> owner; // a shared series, or the copies below
    std::vector<double> x, y;          // the curve's own points, copied
};

struct ExportTable {
    std::string xTitle = "x";
    double xMin = 0, xMax = 0; // the visible window
    std::vector<ExportCurve> curves;
};

// The curves of `graph` with two or more points and the visible X window, taken on its thread.
ExportTable TableOf(const TGraphM& graph);

// The data rows WriteCsv would write (the header not counted), and its columns.
std::size_t CountRows(const ExportTable& table);
std::size_t CountColumns(const ExportTable& table);

// Writes the table to `path`. A table that cannot be finished (cancelled, a write error) leaves
// no file behind. `progress` hears of the part done (0 ... 1) now and then and may
// stop the writing by returning false. False with the reason in `error`.
bool WriteCsv(const ExportTable& table, const std::string& path, const std::function<bool(double)>& progress,
              std::string& error);
