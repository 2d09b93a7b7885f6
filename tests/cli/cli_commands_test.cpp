// dtmfscope-cli as a user runs it: each command's main path, and its answers to a missing
// file, a file that is not what it should be, and bad options.
#include "cli_test_files.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <fstream>

using namespace clitest;

namespace {
const std::string AllKeys = "123a456b789c*0#d";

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
}  // namespace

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSound(file(c.name), dtmfSequence(AllKeys, 100, 100, c.rate), c.rate, c.format, c.channels);
        CliRun r = runCli({"decode", qfile(c.name)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(keysOf(r.out), AllKeys);
    }
}

TEST_F(CliTest, DecodePrintsEachPressOnceWithItsStart)
{
    // Keys at 0.1 s, 0.4 s and 0.7 s (100 ms tones, 200 ms gaps); "55" must stay two presses.
    writeSound(file("seq.wav"), dtmfSequence("155", 100, 200, 44100), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const char* hop : {"2048", "1024", "512"}) {
        SCOPED_TRACE(std::string("hop ") + hop);
        CliRun r = runCli({"decode", "--hop", hop, qfile("seq.wav")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
        const double starts[] = {0.1, 0.4, 0.7};
        for (int i = 0; i < 3; ++i) {
            double t = lines[i].section(' ', 0, 0).toDouble();
            // the first block holding part of the tone starts at most one block before it
            EXPECT_LE(t, starts[i]) << lines[i].toStdString();
            EXPECT_GT(t, starts[i] - 2048.0 / 44100) << lines[i].toStdString();
        }
    }
}

TEST_F(CliTest, DecodeReadsRawCaptureBytesFromStandardInput)
{
    std::vector<float> s = dtmfSequence("9*d", 80, 80, 44100);
    QByteArray raw;
    for (float x : s)
        raw.append(char(std::uint8_t(std::lround(x * 127) + 128)));
    CliRun r = runCli({"decode", "-"}, raw);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(keysOf(r.out), "9*d");
    // The same bytes read through the file path and through the reference analysis agree.
    CliRun ref = runCli({"decode", "--reference", "--hop", "1024", "-"}, raw);
    CliRun fast = runCli({"decode", "--hop", "1024", "-"}, raw);
    EXPECT_EQ(ref.out, fast.out);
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
        {{"decode", "--hop", "0", qfile("notes.wav")}, 2, "--hop"},
        {{"decode", "--hop", "many", qfile("notes.wav")}, 2, "many"},
        {{"decode", "--window", "dB_1", qfile("notes.wav")}, 2, "dB_1"},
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
    }
    CliRun r = runCli({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("decode FILE"));
}
