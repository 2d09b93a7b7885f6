// Test sound for bench/compare_multimon.sh, made from the keypad table of the library:
//
//   dtmf_corpus keys OUT.wav KEYS [--tone MS] [--gap MS] [--offset PERCENT] [--twist DB]
//                    [--snr DB] [--band LO-HI] [--rate HZ] [--bits 8|16] [--seed N]
//       200 ms of silence, then each key's two tones for --tone ms followed by --gap ms of
//       silence, then 200 ms of silence. Each tone peaks at 0.2 of full scale (--twist: the
//       column tone's level over the row tone's, split evenly); --offset moves both tones;
//       --snr adds white noise of that power below the two tones' power over the whole file;
//       with --band the noise is limited to that band (a telephone line's 300-3400) first.
//   dtmf_corpus dyads OUT.wav SECONDS [--rate HZ] [--seed N]
//       musical dyads whose two fundamentals fall on a key's tones (within 1.5 %), played by
//       instruments with harmonics: sawtooth, square, clarinet-like, plucked string, bowed
//       string and organ timbres, 0.1 to 1.2 s notes with attack and release.
// The WAV files are mono.
#include "dtmf_keys.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr double Amp = 0.2;

struct Options {
    double toneMs = 100, gapMs = 100, offset = 0, twistDb = 0, snrDb = 1000;
    double bandLow = 0, bandHigh = 0; // Hz; 0, 0 for white noise
    int rate = 44100, bits = 16;
    unsigned seed = 1;
};

[[noreturn]] void Usage()
{
    std::fputs(
        "usage: dtmf_corpus keys OUT.wav KEYS [options] | dtmf_corpus dyads OUT.wav SECONDS [options]\n",
        stderr);
    std::exit(2);
}

void Write(const std::string& path, const std::vector<double>& x, int rate, int bits)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | (bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "dtmf_corpus: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        std::exit(1);
    }
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_writef_double(f, x.data(), sf_count_t(x.size()));
    sf_close(f);
}

void AppendSilence(std::vector<double>& x, double ms, int rate)
{
    x.insert(x.end(), std::size_t(std::lround(ms * rate / 1000)), 0.0);
}

// A windowed-sinc band-pass (Blackman, 20 ms long: edges about 150 Hz wide).
std::vector<double> BandPass(const std::vector<double>& x, double low, double high, int rate)
{
    const int half = rate / 100;
    std::vector<double> h(std::size_t(2 * half + 1));
    for (int k = -half; k <= half; ++k) {
        auto lowPass = [&](double hz) {
            const double w = 2 * hz / rate;
            return k == 0 ? w : std::sin(std::numbers::pi * w * k) / (std::numbers::pi * k);
        };
        const double a = std::numbers::pi * (k + half) / half;
        h[std::size_t(k + half)] = (lowPass(high) - lowPass(low)) * (0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a));
    }
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t j = 0; j < h.size() && j <= i; ++j)
            y[i] += h[j] * x[i - j];
    return y;
}

std::vector<double> Keys(const std::string& keys, const Options& o)
{
    std::vector<double> x;
    AppendSilence(x, 200, o.rate);
    const double ampLow = Amp * std::pow(10, -o.twistDb / 40), ampHigh = Amp * std::pow(10, o.twistDb / 40);
    double power = 0;
    for (char k : keys) {
        int row = 0, column = 0;
        if (!DtmfKeypadPosition(k, row, column)) {
            std::fprintf(stderr, "dtmf_corpus: '%c' is not a key\n", k);
            std::exit(2);
        }
        const double lo = DtmfRowTonesHz[std::size_t(row)] * (1 + o.offset / 100);
        const double hi = DtmfColumnTonesHz[std::size_t(column)] * (1 + o.offset / 100);
        const long n = std::lround(o.toneMs * o.rate / 1000);
        for (long i = 0; i < n; ++i) {
            const double t = double(i) / o.rate;
            x.push_back(ampLow * std::sin(2 * std::numbers::pi * lo * t) +
                        ampHigh * std::sin(2 * std::numbers::pi * hi * t));
        }
        power = (ampLow * ampLow + ampHigh * ampHigh) / 2;
        AppendSilence(x, o.gapMs, o.rate);
    }
    AppendSilence(x, 200, o.rate);
    if (o.snrDb < 999) {
        std::mt19937 rng(o.seed);
        std::normal_distribution<double> gauss(0, 1);
        std::vector<double> noise(x.size());
        for (double& v : noise)
            v = gauss(rng);
        if (o.bandHigh > 0)
            noise = BandPass(noise, o.bandLow, o.bandHigh, o.rate);
        double noisePower = 0;
        for (double v : noise)
            noisePower += v * v;
        noisePower /= double(noise.size());
        const double gain = std::sqrt(power / std::pow(10, o.snrDb / 10) / noisePower);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += gain * noise[i];
    }
    return x;
}

