/*
 * Keeps pieces, each applying one delay from its first sample on. arrived appends a piece when a
 * block comes late, and secondsAt searches the pieces from the newest.
 */
#include "sound_clock.h"

void SoundClock::arrived(std::size_t count, double now)
{
    const double soundEnd = double(samples_ + (long long)count) / rate_ + pieces_.back().delay;
    if (now - soundEnd > GapSeconds)
        pieces_.push_back({samples_, now - double(samples_ + (long long)count) / rate_});
    samples_ += (long long)count;
}

double SoundClock::secondsAt(long long sample) const
{
    auto piece = pieces_.rbegin();
    while (piece + 1 != pieces_.rend() && piece->firstSample > sample)
        ++piece;
    return double(sample) / rate_ + piece->delay;
}
