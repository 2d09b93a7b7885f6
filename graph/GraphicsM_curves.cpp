// TCurve and TCurves: a graph's curves, their points and the facts kept about them while they
// change (extent, envelope), so that painting never rescans the data.
#include "GraphicsM.h"

#include <cmath>
#include <stdexcept>

namespace {
// Releasing memory on Clear only pays for large curves; live data reuses its arrays every frame.
constexpr std::size_t KeepCapacity = 1 << 16;
} // namespace

// ---------------------------------------------------------------------------------------------
// TCurve

TCurve::TCurve(TCurves* collection) : collection_(collection)
{
    PointToOwnArrays();
}

TCurve::~TCurve() = default;

void TCurve::setThickLine(int value)
{
    if (value == thickLine_)
        return;
    thickLine_ = value;
    Changed();
}

void TCurve::setColorGraph(const QColor& value)
{
    if (value == colorGraph_)
        return;
    colorGraph_ = value;
    Changed();
}

void TCurve::setDetails(bool value)
{
    if (value == details_)
        return;
    details_ = value;
    Changed();
}

void TCurve::Track(double x, double y)
{
    // Called after the point was appended.
    if (extent_.XAscending) {
        const std::size_t n = x_.size();
        if (!std::isfinite(x) || (n >= 2 && x < x_[n - 2]))
            extent_.XAscending = false;
    }
    extent_.Include(x, y);
}

void TCurve::PointToOwnArrays()
{
    data_ = CurveData{x_.data(), 0, 1, y_.data(), x_.size(), extent_.XAscending, &envelope_};
}

void TCurve::TakeOwnership()
{
    // A shared series becomes the curve's own arrays before points are added to it.
    if (!series_.Owner)
        return;
    const TCurveSeries shared = std::move(series_);
    series_ = TCurveSeries{};
    x_.resize(shared.Count);
    y_.resize(shared.Count);
    for (std::size_t i = 0; i < shared.Count; ++i) {
        x_[i] = data_.XAt(i);
        y_[i] = data_.YAt(i);
    }
    BuildEnvelope(y_.data(), y_.size(), OwnEnvelopeShift, envelope_);
    PointToOwnArrays();
}

void TCurve::AddPoint(double AX, double AY)
{
    TakeOwnership();
    x_.push_back(AX);
    y_.push_back(AY);
    if (envelope_.BlockShift == 0)
        envelope_.BlockShift = OwnEnvelopeShift;
    Track(AX, AY);
    ExtendEnvelope(envelope_, y_.size() - 1, AY);
    PointToOwnArrays();
    Repaint();
}

void TCurve::ExtentFromScratch()
{
    // The extent of data_ as if its points had been added one by one, whole envelope blocks
    // taken at once where every value in them is finite.
    extent_ = CurveExtent{};
    const std::size_t n = data_.Count;
    const bool uniform = data_.X == nullptr;
    for (std::size_t i = 0; i < n && extent_.XAscending; ++i) {
        const double x = data_.XAt(i);
        if (!std::isfinite(x) || (i > 0 && x < data_.XAt(i - 1)))
            extent_.XAscending = false;
        if (uniform && i >= 1)
            break; // equal steps: the first step tells
    }
    if (uniform && n > 0 && !std::isfinite(data_.XAt(n - 1)))
        extent_.XAscending = false;

    const MinMaxEnvelope* env = data_.Envelope;
    const std::size_t block = env && !env->Empty() ? env->BlockSize() : n + 1;
    auto take = [&](double x, double y) { extent_.Include(x, y); };
    for (std::size_t first = 0; first < n; first += block) {
        const std::size_t last = std::min(n, first + block);
        const std::size_t b = first / block;
        const bool wholeBlockUsable = env && b < env->Lo.size() && std::isfinite(env->Lo[b]) &&
                                      std::isfinite(env->Hi[b]) && uniform &&
                                      std::isfinite(data_.XAt(first)) && std::isfinite(data_.XAt(last - 1));
        if (wholeBlockUsable) {
            // Values of a block lie between its low and high; X of a uniform series at its ends.
            take(data_.XAt(first), env->Lo[b]);
            take(data_.XAt(last - 1), env->Hi[b]);
            continue;
        }
        for (std::size_t i = first; i < last; ++i)
            take(data_.XAt(i), data_.YAt(i));
    }
}

