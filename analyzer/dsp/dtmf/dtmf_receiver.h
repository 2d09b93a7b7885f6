#pragma once
// A DTMF receiver for recorded or live sound at any sample rate from 8000 Hz up: feed samples
// in pieces of any size, get key-down and key-up with their times.
//
// How it works. The signal is cut into sub-blocks of 3.125 ms. For each sub-block a bank of
// Goertzel filters gives the complex amplitude at the eight keypad tones, at their second and
// third harmonics, at half of each tone, and the sub-block's sum and energy. The halves are
// there for the verifier: they reach down to 190 Hz, where a note lies whose upper partials
// play a key's pair (the 4th and 7th of F3 are key 1) and which nothing else would see.
// Every 6.25 ms, the last eight sub-blocks (25 ms) are judged together:
//   - each tone's frequency offset comes from the phase advance from one sub-block to the next
//     (coarse, unambiguous to 160 Hz) and from the first half of the span to the second (fine);
//     the sub-blocks are summed coherently after undoing that offset (clamped to 3 %), which
//     gives the tone's level over 25 ms (40 Hz resolution) whatever its offset;
//   - the detector: the strongest row tone and the strongest column tone must be
//       within 2 % of their nominal frequency (offsets of 1.5 % pass, 3.5 % fail),
//       at least -50 dBFS each,
//       within 10 dB of each other (twist, either way),
//       8 dB above every other tone of their group (relative peak), unless that tone is
//       no more than white noise would give (5 times the rest's energy per bin, the rest
//       counted at most 10 times the weaker tone's energy: see the verifier),
//       together at least 12 % of the energy of the 25 ms (white noise 6 dB above the tones
//       still passes),
//       without a second or third harmonic stronger than -15 dB of the tone, unless it is
//       lost in the noise (a row tone's second harmonic within 200 Hz of the column tone, in
//       keys 1, 3 and b, reads that tone's smear through a codec: see the verifier; it may be
//       6 dB stronger when the tones hold 65 % of the span),
//       without a partial at half the row tone stronger than -15 dB of it, unless it is lost
//       in the noise: the row tone is then a note's second or fourth partial (F4 and F3 hold
//       697 Hz so), and 350 to 470 Hz is where a key has nothing;
//   - the verifier, for a key that is not yet down: the two tones, as measured, are taken out
//     of every probe's sub-blocks (their leakage into each probe is known from the Goertzel
//     kernel), and what remains is resolved to 40 Hz by an 8-point transform over the span.
//     That is everything else from 80 Hz (mains hum below) to the keypad tones' harmonics:
//     other partials of a voice or an instrument, a third note, a bass line, a tone that
//     glides or starts inside the span. Each tone is taken out with its level following a
//     straight line over the span, read from its own probe: a voice codec codes each frame
//     (10 ms G.729, 20 ms GSM and AMR, 30 ms G.723.1) and sub-frame apart, and a tone's
//     level steps or slides from one to the next. The strongest bin must be 9 dB
//     below the weaker tone unless it is no more than white noise would give: 12 times the
//     noise per bin, the noise being read as the bins' median over ln 2 (the median of white
//     noise's bins), and at most the rest's energy and at most 10 times the weaker tone's
//     energy. Noise beyond that (6 dB above the tones, the most a key must stand, and 1 dB to
//     spare) is more than a key is promised to stand, and sound that fills the band as noise
//     does without being noise (an orchestra on a telephone line) then gets no allowance. That
//     promise holds for a 44.1 kHz file, whose noise spreads over 22 kHz. What a tone's filter
//     picks up is the noise near it, and at a lower rate the same noise near the tones is less
//     in all: at 8 kHz, noise 1.4 dB under the tones. The cap falls with the rate, to 10 times
//     1.5 times rate / 44100 (1.8 dB to spare): at 8 kHz a pair inside music that fills the
//     line as noise 6 dB above it would gets no allowance. The same cap holds for the
//     detector's allowances. A codec also gets a tone's level and phase wrong per
//     sub-frame (5 ms in AMR, G.729 and GSM), which spreads the tone over 200 Hz either side
//     of it: when the tones hold at least 65 % of the span's energy (keys through a codec,
//     even after noise 10 dB down; AMR at 4.75 kbit/s leaves a 50 ms key a third of its own
//     error), bins within 200 Hz of a tone may be 6 dB stronger; below that share the rest
//     is other sound, and a note next to a tone is what the verifier is there to see;
//   - noise, lastly, was there before the key: a key adds its tones to what the line carries.
//     When spans of a key passed only on the noise allowance while the tones held less than
//     60 % of them, the line's power over the 25 ms that end 6 ms before the tones began
//     may be at most 2 dB above the rest's power under them. Louder sound that falls away
//     as the pair comes in (a chord changing, a note taking over; music on a telephone line)
//     is no noise. Where the tones began is stepped back from where the key's pair first
//     sounded, but not more than a span before the first span that found it. Above 60 %
//     a codec at a low rate spends itself on the tones and may code the noise under them
//     weaker than before them, and nothing is asked;
//   - and before any key, the line held its own sound: silence, noise, its own tones (a dial
//     tone plays up to the first key) or the gap after another key. Two notes on a key's pair
//     that come in as a louder chord gives way to them (music on a telephone line) do not
//     come onto a quiet line. Where the pair began (stepped back over every sub-block where it
//     already sounded: other sound may hide a key's start, as a dial tone does that the
//     exchange stops only once it has heard the key), the quietest 19 ms of the line that end
//     6 to 25 ms before it must be at most 2 dB above the rest under the tones (noise that
//     stays), or hold in the keypad's band (the eight tones' probes, averaged) at least 10 dB
//     less than one of the key's tones: a dial tone (350 to 450 Hz) lies below that band. The
//     nearest stretches may hold a codec's onset of the tones (over a frame, 20 to 30 ms), and
//     a key 40 ms after another leaves them clear of that one;
//   - a key that came onto noise (the first of those two) is held back until it ends: a key's
//     two tones come from one generator and stop together, while two notes that sounded as a
//     key among other music go on after the sound around them has changed. When such a key
//     ends because its spans fail for 50 ms, with its pair not silent, one of the spans from
//     6 ms after the last that found it must hold neither tone within 10 dB of its level and
//     10 dB over the noise under the key; otherwise it was no key. A key held back is
//     reported, with its own times, when it ends or 0.2 s after it was found, whichever
//     comes first;
//   - a key sounds from such a span on; before it is reported, two failing spans in a row drop
//     it, except where its sound stops dead (below 1 % of its energy right after it sounded,
//     and no longer than 25 ms ago): a packet lost on the way and the line's silence put in
//     its place, which a 50 ms tone may have in its middle; such a span neither counts for
//     the key nor against it. Nor does a span where the key's pair holds 65 % of the energy
//     (as through a codec) with one tone more than 2 % off and the other within 2 %: a codec's
//     long-term predictor repeats the sound one pitch lag back, and a lag that fits one tone
//     need not fit the other, which then comes out shifted for a frame (through AMR-NB at
//     12.2 kbit/s, 941 Hz read 3 to 5 % high for 20 ms); the key is not reported in such a
//     span, and its offsets are averaged over the spans that verified it. Once reported, it
//     ends when its pair has been silent in 10 of the last 12 sub-blocks (37.5 ms), another
//     key comes, or spans fail for 50 ms: breaks of 20 ms (a packet or codec frame lost on
//     the way, and the line's silence put in its place) are bridged and gaps of 40 ms are not.
// A key is reported once three spans have passed the verifier and its tone pair has sounded for
// 24 ms, measured on the sub-blocks (each counts with the share of its level against the key's
// level over 25 ms, once 30 % of the noise a sub-block picks up is taken off its tones: noise
// would lengthen a short pair; while the pair rises toward the key's level, as a codec brings
// it in over a frame, each sub-block no weaker than the one before counts whole): 40 ms tones
// pass even in noise, 20 ms ones do not, and a low-rate codec, which shortens a 50 ms tone by a
// frame's onset, leaves enough. Its tones' offsets, averaged over those spans, must be within
// 1.6 %: a key is at most 1.5 % off (a span that holds its start reads it nearer its nominal,
// not further), while notes in tune (A = 440 Hz) sit 1.7 to 1.8 % off keypad tones (G5 is
// 770 Hz + 1.8 %, G#6 1633 Hz + 1.7 %) and a dyad of them holds its offsets from span to span.
// The two averaged offsets must also lie within 2 % of each other: a key's tones come from one
// generator, whose error moves them alike or nearly so (a keypad chip divides one crystal's
// clock, and each of its tones is within 0.75 % of nominal; a low-rate codec moves them a
// little more: through Opus at 6 kbit/s they come out up to 1.8 % apart), while two notes each
// go their own way out of tune (G5 and E6 played to A = 439 Hz are key 5, +1.6 % and -1.5 %).
// Its down time is where the tones start and its up time where they end, to a fraction of a
// sub-block.
//
// One receiver belongs to one thread. The filter bank and the decision are separate classes so
// that the bank (nearly all the work) can run over several stretches of a stream at once.
// Where each part is: the bank in dtmf_filter_bank.cpp, the judge in dtmf_judge.cpp, the
// verifier in dtmf_verify.cpp, the run from span to span in dtmf_track.cpp, and every limit
// named above in dtmf_receiver_limits.h.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

