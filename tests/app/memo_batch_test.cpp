// Key lines gathered into few memo appends, none of them lost or left waiting.
#include "memo_batch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

namespace {

struct MemoBatchTest : ::testing::Test {
    QStringList appends;
    MemoBatch batch{[this](const QString& lines) { appends << lines; }};

    static void RunLoop() { QCoreApplication::processEvents(); }
};

TEST_F(MemoBatchTest, TheLinesOfOneDeliveryGoInWithOneAppendAfterItIsAnalysed)
{
    batch.add(QStringLiteral("1"));
    batch.add(QStringLiteral("2"));
    EXPECT_TRUE(appends.isEmpty()); // the delivery's other blocks are still being analysed
    RunLoop();
    EXPECT_EQ(appends, QStringList{QStringLiteral("1\n2")});
    EXPECT_FALSE(batch.holding());
}

TEST_F(MemoBatchTest, LinesSoonAfterAnAppendWaitButNotLongerThanTheTimer)
{
    batch.add(QStringLiteral("1"));
    RunLoop();
    batch.add(QStringLiteral("2"));
    RunLoop();
    EXPECT_EQ(appends.size(), 1); // held back: the last append was a moment ago
    EXPECT_TRUE(batch.holding());
    // No further delivery comes: the line still arrives, on its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return appends.size() == 2; }, 20 * MemoBatch::MaxWaitMs));
    EXPECT_EQ(appends.back(), QStringLiteral("2"));
}

TEST_F(MemoBatchTest, ALaterDeliveryTakesTheHeldLinesAlongInOneAppend)
{
    batch.add(QStringLiteral("1"));
    RunLoop();
    batch.add(QStringLiteral("2"));
    RunLoop();
    QThread::msleep(MemoBatch::MinIntervalMs + 10); // the next deliveries come meanwhile
    batch.add(QStringLiteral("3"));
    RunLoop();
    EXPECT_EQ(appends, (QStringList{QStringLiteral("1"), QStringLiteral("2\n3")}));
    QTest::qWait(MemoBatch::MaxWaitMs + 50);
    EXPECT_EQ(appends.size(), 2); // and the timer writes nothing twice
}

TEST_F(MemoBatchTest, ReplacedMemoDropsTheHeldLinesAndFlushWritesAtOnce)
{
    batch.add(QStringLiteral("1"));
    RunLoop();
    batch.add(QStringLiteral("old"));
    RunLoop();
    batch.discard();
    QTest::qWait(MemoBatch::MaxWaitMs + 50);
    EXPECT_EQ(appends, QStringList{QStringLiteral("1")});

    batch.add(QStringLiteral("2"));
    batch.flush();
    EXPECT_EQ(appends, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

} // namespace
