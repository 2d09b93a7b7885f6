// dtmfscope-cli spectrogram as a user runs it: the table's header and rows, the picture,
// standard input, and its answers to bad options and files.
#include "cli_test_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <cmath>

using namespace clitest;

namespace {

class CliSpectrogram : public ::testing::Test {
protected:
    std::string dir = tempDir();
    QString qfile(const std::string& name) const { return QString::fromStdString(dir + "/" + name); }

    // One second of silence, then one second of 1000 Hz at -20 dBFS.
    QString toneFile()
    {
        std::vector<float> s(2 * 44100, 0.0f);
        for (int n = 44100; n < 2 * 44100; ++n)
            s[std::size_t(n)] = float(0.1 * std::sin(2 * M_PI * 1000 * n / 44100.0));
        writeSound(qfile("tone.wav").toStdString(), s, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        return qfile("tone.wav");
    }
};

std::vector<QStringList> Rows(const QString& csv)
{
    std::vector<QStringList> rows;
    for (const QString& line : csv.split('\n', Qt::SkipEmptyParts))
        rows.push_back(line.split(','));
    return rows;
}

TEST_F(CliSpectrogram, TheTableHasAHeaderOfBandCentresAndARowPerColumn)
{
    const QString file = toneFile();
    const CliRun r = runCli({"spectrogram", "--csv", "--size", "40x33", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto rows = Rows(r.out);
    ASSERT_EQ(rows.size(), 41u);
    ASSERT_EQ(rows[0].size(), 34);
    EXPECT_EQ(rows[0][0], "time_s");
    // 33 bands from 0 Hz to half the rate, each one bin of a transform of 64.
    for (int b = 0; b < 33; ++b)
        EXPECT_NEAR(rows[0][b + 1].toDouble(), b * 22050.0 / 32, 1e-6) << b;
    for (int c = 0; c < 40; ++c) {
        const QStringList& row = rows[std::size_t(c + 1)];
        ASSERT_EQ(row.size(), 34) << c;
        EXPECT_NEAR(row[0].toDouble(), c * 0.05, 1e-6);
        // Silence reads the floor; the tone's band (1000 Hz: band 1, 689 Hz wide) its level.
        if (c < 19) {
            EXPECT_EQ(row[2].toDouble(), -200) << c;
        } else if (c > 20) {
            double strongest = -1000;
            int at = -1;
            for (int b = 0; b < 33; ++b)
                if (row[b + 1].toDouble() > strongest) {
                    strongest = row[b + 1].toDouble();
                    at = b;
                }
            EXPECT_EQ(at, 1) << c;
            EXPECT_NEAR(strongest, -20, 6) << c; // 1000 Hz lies between bins 1 and 2
        }
    }

    // The same table into a file, and the same from standard input.
    ASSERT_EQ(runCli({"spectrogram", "--csv", "--size", "40x33", file, "-o", qfile("t.csv")}).exitCode, 0);
    QFile written(qfile("t.csv"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), r.out);
    QFile wav(file);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const CliRun piped = runCli({"spectrogram", "--csv", "--size", "40x33", "-"}, wav.readAll());
    EXPECT_EQ(piped.exitCode, 0) << piped.err.toStdString();
    EXPECT_EQ(piped.out, r.out);

    // A file is split among the threads (standard input is not): the same table with one
    // thread, with more, and with more threads than columns.
    for (const char* threads : {"1", "3", "64"}) {
        const CliRun t = runCli({"spectrogram", "--csv", "--size", "40x33", "--threads", threads, file});
        EXPECT_EQ(t.exitCode, 0) << t.err.toStdString();
        EXPECT_EQ(t.out, r.out) << threads << " threads";
    }
}

TEST_F(CliSpectrogram, TheLogarithmicAxisSpacesBandsByRatio)
{
    const CliRun r = runCli({"spectrogram", "--csv", "--log-frequency", "--size", "16x20", "--fft", "4096", toneFile()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList header = Rows(r.out)[0];
    ASSERT_EQ(header.size(), 21);
    EXPECT_NEAR(header[1].toDouble(), 20, 1e-3);
    EXPECT_NEAR(header[20].toDouble(), 22050, 1e-2);
    const double ratio = header[2].toDouble() / header[1].toDouble();
    for (int b = 2; b < 20; ++b)
        EXPECT_NEAR(header[b + 1].toDouble() / header[b].toDouble(), ratio, 1e-4) << b;
}

TEST_F(CliSpectrogram, ThePictureHasTheColumnsPlusAxesAndRoomForKeys)
{
    writeSound(qfile("keys.wav").toStdString(), dtmfSequence("159#", 100, 100, 44100), 44100,
               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const CliRun plain = runCli({"spectrogram", "--size", "300x129", qfile("keys.wav"), "-o", qfile("plain.png")});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    const CliRun keys =
        runCli({"spectrogram", "--keys", "--size", "300x129", qfile("keys.wav"), "-o", qfile("keys.png")});
    ASSERT_EQ(keys.exitCode, 0) << keys.err.toStdString();
    const QImage a(qfile("plain.png")), b(qfile("keys.png"));
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    EXPECT_GT(a.width(), 300 + 100); // frequency labels left, colour bar right
    EXPECT_GT(a.height(), 129 + 20); // time labels below
    EXPECT_EQ(b.width(), a.width());
    EXPECT_GT(b.height(), a.height()); // the key strip
    // The key spans are red on the strip: some pixel under the plot is.
    int red = 0;
    for (int y = 129; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            red += b.pixel(x, y) == qRgb(214, 39, 40);
    EXPECT_GT(red, 4 * 10); // four spans of some pixels each

    // From a file the keys are found by a reader of their own beside the threads' stretches,
    // from standard input in the one pass: the same picture.
    QFile wav(qfile("keys.wav"));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const CliRun piped =
        runCli({"spectrogram", "--keys", "--size", "300x129", "-", "-o", qfile("piped.png")}, wav.readAll());
    ASSERT_EQ(piped.exitCode, 0) << piped.err.toStdString();
    EXPECT_EQ(QImage(qfile("piped.png")), b);
}

TEST_F(CliSpectrogram, BadOptionsAreUsageErrorsAndBadFilesFailures)
{
    const QString file = toneFile();
    struct Case {
        QStringList args;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"--size", "0x10", file, "-o", qfile("x.png")}, 2, "--size"},
        {{"--size", "100", file, "-o", qfile("x.png")}, 2, "--size"},
        {{"--size", "100x", file, "-o", qfile("x.png")}, 2, "--size"},
        {{"--size", "20000x100", file, "-o", qfile("x.png")}, 2, "--size"},
        {{"--fft", "1000", file, "-o", qfile("x.png")}, 2, "--fft"},
        {{"--fft", "8", file, "-o", qfile("x.png")}, 2, "--fft"},
        {{"--window", "kaiser", file, "-o", qfile("x.png")}, 2, "--window"},
        {{"--range", "5", file, "-o", qfile("x.png")}, 2, "--range"},
        {{"--range", "loud", file, "-o", qfile("x.png")}, 2, "--range"},
        {{file}, 2, "-o"},
        {{"--csv", "--keys", file}, 2, "--keys"},
        {{"--csv"}, 2, "FILE"},
        {{"--csv", qfile("missing.wav")}, 1, "missing.wav"},
        {{"--csv", QString::fromStdString(dir)}, 1, "directory"},
        {{file, "-o", qfile("no/such/dir/x.png")}, 1, "x.png"},
    };
    {
        QFile text(qfile("text.wav"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a sound\n");
    }
    for (const Case& c : cases) {
        const CliRun r = runCli(QStringList{"spectrogram"} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.args.join(' ').toStdString();
    }
    const CliRun text = runCli({"spectrogram", "--csv", qfile("text.wav")});
    EXPECT_EQ(text.exitCode, 1);
    const CliRun help = runCli({"spectrogram", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("--log-frequency"));
}

} // namespace