struct DtmfEvent {
    bool down = false;    // key-down, or key-up
    char key = 0;         // from DtmfKeypad (letters lower case)
    long long sample = 0; // where the tones start (down) or end (up), in samples from the start
};

// Eight keypad tones, then their second and third harmonics, then half of each tone.
inline constexpr int DtmfProbeCount = 32;

// What the filter bank gives for one sub-block: the amplitude of each probe frequency as
// sum x[n] e^{-i w n} over the sub-block's samples (n from 0 at its first sample), and the
// sum and the sum of squares of the samples.
struct DtmfSubBlock {
    std::array<float, DtmfProbeCount> re{}, im{};
    float sum = 0, energy = 0;
};

class DtmfFilterBank {
public:
    // Throws std::invalid_argument for a rate below MinSampleRate.
    explicit DtmfFilterBank(double sampleRate);

    static constexpr double MinSampleRate = 8000;
    double sampleRate() const { return rate_; }
    // Samples per sub-block.
    int subBlockLength() const { return length_; }
    // The probe frequency, Hz (0 for a harmonic above 0.45 of the rate: not measured).
    double probeHz(int probe) const { return hz_[std::size_t(probe)]; }

    // `count` whole sub-blocks of `samples` (full scale 1) into `out`. No state: stretches of
    // a stream may be analysed in any order.
    void analyse(const float* samples, std::size_t count, DtmfSubBlock* out) const;

private:
    double rate_;
    int length_;
    std::array<double, DtmfProbeCount> hz_{};
    // Per probe: 2 cos w, and e^{-i w (L - 1)}, cos w, sin w to finish a sub-block.
    alignas(32) std::array<float, DtmfProbeCount> coef_{};
    std::array<float, DtmfProbeCount> finishRe_{}, finishIm_{}, cos_{}, sin_{};
};

