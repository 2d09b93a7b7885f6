/*
 * Turns a graph's curves into a table held apart from the graph and writes it as CSV. TableOf
 * takes titles, curve descriptions and the visible X window; each curve either keeps its shared
 * series alive through owner or gets its points copied into x and y. CountRows, CountColumns and
 * WriteCsvTo all choose the same layout through SameX: one X column plus a Y column per curve when
 * every curve has the same X values, else curve, x, y rows. WriteCsv deletes the file when writing
 * fails after the file was opened.
 */
#include "graph_export.h"

#include "GraphicsM.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The shortest text that reads back as the same double, with "." whatever the locale.
void AppendNumber(std::string& out, double v)
{
    // Non-finite values are written as nan, inf or -inf, so a NaN's sign never reaches the text.
    if (!std::isfinite(v)) {
        out += std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
        return;
    }
    char buf[32];
    // Without a format argument to_chars gives the shortest round-trip form and ignores the
    // locale; any double's shortest form fits well inside 32 characters.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// A CSV field: quoted when it holds a separator, a quote or a line break.
void AppendField(std::string& out, const std::string& text)
{
    // Plain text goes out unchanged; otherwise the field is quoted and inner quotes doubled, so
    // a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// Index range [first, last) of the points whose X lies in the window (ascending curves only).
void VisibleRange(const CurveData& c, double xMin, double xMax, std::size_t& first, std::size_t& last)
{
    // Lower bound by bisection: the first index whose X is not below x. This only holds when X
    // ascends.
    auto lower = [&](double x) {
        std::size_t lo = 0, hi = c.Count;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (c.XAt(mid) < x)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    first = lower(xMin);
    // Searching just above xMax yields the first index past xMax, so points equal to xMax are
    // included. With X = 0, 1, 2, 3 and window [1, 2]: first = 1, last = 3. The max keeps last >=
    // first when xMax < xMin.
    last = std::max(first, lower(std::nextafter(xMax, INFINITY)));
}

// A closed window; a NaN X fails both tests, so its row is skipped.
bool Visible(double x, double xMin, double xMax)
{
    return x >= xMin && x <= xMax;
}

// The table must hold at least one curve, because front() is read. A single curve always passes.
bool SameX(const ExportTable& t)
{
    const CurveData& a = t.curves.front().data;
    for (const ExportCurve& c : t.curves) {
        const CurveData& b = c.data;
        if (b.Count != a.Count)
            return false;
        // Curves that read the same X array with the same X0 and Dx count as equal without
        // comparing points. Otherwise the comparison is point by point, and a NaN X makes the
        // curves differ.
        if (b.X == a.X && b.X0 == a.X0 && b.Dx == a.Dx)
            continue;
        for (std::size_t i = 0; i < a.Count; ++i)
            if (!(a.XAt(i) == b.XAt(i)))
                return false;
    }
    return true;
}

// Owns the output file and a write buffer. The destructor closes a file that close() never
// reached, as on the error paths.
class CsvFile {
public:
    explicit CsvFile(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {}
    ~CsvFile()
    {
        if (f_)
            std::fclose(f_);
    }
    bool ok() const { return f_ != nullptr; }
    // Writes what has gathered once it is worth a system call.
    bool flush(bool force)
    {
        // The buffer is written once it reaches 1 MiB (1 << 20 bytes), or whenever force is set.
        if (buffer_.size() < (1 << 20) && !force)
            return true;
        const bool written = std::fwrite(buffer_.data(), 1, buffer_.size(), f_) == buffer_.size();
        // The buffer is cleared even after a short write; the false result ends the writing.
        buffer_.clear();
        return written;
    }
    bool close()
    {
        const bool written = flush(true);
        // fclose can fail while flushing stdio's own buffer, so its result counts too.
        const bool closed = std::fclose(f_) == 0;
        f_ = nullptr;
        return written && closed;
    }
    std::string& buffer() { return buffer_; }

private:
    std::FILE* f_;
    std::string buffer_;
};

} // namespace

ExportTable TableOf(const TGraphM& graph)
{
    ExportTable t;
    t.xTitle = graph.XTitle().toStdString();
    t.xMin = graph.ViewMinX();
    t.xMax = graph.ViewMaxX();
    for (int i = 0; i < graph.Curves()->Count(); ++i) {
        const TCurve* c = graph.Curves()->Items(i);
        // Curves with fewer than two points are left out, but i stays the graph's index, so a
        // default title reads e.g. "curve 3" even after skips.
        if (c->Count() < 2)
            continue;
        ExportCurve e;
        e.title = c->Title().isEmpty() ? "curve " + std::to_string(i) : c->Title().toStdString();
        e.data = c->Data();
        e.data.Envelope = nullptr;
        if (c->Series().Owner) {
            e.owner = c->Series().Owner;
        } else {
            // The curve's own arrays change as points are added: the writer gets copies.
            e.x.resize(std::size_t(c->Count()));
            e.y.resize(std::size_t(c->Count()));
            for (std::size_t k = 0; k < e.x.size(); ++k) {
                e.x[k] = c->XAt(k);
                e.y[k] = c->YAt(k);
            }
        }
        t.curves.push_back(std::move(e));
    }
    // The pointers are set only after every curve sits in the table. Curves with an owner keep
    // data pointing into the shared series.
    for (ExportCurve& e : t.curves) {
        if (!e.x.empty()) {
            e.data.X = e.x.data();
            e.data.Y = e.y.data();
        }
    }
    return t;
}

namespace {

// Visits the index range of each curve's rows: f(curve, first, last); a shared X column is one
// range of the first curve.
template <class F> void ForEachRange(const ExportTable& table, bool sameX, F f)
{
    // Each curve narrows by bisection only when its X ascends, else it scans all points. With
    // sameX only the first curve is visited.
    for (const ExportCurve& c : table.curves) {
        std::size_t first = 0, last = c.data.Count;
        if (c.data.XAscending)
            VisibleRange(c.data, table.xMin, table.xMax, first, last);
        f(c, first, last);
        if (sameX)
            return;
    }
}

bool WriteCsvTo(const ExportTable& table, const std::string& path, const std::function<bool(double)>& progress,
                std::string& error, bool& opened);

} // namespace

std::size_t CountRows(const ExportTable& table)
{
    // Counts exactly what WriteCsvTo writes: the same ranges, filtered by Visible.
    std::size_t rows = 0;
    if (table.curves.empty())
        return 0;
    ForEachRange(table, SameX(table), [&](const ExportCurve& c, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            rows += Visible(c.data.XAt(i), table.xMin, table.xMax);
    });
    return rows;
}

std::size_t CountColumns(const ExportTable& table)
{
    if (table.curves.empty())
        return 0;
    // Shared X gives the X column plus one per curve; otherwise curve, x and y.
    return SameX(table) ? 1 + table.curves.size() : 3;
}

bool WriteCsv(const ExportTable& table, const std::string& path, const std::function<bool(double)>& progress,
              std::string& error)
{
    bool opened = false;
    if (WriteCsvTo(table, path, progress, error, opened))
        return true;
    // Removal is only attempted for a file this call opened, so a path that could not be opened is
    // left alone.
    if (opened)
        std::remove(path.c_str()); // a part of a table is no table
    return false;
}

namespace {

bool WriteCsvTo(const ExportTable& table, const std::string& path, const std::function<bool(double)>& progress,
                std::string& error, bool& opened)
{
    CsvFile file(path);
    if (!file.ok()) {
        error = std::strerror(errno);
        return false;
    }
    opened = true;
    std::string& out = file.buffer();
    std::size_t total = 0, done = 0;
    // total counts every point of every curve, not only visible rows, so in a zoomed view the
    // reported fraction ends below 1.
    for (const ExportCurve& c : table.curves)
        total += c.data.Count;
    const auto step = [&](std::size_t rows) {
        done += rows;
        // True when done crosses a multiple of 65536 in this step. With rows = 3 and done going
        // from 65535 to 65538, the low bits are 2 < 3, so progress is called. An empty total
        // reports 1.0.
        if ((done & 0xFFFF) < rows && progress && !progress(total ? double(done) / double(total) : 1.0)) {
            error = "cancelled";
            return false;
        }
        // flush(false) writes only once the buffer reaches 1 MiB, so most rows cost no system
        // call.
        if (!file.flush(false)) {
            error = std::strerror(errno);
            return false;
        }
        return true;
    };

    // An empty table takes the other branch and writes only the curve, x, y header.
    if (!table.curves.empty() && SameX(table)) {
        // One X column, one column per curve.
        AppendField(out, table.xTitle);
        for (const ExportCurve& c : table.curves) {
            out += ',';
            AppendField(out, c.title);
        }
        out += '\n';
        // The first curve's X drives every row; YAt(i) is valid for all curves because SameX found
        // equal counts.
        const CurveData& x = table.curves.front().data;
        std::size_t first = 0, last = x.Count;
        if (x.XAscending)
            VisibleRange(x, table.xMin, table.xMax, first, last);
        for (std::size_t i = first; i < last; ++i) {
            const double xv = x.XAt(i);
            if (!Visible(xv, table.xMin, table.xMax))
                continue;
            AppendNumber(out, xv);
            for (const ExportCurve& c : table.curves) {
                out += ',';
                AppendNumber(out, c.data.YAt(i));
            }
            out += '\n';
            // Each row adds one unit per curve, matching total, which counted every curve's
            // points.
            if (!step(table.curves.size()))
                return false;
        }
    } else {
        out += "curve,";
        AppendField(out, table.xTitle);
        out += ",y\n";
        for (const ExportCurve& c : table.curves) {
            std::size_t first = 0, last = c.data.Count;
            if (c.data.XAscending)
                VisibleRange(c.data, table.xMin, table.xMax, first, last);
            for (std::size_t i = first; i < last; ++i) {
                const double xv = c.data.XAt(i);
                if (!Visible(xv, table.xMin, table.xMax))
                    continue;
                AppendField(out, c.title);
                out += ',';
                AppendNumber(out, xv);
                out += ',';
                AppendNumber(out, c.data.YAt(i));
                out += '\n';
                if (!step(1))
                    return false;
            }
        }
    }
    // close() flushes whatever remains under 1 MiB.
    if (!file.close()) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace
