// Helpers of the window and the program entry: display check, separators, anchors.
#include "anchor_layout.h"
#include "display_check.h"
#include "number_separators.h"

#include <gtest/gtest.h>

#include <QWidget>

TEST(DisplayCheck, NeedsADisplayOrAnExplicitPlatform)
{
    // Each row gives the display, the Wayland display and the Qt platform, with the expected
    // answer. Any one non-empty value is enough; all three empty means no display.
    const struct {
        DisplayEnvironment env;
        bool expected;
    } rows[] = {
        {{"", "", ""}, false},
        {{":0", "", ""}, true},
        {{"", "wayland-0", ""}, true},
        {{"", "", "offscreen"}, true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(HasDisplay(row.env), row.expected)
            << row.env.display.toStdString() << "|" << row.env.waylandDisplay.toStdString() << "|"
            << row.env.qpaPlatform.toStdString();
    // The message names the command that runs the program under a virtual X server.
    EXPECT_TRUE(NoDisplayMessage().contains(QStringLiteral("xvfb-run -a scripts/run.sh")));
}

TEST(NumberSeparators, LocalesGroupingWithAFullStopGroupWithANoBreakSpace)
{
    // German groups with a full stop, which becomes a no-break space (U+00A0); English keeps its
    // comma.
    EXPECT_EQ(ThousandsSeparatorFor(QLocale(QLocale::German, QLocale::Germany)), QString(QChar(0x00A0)));
    EXPECT_EQ(ThousandsSeparatorFor(QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral(","));
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // Russian groups with something other than a full stop, so its own separator is kept.
    EXPECT_EQ(ThousandsSeparatorFor(russian), russian.groupSeparator());
}

TEST(AnchorLayout, EdgesKeepTheirDistanceToTheSideTheyAreAnchoredTo)
{
    QWidget parent;
    QWidget bottomLeft(&parent), stretched(&parent), wide(&parent);
    // The layout records each widget's distance to its anchored edges in a 250×280 design.
    AnchorLayout lay(QSize(250, 280));
    lay.add(&bottomLeft, QRect(8, 260, 89, 17), Qt::LeftEdge | Qt::BottomEdge);
    lay.add(&stretched, QRect(1, 28, 248, 130), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    lay.add(&wide, QRect(8, 191, 140, 21), Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

    // The width grows by 10 and the height shrinks by 40. bottomLeft keeps its 3 px to the bottom,
    // so y goes 260→220. stretched grows to 258 wide and shrinks to 90 high. wide moves up to 151
    // and widens to 150.
    lay.apply(QSize(260, 240));
    EXPECT_EQ(bottomLeft.geometry(), QRect(8, 220, 89, 17));
    EXPECT_EQ(stretched.geometry(), QRect(1, 28, 258, 90));
    EXPECT_EQ(wide.geometry(), QRect(8, 151, 150, 21));

    // A height loss of 180 exceeds stretched's 130, so its height clamps at 0 rather than going
    // negative.
    lay.apply(QSize(250, 100)); // far too small: a stretched widget shrinks to nothing, no further
    EXPECT_EQ(stretched.height(), 0);
}
