#pragma once
// The receiver's limits, shared by its parts: the filter bank (dtmf_filter_bank.cpp), the judge
// of a span (dtmf_judge.cpp), its verifier (dtmf_verify.cpp) and the tracking of a key from span
// to span (dtmf_track.cpp). Why each limit is what it is: dtmf_receiver.h. Only the receiver's
// own files include this.
#include "dtmf_receiver.h"

#include <cmath>

namespace dtmf_receiver_limits {
constexpr double SubBlockSeconds = 0.003125;
constexpr double HarmonicLimitOfRate = 0.45; // harmonics above this share of the rate: not probed

// The limits of the decision (see the header).
constexpr double ToleranceShare = 0.02;      // measured offset, share of the nominal frequency
constexpr double TrackShare = 0.03;          // largest offset undone before summing
constexpr double MeanToleranceShare = 0.016; // offset averaged over the spans that verified a key
constexpr double ApartShare = 0.02;          // the two tones' averaged offsets from each other
constexpr double MinAmplitude = 0.00316;     // -50 dBFS
constexpr double MaxTwistDb = 10;            // either way
constexpr double RelativePeakDb = 8;         // over the other tones of the group
constexpr double RelativePeakOverNoise = 5;  // another tone weaker than this times the noise is noise
constexpr double MinToneShare = 0.12;        // of the span's energy
constexpr double HarmonicDb = 15;            // below the tone
constexpr double HarmonicOverNoise = 8;      // a harmonic weaker than this times the noise is noise
constexpr double HalfDb = 15;                // a partial at half a tone: below the tone
constexpr double HalfOverNoise = 8;          // and weaker than this times the noise is noise
constexpr double OtherDb = 9;                // the verifier: the rest's strongest bin below the weaker tone
constexpr double OtherOverNoise = 12;        // a bin weaker than this times the noise is noise
constexpr double LineNoiseDb = 2;            // the noise before a key: at most this above the rest under it
constexpr double LineNoiseBelowShare = 0.6;  // checked where the tones hold less than this share
constexpr int LineNoiseSubBlocks = 8;        // the noise before a key is read over 25 ms
constexpr int LineNoiseMargin = 2;           // ending this many sub-blocks before the tones
constexpr int QuietSubBlocks = 6;            // before any key, the line is read over 19 ms,
constexpr int QuietFarthest = 8;             // ending 2 to this many sub-blocks before the tones,
constexpr double QuietUnderToneDb = 10;      // its keypad band then this far under a tone will do
constexpr int StopSubBlocks = 2;             // a key over noise: from this long after its last span,
constexpr double GoesOnWithinDb = 10;        // a tone within this of its level
constexpr double GoesOnOverNoiseDb = 10;     // and this far over the noise under it goes on
constexpr double HoldBackSeconds = 0.2;      // such a key is reported when it ends, or this long after
constexpr double SmearHz = 200;              // a codec's smear of a tone: within one over its 5 ms sub-frame
constexpr double SmearDb = 6;                // is allowed this much more than other sound
constexpr double SmearShare = 0.65;          // when the tones hold at least this share of the span
constexpr double MaxNoiseOverTone = 10; // noise counts as noise up to this times the weaker tone's energy
constexpr double NoiseRate = 44100;     // at this rate, and at lower rates as much less as the rate is,
constexpr double NoiseRateSpare = 1.5;  // times this
constexpr int VerifiedSpans = 3;        // spans that passed the verifier before a key is down
constexpr double MinSeconds = 0.024;    // tone pair length for a key
constexpr double NoiseTakenOff = 0.3;   // of the noise a probe picks up in a sub-block, before it is measured
constexpr float SoundingShare = 0.5f;   // a sub-block sounds when its pair reaches this share
constexpr int QuietToEnd = 10;          // the pair silent in 10 of the last 12 sub-blocks ends a key
constexpr unsigned QuietWindow = 0xFFFu; // the last 12 sub-blocks
constexpr int MissesToEnd = 8;           // or this many failing spans in a row (50 ms)
constexpr int LostSubBlocks = 8;         // a lost packet of 20 ms and the sub-blocks it shares
constexpr double LostShare = 0.01;       // a sub-block this far below the key's energy is silence
constexpr int MissesToDrop = 2;          // before it is down, two failing spans drop a key

constexpr int Span = DtmfDecision::Span;

inline float DbPower(double db)
{
    return float(std::pow(10.0, db / 10));
}
} // namespace dtmf_receiver_limits
