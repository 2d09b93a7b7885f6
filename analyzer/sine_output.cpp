/*
 * Runs the test tone's life: start builds the generator on first use and opens the stream, stop
 * drops the request, and watch and deviceChanged keep a wanted tone going across a lost or
 * switched device. asked_ holds what the user wants and lost_ that the device failed and is being
 * retried. restart is the shared open that sets lost_ and lastTryMs_, so that watch can pace its
 * retries.
 */
#include "sine_output.h"

#include "sine_generator.h"

#include <QCoreApplication>

namespace {
// The component's texts, translated as its own (QT_TRANSLATE_NOOP where written: lupdate finds
// them there).
QString Text(const char* text)
{
    return QCoreApplication::translate("TDTMF", text);
}
} // namespace

SineOutput::SineOutput(StreamOutput* stream, FeatureReports reports)
    : stream_(stream), reports_(std::move(reports))
{
}

SineOutput::~SineOutput()
{
    stop();
}

void SineOutput::start(long long nowMs)
{
    asked_ = true;
    if (!stream_) {
        reports_.failure(Text(QT_TRANSLATE_NOOP("TDTMF", "No playback device: the test tone is off.")));
        return;
    }
    // Built once and kept. It holds references to *stream_ and settings_, which live as long as
    // this object.
    if (!generator_)
        generator_ = std::make_unique<SineGenerator>(*stream_, settings_);
    if (generator_->running())
        return;
    // Still asked for, as the user wants the tone; the watchdog tries again.
    if (!restart(nowMs))
        reports_.failure(Text(
            QT_TRANSLATE_NOOP("TDTMF", "The playback device could not be opened: the test tone is off.")));
}

void SineOutput::stop()
{
    asked_ = false;
    lost_ = false;
    if (generator_)
        generator_->stop();
}

bool SineOutput::restart(long long nowMs)
{
    if (generator_->start(settings_.GenBits)) {
        lost_ = false;
        return true;
    }
    lost_ = true;
    lastTryMs_ = nowMs;
    return false;
}

void SineOutput::watch(long long nowMs)
{
    if (!asked_ || !stream_ || !generator_)
        return;
    if (!lost_) {
        // A failure text counts only while the generator runs; an empty one means the stream is
        // fine.
        const QString why = generator_->running() ? stream_->failure() : QString();
        if (why.isEmpty())
            return;
        generator_->stop();
        lost_ = true;
        lastTryMs_ = nowMs;
        reports_.failure(
            Text(QT_TRANSLATE_NOOP(
                     "TDTMF", "The playback device stopped: %1. The test tone waits for it to come back."))
                .arg(why));
        return;
    }
    if (nowMs - lastTryMs_ < DeviceRetryMs)
        return;
    // Set on every try, whether it works or not, so tries come at most once per DeviceRetryMs.
    lastTryMs_ = nowMs;
    if (generator_->start(settings_.GenBits)) {
        lost_ = false;
        reports_.notice(
            Text(QT_TRANSLATE_NOOP("TDTMF", "The playback device is back: the test tone plays again.")));
    }
}

void SineOutput::deviceChanged(long long nowMs)
{
    // Only a playing tone is moved. A lost tone was stopped by watch, so it returns here and stays
    // with watch's retries.
    if (!generator_ || !generator_->running())
        return;
    generator_->stop();
    if (!restart(nowMs))
        reports_.failure(Text(
            QT_TRANSLATE_NOOP("TDTMF", "The playback device could not be opened: the test tone is off.")));
}
