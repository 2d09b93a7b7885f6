// The proof that what the sender plays is what the detector hears: the component sends all 16
// keys through the real output into the null sink and recognises them from its monitor.
#include "TDTMF.h"
#include "audio_check.h"
#include "dtmf_keys.h"
#include "event_loop.h"

#include <gtest/gtest.h>

TEST(DtmfLoop, EveryKeySentIsRecognisedInOrder)
{
    if (const QString why = MissingAudio(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();

    TDTMF dtmf(nullptr);
    QString heard; // a key seen in consecutive blocks of one press counts once
    int blocks = 0;
    QObject::connect(&dtmf, &TDTMF::GetTone, [&](TDTMF*, int, double, double, double) { ++blocks; });
    QObject::connect(&dtmf, &TDTMF::Key, [&](TDTMF*, const QString& key, double, double, double, double) {
        if (!heard.endsWith(key))
            heard += key;
    });
    QString failure;
    QObject::connect(&dtmf, &TDTMF::Failure, [&](TDTMF*, const QString& m) { failure = m; });
    ASSERT_TRUE(dtmf.captureOpen()) << failure.toStdString();
    ASSERT_TRUE(waitUntil([&] { return blocks >= 5; }, 5000)) << "no captured blocks arrive";
    heard.clear();

    const QString keys = QString::fromLatin1(DtmfKeyString);
    dtmf.setDTMF_keys(keys);
    ASSERT_TRUE(waitUntil([&] { return dtmf.DTMF_keys().isEmpty(); }, (keys.size() + 3) * 310 + 2000));
    waitUntil([&] { return heard.size() >= keys.size(); }, 1500);
    EXPECT_EQ(heard.toStdString(), keys.toStdString()) << "failure: " << failure.toStdString();
}