class DtmfDecision {
public:
    static constexpr int Span = 8; // sub-blocks judged together: 25 ms
    static constexpr int Hop = 2;  // sub-blocks from one judgement to the next

    struct Hit {
        char key = 0; // from DtmfKeypad, 0 for none
        int row = 0, column = 0;
        float level = 0; // the pair's amplitude per sub-block (geometric mean of the two tones)
        // For the verifier: row and column tone as summed over the span (offset undone), the
        // offset undone in radians per sub-block, and the energy of the rest of the span.
        float re[2]{}, im[2]{}, turn[2]{};
        float rest = 0;
        float share = 0;     // the two tones' share of the span's energy
        float restPower = 0; // the span's power less the tones', per sample
        // No key (key 0): the pair held the span as a key through a codec does, with one tone
        // off by more than the tolerance and the other within it (see the header). `row` and
        // `column` are the pair's.
        bool drifted = false;
    };

    explicit DtmfDecision(const DtmfFilterBank& bank);

    // The judgement of the Span consecutive sub-blocks at `span`. No state: spans may be judged
    // in any order, on any thread.
    Hit judge(const DtmfSubBlock* span) const;
    // Whether the span that gave `hit` holds nothing else of weight besides its two tones (see
    // the header); `excused` is set when something was let pass only as noise. No state.
    bool verify(const DtmfSubBlock* span, const Hit& hit, bool* excused = nullptr) const;