void TCurve::SetPoints(std::vector<double> X, std::vector<double> Y)
{
    if (X.size() != Y.size())
        throw std::invalid_argument("TCurve::SetPoints: X and Y differ in length");
    series_ = TCurveSeries{};
    x_ = std::move(X);
    y_ = std::move(Y);
    BuildEnvelope(y_.data(), y_.size(), OwnEnvelopeShift, envelope_);
    PointToOwnArrays();
    ExtentFromScratch();
    data_.XAscending = extent_.XAscending;
    Repaint();
}

void TCurve::SetSeries(TCurveSeries series)
{
    if (!series.Y && !series.Pcm)
        series.Count = 0;
    x_ = {};
    y_ = {};
    series_ = std::move(series);
    data_ = CurveData{series_.X, series_.X0, series_.Dx, series_.Y, series_.Count, false, nullptr, series_.Pcm};
    if (series_.Envelope && !series_.Envelope->Empty()) {
        envelope_ = {};
        data_.Envelope = series_.Envelope;
    } else {
        // Short series (a live block) are cheap to measure; a long one should bring its own.
        if (series_.Pcm)
            BuildEnvelope(series_.Pcm, series_.Count, OwnEnvelopeShift, envelope_);
        else
            BuildEnvelope(series_.Y, series_.Count, OwnEnvelopeShift, envelope_);
        data_.Envelope = &envelope_;
    }
    ExtentFromScratch();
    data_.XAscending = extent_.XAscending;
    Repaint();
}

void TCurve::Reserve(std::size_t count)
{
    TakeOwnership();
    x_.reserve(count);
    y_.reserve(count);
    PointToOwnArrays();
}

void TCurve::Clear()
{
    series_ = TCurveSeries{};
    if (x_.capacity() > KeepCapacity) {
        x_ = {};
        y_ = {};
        envelope_ = {};
    } else {
        x_.clear();
        y_.clear();
        envelope_.Lo.clear();
        envelope_.Hi.clear();
    }
    extent_ = CurveExtent{};
    PointToOwnArrays();
    Repaint();
}

TCurvePoint TCurve::GetPoint(int Index) const
{
    if (Index < 0 || Index > LastIndex())
        return {};
    return {data_.XAt(std::size_t(Index)), data_.YAt(Index)};
}

void TCurve::Assign(const TCurve& Source)
{
    setColorGraph(Source.ColorGraph());
    setThickLine(Source.ThickLine());
    setDetails(Source.Details());
}

int TCurve::Index() const
{
    if (!collection_)
        return -1;
    for (int i = 0; i < collection_->Count(); ++i) {
        if (collection_->items_[i].get() == this)
            return i;
    }
    return -1;
}

void TCurve::Changed()
{
    if (collection_)
        collection_->Update(this);
}

void TCurve::Repaint()
{
    ++revision_; // called whenever the points change
    if (collection_ && collection_->OwnerGraph())
        collection_->OwnerGraph()->Invalidate();
}

// ---------------------------------------------------------------------------------------------
// TCurves

TCurves::TCurves(TGraphM* AGraph) : ownerGraph_(AGraph) {}

TCurves::~TCurves() = default;

TCurve* TCurves::Add()
{
    std::unique_ptr<TCurve> curve =
        ownerGraph_ ? ownerGraph_->CreateCurve(this) : std::make_unique<TCurve>(this);
    curve->collection_ = this;
    items_.push_back(std::move(curve));
    Update(nullptr);
    return items_.back().get();
}

TCurve* TCurves::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
    return items_[Index].get();
}

void TCurves::Delete(int Index)
{
    Items(Index); // range check
    items_.erase(items_.begin() + Index);
    Update(nullptr);
}

void TCurves::Clear()
{
    items_.clear();
    Update(nullptr);
}

void TCurves::Assign(const TCurves& Source)
{
    if (&Source == this)
        return;
    items_.clear();
    for (const auto& item : Source.items_)
        Add()->Assign(*item);
    Update(nullptr);
}

void TCurves::Update(TCurve*)
{
    if (ownerGraph_)
        ownerGraph_->Invalidate();
}

