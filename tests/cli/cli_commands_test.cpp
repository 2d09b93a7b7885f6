// dtmfscope-cli as a user runs it: each command's main path, and its answers to a missing
// file, a file that is not what it should be, and bad options.
#include "cli_test_files.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <fstream>
#include <iterator>

using namespace clitest;

namespace {
const std::string AllKeys = "123a456b789c*0#d";
const std::string AllKeysPrinted = "123A456B789C*0#D"; // letters print in upper case

std::string keysOf(const QString& decodeOutput)
{
    std::string keys;
    for (const QString& line : decodeOutput.split('\n', Qt::SkipEmptyParts))
        keys += line.section(' ', 1, 1).toStdString();
    return keys;
}

class CliTest : public ::testing::Test {
protected:
    std::string dir = tempDir();
    std::string file(const std::string& name) const { return dir + "/" + name; }
    QString qfile(const std::string& name) const { return QString::fromStdString(file(name)); }
};
} // namespace

// Every way a recording can come in gives the same keys: the rate, channels and sample
// format are brought to the capture format first.
TEST_F(CliTest, DecodeFindsEveryKeyInAnyFormat)
{
    struct Case {
        const char* name;
        int rate, format, channels;
    } cases[] = {
        {"s16-44100.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
        {"u8-44100.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},
        {"float-22050.wav", 22050, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1},
        {"s16-48000-stereo.flac", 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},
        {"s16-8000.wav", 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
        {"s16-6000.wav", 6000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1}, // resampled to 8000 Hz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSound(file(c.name), dtmfSequence(AllKeys, 100, 100, c.rate), c.rate, c.format, c.channels);
        for (const char* mode : {"", "--analyser"}) {
            SCOPED_TRACE(mode);
            if (*mode && c.rate < 8000)
                continue; // the analyser's 44.1 kHz capture format has no room for such files
            QStringList args = {"decode", qfile(c.name)};
            if (*mode)
                args.insert(1, mode);
            CliRun r = runCli(args);
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(keysOf(r.out), AllKeysPrinted);
        }
    }
}

TEST_F(CliTest, DecodePrintsEachPressOnceWithItsStart)
{
    // Keys at 0.1 s, 0.4 s and 0.7 s (100 ms tones, 200 ms gaps); "55" must stay two presses.
    writeSound(file("seq.wav"), dtmfSequence("155", 100, 200, 44100), 44100,
               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const double starts[] = {0.1, 0.4, 0.7};
    CliRun r = runCli({"decode", qfile("seq.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(lines[i].section(' ', 0, 0).toDouble(), starts[i], 0.003) << lines[i].toStdString();

    CliRun events = runCli({"decode", "--events", qfile("seq.wav")});
    EXPECT_EQ(events.out.count(" down\n"), 3) << events.out.toStdString();
    EXPECT_TRUE(events.out.contains(
        QRegularExpression("^0\\.(19[7-9]|20[0-3]) 1 up$", QRegularExpression::MultilineOption)))
        << events.out.toStdString();

    for (const char* hop : {"2048", "1024", "512"}) {
        SCOPED_TRACE(std::string("--analyser --hop ") + hop);
        CliRun a = runCli({"decode", "--analyser", "--hop", hop, qfile("seq.wav")});
        ASSERT_EQ(a.exitCode, 0) << a.err.toStdString();
        lines = a.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3) << a.out.toStdString();
        for (int i = 0; i < 3; ++i) {
            double t = lines[i].section(' ', 0, 0).toDouble();
            // the first block holding part of the tone starts at most one block before it
            EXPECT_LE(t, starts[i]) << lines[i].toStdString();
            EXPECT_GT(t, starts[i] - 2048.0 / 44100) << lines[i].toStdString();
        }
    }
}

// A file cut short is decoded as far as it goes, with a warning on standard error (as sox
// does); only a file with no sound at all fails. analyze refuses such files, as before.
TEST_F(CliTest, DecodeWarnsAboutAFileCutShortAndDecodesWhatIsThere)
{
    const std::vector<float> keys = dtmfSequence("1234", 100, 100, 44100); // 0.1 s of quiet first
    writeSound(file("whole.wav"), keys, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeSound(file("whole.flac"), keys, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const auto bytesOf = [&](const std::string& name) {
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(file(name), std::ios::binary) << bytes;
    };
    const std::string wav = bytesOf("whole.wav"), flac = bytesOf("whole.flac");
    ASSERT_EQ(wav.substr(36, 4), "data");
    // Keys at 0.1, 0.3, 0.5 and 0.7 s: 0.45 s of sound holds the first two.
    const std::size_t cutAt = 44 + std::size_t(0.45 * 44100) * 2;
    write("cut.wav", wav.substr(0, cutAt));
    std::string huge = wav;
    huge.replace(40, 4, "\xff\xff\xff\xff"); // "4 GB of sound"
    write("4gb.wav", huge);
    write("cut.flac", flac.substr(0, flac.size() / 2));
    write("header-only.wav", wav.substr(0, 44));

    struct Case {
        const char* name;
        int exitCode;
        const char* keys; // "1234".. : the keys before the cut, however far FLAC's frames reach
        bool warned;
    };
    const Case cases[] = {
        {"whole.wav", 0, "1234", false}, {"whole.flac", 0, "1234", false}, {"cut.wav", 0, "12", true},
        {"4gb.wav", 0, "1234", true},    {"cut.flac", 0, "1234..", true},  {"header-only.wav", 1, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliRun r = runCli({"decode", qfile(c.name)});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        const std::string keys = keysOf(r.out);
        if (std::string(c.keys) == "1234..") {
            EXPECT_FALSE(keys.empty());
            EXPECT_LT(keys.size(), 4u) << keys;
            EXPECT_EQ(std::string("1234").substr(0, keys.size()), keys);
        } else {
            EXPECT_EQ(keys, c.keys);
        }
        if (c.warned) {
            EXPECT_TRUE(r.err.contains(qfile(c.name))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("cut short")) << r.err.toStdString();
        } else {
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        }
    }
    for (const char* name : {"cut.wav", "4gb.wav"})
        EXPECT_EQ(runCli({"analyze", qfile(name)}).exitCode, 1) << name;
}

// Standard input carries raw capture bytes or a sound file; an empty pipe is no keys.
TEST_F(CliTest, DecodeReadsRawSamplesOrSoundFilesFromStandardInput)
{
    std::vector<float> s = dtmfSequence("9*d", 80, 80, 44100);
    QByteArray raw;
    for (float x : s)
        raw.append(char(std::uint8_t(std::lround(x * 127) + 128)));
    for (const char* mode : {"", "--analyser"}) {
        SCOPED_TRACE(mode);
        QStringList args = {"decode", "-"};
        if (*mode)
            args.insert(1, mode);
        CliRun r = runCli(args, raw);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(keysOf(r.out), "9*D");
    }
    for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16}) {
        writeSound(file("pipe.snd"), dtmfSequence("0#a", 80, 80, 16000), 16000, format);
        std::ifstream in(file("pipe.snd"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        CliRun r = runCli({"decode", "-"}, QByteArray(bytes.data(), qsizetype(bytes.size())));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(keysOf(r.out), "0#A") << format;
    }
    CliRun broken = runCli({"decode", "-"}, QByteArray("RIFF\x10\0\0\0WAVEjunk", 16));
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(broken.err.contains("standard input")) << broken.err.toStdString();
}

TEST_F(CliTest, DecodeFindsNothingInSilenceAndShortFiles)
{
    writeSound(file("silence.wav"), std::vector<float>(44100, 0.0f), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeSound(file("empty.wav"), {}, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const char* name : {"silence.wav", "empty.wav"}) {
        CliRun r = runCli({"decode", qfile(name)});
        EXPECT_EQ(r.exitCode, 0) << name << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << name << r.out.toStdString();
    }
}

// Errors: status 1 with the file named for what went wrong with a file, status 2 with the
// problem named for bad usage, and nothing on standard output.
TEST_F(CliTest, ErrorsSayWhatAndWhichFile)
{
    std::ofstream(file("notes.wav")) << "this is not a sound file\n";
    std::filesystem::create_directories(file("folder.wav"));
    // A header that declares one sample per second: refused at once, not resampled for hours.
    writeSound(file("rate-1.wav"), std::vector<float>(32000, 0.1f), 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    struct Case {
        QStringList args;
        int status;
        QString mention;
    } cases[] = {
        {{"decode", qfile("missing.wav")}, 1, qfile("missing.wav")},
        {{"decode", qfile("notes.wav")}, 1, qfile("notes.wav")},
        {{"decode", qfile("folder.wav")}, 1, qfile("folder.wav")},
        {{"decode"}, 2, "FILE"},
        {{"decode", "a.wav", "b.wav"}, 2, "one FILE"},
        {{"decode", "--bogus", qfile("notes.wav")}, 2, "--bogus"},
        {{"decode", "--analyser", "--hop", "0", qfile("notes.wav")}, 2, "--hop"},
        {{"decode", "--analyser", "--hop", "many", qfile("notes.wav")}, 2, "many"},
        {{"decode", "--analyser", "--window", "dB_1", qfile("notes.wav")}, 2, "dB_1"},
        {{"decode", "--hop", "512", qfile("notes.wav")}, 2, "--analyser"},
        {{"decode", "--reference", qfile("notes.wav")}, 2, "--reference"},
        {{"decode", qfile("rate-1.wav")}, 1, "below 4000 Hz"},
        {{"frobnicate"}, 2, "frobnicate"},
        {{}, 2, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        CliRun r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.status);
        EXPECT_TRUE(r.err.contains(c.mention)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

TEST_F(CliTest, HelpForEveryCommand)
{
    for (const char* cmd : {"decode", "analyze", "send", "listen", "noise"}) {
        CliRun r = runCli({cmd, "--help"});
        EXPECT_EQ(r.exitCode, 0) << cmd;
        EXPECT_TRUE(r.out.startsWith(QString("usage: dtmfscope-cli ") + cmd)) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("%%")) << cmd; // texts printed as they are, not as formats
    }
    CliRun r = runCli({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("decode FILE"));
}

// analyze gives what "load signal" shows for the file: the key of its first 2048 samples.
TEST_F(CliTest, AnalyzeReportsTheFirstBlockOfAFile)
{
    writeSound(file("five.wav"), dtmfSequence("5", 200, 0, 44100), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The sequence begins with 100 ms of silence, longer than the analysed 2048 samples.
    std::vector<float> tone = dtmfSequence("5", 200, 0, 44100);
    tone.erase(tone.begin(), tone.begin() + 4410);
    writeSound(file("five-now.wav"), tone, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    CliRun quiet = runCli({"analyze", qfile("five.wav")});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err.toStdString();
    EXPECT_TRUE(quiet.out.contains(QRegularExpression("key +-\n"))) << quiet.out.toStdString();

    CliRun text = runCli({"analyze", qfile("five-now.wav")});
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QRegularExpression("key +5\n"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("summary    DTMF(5):  A1= ")) << text.out.toStdString();

    CliRun json = runCli({"analyze", "--json", qfile("five-now.wav")});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_TRUE(json.out.startsWith("{\"file\": ")) << json.out.toStdString();
    EXPECT_TRUE(json.out.contains("\"key\": \"5\"")) << json.out.toStdString();
    EXPECT_TRUE(json.out.contains("\"strongest\": {\"frequency_hz\": 1335.05")) << json.out.toStdString();

    // The spectrum as a table: a header, then one line per bin with "." whatever the locale.
    CliRun csv = runCli({"analyze", "--csv", qfile("five-now.wav")});
    EXPECT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    const QStringList rows = csv.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 1 + 1024);
    EXPECT_EQ(rows[0], "frequency_hz,level_db");
    EXPECT_TRUE(rows[1 + 62].startsWith("1335.058594,")) << rows[1 + 62].toStdString();
    EXPECT_GT(rows[1 + 62].section(',', 1).toDouble(), 20);
    EXPECT_EQ(runCli({"analyze", "--csv", "--json", qfile("five-now.wav")}).exitCode, 2);
}

TEST_F(CliTest, AnalyzeErrorsNameTheFile)
{
    std::ofstream(file("notes.wav")) << "this is not a sound file\n";
    std::ofstream(file("empty.dmp"));
    for (const char* name : {"missing.wav", "notes.wav", "empty.dmp"}) {
        CliRun r = runCli({"analyze", qfile(name)});
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_TRUE(r.err.contains(qfile(name))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    EXPECT_EQ(runCli({"analyze"}).exitCode, 2);
    EXPECT_EQ(runCli({"analyze", "--fft", "2", qfile("notes.wav")}).exitCode, 2);
}

// send -o renders the sender's bursts into 310 ms slots: the keys decode again, an unknown
// character is a silent slot, and the file holds exactly the slots.
TEST_F(CliTest, SendRendersKeysThatDecodeAgain)
{
    CliRun r = runCli({"send", "-o", qfile("keys.wav"), "1A x#"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    SF_INFO info{};
    SNDFILE* f = sf_open(file("keys.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.samplerate, 22050);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    EXPECT_EQ(info.frames, (5 * 310 * 22050 + 500) / 1000); // five slots, the last one whole

    CliRun d = runCli({"decode", qfile("keys.wav")});
    ASSERT_EQ(d.exitCode, 0);
    QStringList lines = d.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << d.out.toStdString();
    EXPECT_EQ(lines[0].section(' ', 1), "1");
    EXPECT_EQ(lines[1].section(' ', 1), "A");
    EXPECT_EQ(lines[2].section(' ', 1), "#");
    EXPECT_NEAR(lines[2].section(' ', 0, 0).toDouble(), 4 * 0.310, 2048.0 / 44100);

    EXPECT_EQ(runCli({"send", "-o", qfile("no-such-dir/keys.wav"), "1"}).exitCode, 1);
    EXPECT_EQ(runCli({"send", "-o", qfile("keys.wav")}).exitCode, 2);
    EXPECT_EQ(runCli({"send", "--volume", "300", "-o", qfile("keys.wav"), "1"}).exitCode, 2);
}

// noise from a file: one report per completed block, and --bits appends exactly those bits.
TEST_F(CliTest, NoiseReportsBlocksAndAppendsTheirBits)
{
    std::vector<std::uint8_t> raw(10000);
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = std::uint8_t(128 + (i % 2 ? 1 : -1)); // -1, 1, -1, ...: every bit 1
    QByteArray input(reinterpret_cast<const char*>(raw.data()), int(raw.size()));
    for (int pass = 1; pass <= 2; ++pass) {
        CliRun r = runCli({"noise", "--block", "3000", "--bits", qfile("bits.dat"), "-"}, input);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.count("bits\n"), 3) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("Cреднее арифметическое: 0.00")) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains("1000 bits left")) << r.err.toStdString();
        EXPECT_EQ(std::filesystem::file_size(file("bits.dat")), std::uintmax_t(pass * 9000));
    }
    std::ifstream bits(file("bits.dat"), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(bits)), {});
    EXPECT_EQ(all, std::string(18000, '\1'));

    CliRun missing = runCli({"noise", qfile("missing.wav")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(qfile("missing.wav")));
    CliRun unwritable = runCli({"noise", "--block", "100", "--bits", qfile("no-such-dir/b.dat"), "-"}, input);
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_TRUE(unwritable.err.contains(qfile("no-such-dir/b.dat"))) << unwritable.err.toStdString();
    EXPECT_EQ(runCli({"noise", "--block", "0", "-"}).exitCode, 2);
}