    // The next sub-block of the stream; events are appended to `events`. Every Hop-th
    // sub-block (once Span have come) ends a span that is judged here, or by the caller who
    // hands the judgement in.
    void push(const DtmfSubBlock& block, std::vector<DtmfEvent>& events);
    void push(const DtmfSubBlock& block, const Hit& judged, std::vector<DtmfEvent>& events);
    // True when pushing the sub-block with this index (from 0) ends a span to judge.
    static bool EndsSpan(long long index) { return index + 1 >= Span && (index + 1) % Hop == 0; }
    // End of the stream: a key still down goes up.
    void finish(std::vector<DtmfEvent>& events);

    // What the last judged span found (a keypad character, or 0).
    char lastHit() const { return lastHit_; }
    long long subBlocks() const { return pushed_; }

private:
    struct Tone {
        float energy = 0; // coherent over the span, offset undone
        float re = 0, im = 0;
        float offsetHz = 0;           // measured offset, Hz
        float turn = 0;               // the offset undone, radians per sub-block
        float unitRe = 1, unitIm = 0; // e^{-i turn}
    };
    // The probe's sub-blocks on one time axis (the k-th turned by e^{-i w L k}).
    struct Aligned {
        float re[Span], im[Span];
    };
    Aligned align(const DtmfSubBlock* span, int probe) const;
    // A tone's energy over the span with its own offset undone, or, for a harmonic or a half,
    // with `times` the offset of its tone and the span tapered.
    Tone measure(const Aligned& a, int probe, const Tone* tone = nullptr, float times = 1) const;
    // |C|^2 of the run's row and column tone in a sub-block; the pair's amplitude is the
    // geometric mean of the two |C|.
    struct PairPower {
        float row = 0, column = 0;
        float amplitude() const { return std::sqrt(std::sqrt(row * column)); }
    };
    PairPower pairPower(const DtmfSubBlock& b) const;
    // The run of spans that found one key: where it starts, what its verified spans add, whether
    // its pair sounds in each sub-block, and when the key goes down and up.
    void track(Hit hit, const DtmfSubBlock* span, std::vector<DtmfEvent>& events);
    void startRun(const Hit& hit, long long spanFirst);
    void countVerified(const Hit& hit, bool excused);
    void followPair(long long spanFirst);
    // How long the run's pair has sounded before the key is down: the sub-blocks, each with its
    // share of the key's level, and the first of them.
    struct Sounded {
        double subBlocks = 0;
        long long firstOn = -1;
        float firstShare = 0;
    };
    Sounded soundedSoFar() const;
    // Whether the offsets averaged over the verified spans are a key's (see the header).
    bool offsetsFitAKey() const;
    // Whether the run's pair stops dead in `span`, no longer ago than a lost packet lasts.
    bool packetLost(const DtmfSubBlock* span) const;
    // Keeps what the noise check needs of the sub-block being pushed.
    void remember(const DtmfSubBlock& block);
    // Where the run's tones began: its first sounding sub-block, stepped back over those
    // before it where the pair already sounded (the run may have begun late).
    long long tonesBegan(long long firstOn) const;
    // The line over `count` sub-blocks that end `margin` sub-blocks before `start` (the oldest
    // kept, where those are no longer kept): its power per sample, and the keypad tones' |C|^2
    // per sub-block averaged over the eight. Power -1 where the stream had not begun.
    struct Line {
        double power = -1, keypad = 0;
    };
    Line lineBefore(long long start, int margin, int count) const;
    // Whether the line held, before the tones began at `start`, no more than the noise the
    // run's spans were excused for (see the header).
    bool noiseWasThereBefore(long long start) const;
    // What the line held in the moments before the tones began at `start`: sound a key does
    // not come onto, silence or nothing of weight in the keypad's band, or noise as loud as
    // what stays under the tones.
    enum class Before { Busy, Quiet, Noise };
    Before lineBeforeTones(long long start) const;
    // Whether either of the key's tones, summed over `span` at its frequency, still sounds
    // near its level and well over the noise under the key.
    bool toneGoesOn(const DtmfSubBlock* span) const;
    // The key-down of a key held back, if there is one.
    void reportHeld(std::vector<DtmfEvent>& events);
    // Ends the run; a key held back is reported, or refused when `refuseHeld`.
    void endRun(std::vector<DtmfEvent>& events, bool refuseHeld = false);

