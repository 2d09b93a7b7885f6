// A newly loaded file is shown whole, whatever zoom the graph had before.
#include "window_fixture.h"

#include "GraphicsM.h"
#include "event_loop.h"
#include "wav_builder.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cmath>

using namespace window_test;

TEST_F(WindowTest, ANewlyLoadedFileStartsAtTheWholeView)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    // Two seconds of a 1000 Hz sine at amplitude 8000, sampled at 44100 Hz.
    test_wav::WriteLongWav(QFile::encodeName(path).toStdString(), 2,
                 [](std::uint32_t i) { return 8000 * std::sin(2 * M_PI * 1000 * i / 44100.0); });
    form->rb2->setChecked(true);
    TGraphM* g = form->Graph;
    // The second round loads again after going back to live sound, so a zoom left over from an
    // earlier file must be reset too.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        g->setAnchor(QPoint(-1, 0));
        // Zoom in to 600 before each load, so that a reset to 100 can be seen.
        g->SetScale(600);
        ASSERT_EQ(g->Scale(), 600);
        form->dialogAnswer = path;
        form->CheckBox2->click();
        // The load runs in the background; wait up to 20 s for it to finish.
        ASSERT_TRUE(waitUntil([&] { return !form->Analyzer->loading(); }, 20000));
        // One frame tick hands the loaded samples to the graph.
        form->Analyzer->FrameTimerTick();
        EXPECT_EQ(g->Scale(), 100);
        QImage img(g->size(), QImage::Format_RGB32);
        g->PaintTo(img);
        EXPECT_EQ(g->ViewMinX(), g->MinXValue());
        EXPECT_EQ(g->ViewMaxX(), g->MaxXValue());
        // Clicking again returns to live sound, so the next round's click opens the scripted
        // dialog again.
        form->CheckBox2->click(); // back to live sound
    }
}