// Partial amplitudes (fundamental first) of the instruments.
std::vector<double> Timbre(int kind, int partials)
{
    std::vector<double> a(std::size_t(partials), 0.0);
    for (int h = 1; h <= partials; ++h) {
        double v = 0;
        switch (kind) {
        case 0: v = 1.0 / h; break;                             // sawtooth
        case 1: v = h % 2 ? 1.0 / h : 0; break;                 // square
        case 2: v = h % 2 ? 1.0 / h : 0.3 / h; break;           // clarinet-like: odd, some even
        case 3: v = std::pow(0.7, h - 1); break;                // plucked string, bright
        case 4: v = 1.0 / (1 + 0.5 * (h - 1) * (h - 1)); break; // bowed string, mellow
        default: v = h <= 4 ? std::vector<double>{1, 0.6, 0.5, 0.3}[std::size_t(h - 1)] : 0; // organ
        }
        a[std::size_t(h - 1)] = v;
    }
    return a;
}

std::vector<double> Dyads(double seconds, const Options& o)
{
    std::mt19937 rng(o.seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> x;
    const std::size_t total = std::size_t(seconds * o.rate);
    while (x.size() < total) {
        const int row = int(u(rng) * 4), column = int(u(rng) * 4), kind = int(u(rng) * 6);
        const double lo = DtmfRowTonesHz[std::size_t(row)] * (1 + (u(rng) - 0.5) * 0.03);
        const double hi = DtmfColumnTonesHz[std::size_t(column)] * (1 + (u(rng) - 0.5) * 0.03);
        const double dur = 0.1 + u(rng) * 1.1, attack = 0.005 + u(rng) * 0.03, release = 0.02 + u(rng) * 0.1;
        const double level = 0.3 * std::pow(10, -u(rng) * 1.5);
        const double balance = std::pow(10, (u(rng) - 0.5) * 8 / 20);
        const std::vector<double> partials = Timbre(kind, 12);
        const long n = std::lround(dur * o.rate);
        const double decay = kind == 3 ? 3.0 : 0.0;
        for (long i = 0; i < n; ++i) {
            const double t = double(i) / o.rate;
            const double env = std::min({1.0, t / attack, (dur - t) / release}) * std::exp(-decay * t);
            double v = 0;
            for (std::size_t h = 0; h < partials.size(); ++h) {
                if (partials[h] == 0)
                    continue;
                const double k = double(h + 1);
                if (k * hi < 0.45 * o.rate)
                    v += balance * partials[h] * std::sin(2 * std::numbers::pi * k * hi * t + h);
                if (k * lo < 0.45 * o.rate)
                    v += partials[h] * std::sin(2 * std::numbers::pi * k * lo * t + 2 * h);
            }
            x.push_back(level * env * v / 3);
        }
        AppendSilence(x, u(rng) * 150, o.rate);
    }
    return x;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        Usage();
    const std::string mode = argv[1], out = argv[2], what = argv[3];
    Options o;
    for (int i = 4; i < argc; i += 2) {
        if (i + 1 >= argc)
            Usage();
        const std::string name = argv[i];
        const double v = std::atof(argv[i + 1]);
        if (name == "--tone")
            o.toneMs = v;
        else if (name == "--gap")
            o.gapMs = v;
        else if (name == "--offset")
            o.offset = v;
        else if (name == "--twist")
            o.twistDb = v;
        else if (name == "--snr")
            o.snrDb = v;
        else if (name == "--band") {
            if (std::sscanf(argv[i + 1], "%lf-%lf", &o.bandLow, &o.bandHigh) != 2 || o.bandLow >= o.bandHigh)
                Usage();
        } else if (name == "--rate")
            o.rate = int(v);
        else if (name == "--bits")
            o.bits = int(v);
        else if (name == "--seed")
            o.seed = unsigned(v);
        else
            Usage();
    }
    if (mode == "keys")
        Write(out, Keys(what, o), o.rate, o.bits);
    else if (mode == "dyads")
        Write(out, Dyads(std::atof(what.c_str()), o), o.rate, o.bits);
    else
        Usage();
    return 0;
}