    int length_;
    double rate_;
    double maxNoiseOverTone_; // the most noise counted as noise, times the weaker tone's energy
    std::array<double, DtmfProbeCount> hz_{};
    std::array<float, DtmfProbeCount> stepRe_{}, stepIm_{}; // e^{-i w L}: one sub-block on
    std::array<float, DtmfProbeCount> unitRe_{}, unitIm_{}; // e^{-i w}: one sample on
    std::array<float, DtmfProbeCount> measured_{};          // 1 for a probe the bank measures, else 0
    std::array<std::array<float, DtmfProbeCount>, Span> turnRe_{}, turnIm_{}; // e^{-i w L k}
    std::array<float, DtmfProbeCount> maxTurn_{}; // largest offset undone, radians per sub-block
    std::array<std::array<float, DtmfProbeCount>, Span> binHz_{}; // the verifier's bin j of probe p, Hz
    // The last Span sub-blocks, twice, so that they can be read as one array.
    std::array<DtmfSubBlock, 2 * Span> ring_{};
    long long pushed_ = 0;
    char lastHit_ = 0;

    // The run of spans that found the same key.
    char runKey_ = 0;
    int runRow_ = 0, runColumn_ = 0;
    int misses_ = 0;                // failing spans in a row
    int verified_ = 0;              // spans of the run that passed the verifier
    float offsetSum_[2]{};          // their row and column tones' offsets, shares of the frequency
    std::uint32_t quiet_ = 0;       // per recent sub-block of the run, newest lowest: the pair is silent
    float reference_ = 0;           // the key's level per sub-block, at its best
    std::vector<PairPower> levels_; // per sub-block of the run until the key is down
    long long runFirst_ = 0;        // index of the run's first sub-block
    long long runEnd_ = 0;          // one past the last sub-block taken into the run
    bool down_ = false;
    long long lastOn_ = -1; // last sub-block where the pair sounded
    float lastOnShare_ = 0;
    double excusedNoise_ = 0; // summed power of the rest in verified spans excused as noise
    int excusedSpans_ = 0;
    double restSum_ = 0; // power per sample of the rest in the run's verified spans, summed
    int restSpans_ = 0;
    long long pairFirst_ = 0;  // the first span that found the pair, in this run or one it resumed
    long long toneStart_ = -1; // where the run's tones began, once known
    // A key that came over noise is down but held back until it ends (or has lasted a while):
    // its tones must then stop together.
    bool heldBack_ = false;
    long long heldStart_ = 0;   // its down time, samples
    long long downAt_ = 0;      // the sub-block count when it went down
    float toneEnergy_[2]{};     // row and column tone over a span that found the key, at their best
    long long lastHitEnd_ = 0;  // one past the last sub-block of the last span that found it
    bool tonesStopped_ = false; // a span since then held neither tone
    // The last run that ended without its key going down.
    char droppedKey_ = 0;
    long long droppedAt_ = 0, droppedPairFirst_ = 0, droppedToneStart_ = -1;

    // The last sub-blocks' energy (mean taken off) and keypad tones' |C|^2.
    static constexpr int History = 64;
    struct Past {
        float energy = 0;
        std::array<float, 8> tone{};
    };
    std::array<Past, History> past_{};
};

// Filter bank and decision together, for one stream.
class DtmfReceiver {
public:
    explicit DtmfReceiver(double sampleRate);

    // Samples at full scale 1; events appended.
    void feed(const float* samples, std::size_t count, std::vector<DtmfEvent>& events);
    // End of the stream: the last partial sub-block is completed with silence.
    void finish(std::vector<DtmfEvent>& events);

    const DtmfFilterBank& bank() const { return bank_; }
    const DtmfDecision& decision() const { return decision_; }

private:
    DtmfFilterBank bank_;
    DtmfDecision decision_;
    std::vector<float> pending_;
    std::array<DtmfSubBlock, 16> blocks_{};
};
