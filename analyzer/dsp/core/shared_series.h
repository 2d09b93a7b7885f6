#pragma once
// A series that the analysis writes and its readers keep. Readers take snapshot(): a shared,
// immutable series that never changes under them. The writer asks for refill() (the same
// fields with the arrays emptied) or edit() (everything kept); either gives storage that no
// reader holds: the old storage when nobody else has it (no allocation in the steady state),
// a new object otherwise. Every write bumps Version. One writer thread.
#include "series.h"

#include <memory>

inline void ClearArrays(TYSeries& s)
{
    s.Y.clear();
    std::vector<std::int16_t>().swap(s.Pcm); // only a loaded file has these: let them go
    s.Envelope = {};
}
inline void ClearArrays(TXYSeries& s)
{
    s.X.clear();
    s.Y.clear();
}
inline void ClearArrays(TBSeries& s)
{
    s.B.clear();
}
// The fields of a series without its arrays (what a refill keeps).
inline TYSeries ShellOf(const TYSeries&)
{
    return {};
}
inline TXYSeries ShellOf(const TXYSeries& s)
{
    TXYSeries shell;
    shell.Text = s.Text;
    return shell;
}
inline TBSeries ShellOf(const TBSeries&)
{
    return {};
}

template <class Series> class SharedSeries {
public:
    // Above this capacity an emptied array is given back instead of kept for the next refill:
    // live blocks reuse a few kilobytes, a loaded file's hundreds of megabytes must go.
    static constexpr std::size_t KeepCapacityBytes = 1 << 20;

    SharedSeries() : p_(std::make_shared<Series>()) {}

    const Series& operator*() const { return *p_; }
    const Series* operator->() const { return p_.get(); }
    std::shared_ptr<const Series> snapshot() const { return p_; }

    Series& refill()
    {
        if (p_.use_count() > 1) {
            p_ = std::make_shared<Series>(ShellOf(*p_));
        } else if (Large(*p_)) {
            Series shell = ShellOf(*p_);
            *p_ = std::move(shell);
        } else {
            ClearArrays(*p_);
        }
        p_->Version = ++version_;
        return *p_;
    }

    Series& edit()
    {
        if (p_.use_count() > 1)
            p_ = std::make_shared<Series>(*p_);
        p_->Version = ++version_;
        return *p_;
    }

    // Replaces the whole series (a loaded file made elsewhere) without copying its arrays.
    void assign(Series&& s)
    {
        p_ = std::make_shared<Series>(std::move(s));
        p_->Version = ++version_;
    }

private:
    static bool Large(const TYSeries& s)
    {
        return s.Y.capacity() * sizeof(double) + s.Pcm.capacity() * sizeof(std::int16_t) > KeepCapacityBytes;
    }
    static bool Large(const TXYSeries& s)
    {
        return (s.X.capacity() + s.Y.capacity()) * sizeof(double) > KeepCapacityBytes;
    }
    static bool Large(const TBSeries& s) { return s.B.capacity() > KeepCapacityBytes; }

    std::shared_ptr<Series> p_;
    std::uint64_t version_ = 0;
};
