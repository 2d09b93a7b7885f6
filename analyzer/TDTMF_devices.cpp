// Devices that go away and come back, and the choice of devices.
//
// A recording device is lost when it reports an error or, while it should stream, delivers
// nothing for SilentInputMs. Then the loss is reported once, the level drops to 0 (so the
// trigger switches off after its quiet time and finishes an open recording, as after
// silence), and the device is tried again every ReconnectIntervalMs without further reports
// until data comes again, which is reported too. The test tone's output is watched the same
// way; the sender opens its device for every key, so its failure and return show there.
#include "TDTMF.h"

#include "capture_path.h"

namespace {

constexpr int SilentInputMs = 700; // about 15 blocks: a streaming device is never that quiet
constexpr int FirstDataMs = 3000;  // an idle sound server may take 2 s to deliver its first block

} // namespace

bool TDTMF::OpenInput(bool quiet)
{
    quietOpen_ = quiet;
    openingCapture_ = true;
    // Whole blocks of the capture format, the device waking about once per 100 ms, the pace of
    // the display.
    devices_.input->setFormat({CaptureSampleRate, std::size_t(CaptureBlockSize),
                               std::size_t(CaptureSampleRate) * FrameIntervalMs / 1000});
    const bool ownThread = devices_.input->deliversOnOwnThread();
    const bool opened = devices_.input->open(
        [this, ownThread](const std::int16_t* samples, std::size_t count) {
            if (ownThread)
                capture_->takeSamples(samples, count,
                                      batchesQueued_.load(std::memory_order_relaxed) < MaxBatchesWithPictures,
                                      [this](CaptureBatch&& b) { PostCaptureBatch(std::move(b)); });
            else
                onCapturedBlock(samples, count);
        },
        [this](const QString& message) {
            if (openingCapture_) {
                if (!quietOpen_)
                    reportFailure(message);
                return;
            }
            // Out of the device's own signal: closing it there would pull the ground from under it.
            QTimer::singleShot(0, this, [this, message] { CaptureLost(message); });
        });
    openingCapture_ = false;
    captureFlowing_ = false;
    lastCaptureMs_ = deviceClock_.elapsed();
    return opened;
}

void TDTMF::CaptureLost(const QString& message)
{
    if (captureLost_ || !devices_.input || !devices_.input->isOpen())
        return;
    devices_.input->close();
    bool flushed = false; // the sound from before the loss is told first
    capture_->flush([this, &flushed](CaptureBatch&& b) {
        flushed = true;
        PostCaptureBatch(std::move(b));
    });
    captureLost_ = true;
    lastReconnectMs_ = deviceClock_.elapsed();
    if (lossReported_)
        return; // a retry that did not last: the loss is known already
    lossReported_ = true;
    auto report = [this, message] {
        reportFailure(tr("%1 Live analysis waits for the device to come back.").arg(message));
        reportHearing(false);
        AnalysisState& st = state();
        st.LevelPercent = 0;
        emit GetTone(this, st.LevelPercent, st.Peaks.noiseLevel, st.Peaks.a0, st.Peaks.f0);
    };
    if (flushed)
        QMetaObject::invokeMethod(this, report, Qt::QueuedConnection);
    else
        report();
}

void TDTMF::TryReopenCapture()
{
    lastReconnectMs_ = deviceClock_.elapsed();
    if (OpenInput(true))
        captureLost_ = false; // back once data comes (NoteCapturedSound says so)
}

void TDTMF::WatchDevices()
{
    const qint64 now = deviceClock_.elapsed();
    if (devices_.input) {
        if (captureLost_) {
            if (now - lastReconnectMs_ >= ReconnectIntervalMs)
                TryReopenCapture();
        } else if (devices_.input->isOpen() && devices_.input->deliversContinuously()) {
            // Judged by what reached the device, too: sound that waits for a busy main thread
            // is no silence.
            qint64 silentMs = now - lastCaptureMs_;
            const qint64 arrived = devices_.input->msSinceArrival();
            if (arrived >= 0 && arrived < silentMs)
                silentMs = arrived;
            if (silentMs > (captureFlowing_ ? SilentInputMs : FirstDataMs))
                CaptureLost(tr("The recording device delivers no sound."));
        }
    }
    sine_.watch(deviceClock_.elapsed());
    sender_.watch();
}

void TDTMF::SelectRecordingDevice(const QString& name)
{
    if (!devices_.input)
        return;
    devices_.input->setDeviceName(name);
    if (!devices_.input->isOpen() && !captureLost_)
        return; // capture is closed: taken when it opens
    CloseInput();
    captureLost_ = false;
    lossReported_ = false;
    if (!OpenInput(false)) {
        captureLost_ = true;
        lossReported_ = true;
        lastReconnectMs_ = deviceClock_.elapsed();
        reportHearing(false);
    }
}

void TDTMF::SelectPlaybackDevice(const QString& name)
{
    if (devices_.tone)
        devices_.tone->setDeviceName(name); // used from the next key on
    if (!devices_.stream)
        return;
    devices_.stream->setDeviceName(name);
    sine_.deviceChanged(deviceClock_.elapsed());
}
