// Devices that go away and come back, and the choice of devices.
//
// A lost recording device (capture_supervisor.h) is reported once, the level drops to 0 (so the
// trigger switches off after its quiet time and finishes an open recording, as after silence),
// and the device is tried again until sound comes, which is reported too. The test tone's output
// is watched the same way; the sender opens its device for every key, so its failure and return
// show there.
#include "TDTMF.h"

#include "capture_path.h"

bool TDTMF::OpenInput(bool quiet)
{
    supervisor_.opening(quiet);
    // Whole blocks of the capture format, the device waking about once per 100 ms, the pace of
    // the display.
    devices_.input->setFormat({CaptureSampleRate, std::size_t(CaptureBlockSize),
                               std::size_t(CaptureSampleRate) * FrameIntervalMs / 1000});
    const bool ownThread = devices_.input->deliversOnOwnThread();
    const bool opened = devices_.input->open(
        [this, ownThread](const std::int16_t* samples, std::size_t count) {
            if (ownThread)
                capture_->takeSamples(samples, count,
                                      [this](CaptureBatch&& b) { PostCaptureBatch(std::move(b)); });
            else
                onCapturedBlock(samples, count);
        },
        [this](const QString& message) {
            if (supervisor_.isOpening()) {
                if (!supervisor_.quiet())
                    reportFailure(message);
                return;
            }
            // Out of the device's own signal: closing it there would pull the ground from under it.
            QTimer::singleShot(0, this, [this, message] { CaptureLost(message); });
        });
    supervisor_.opened(deviceClock_.elapsed());
    return opened;
}

void TDTMF::CaptureLost(const QString& message)
{
    if (supervisor_.lost() || !devices_.input || !devices_.input->isOpen())
        return;
    devices_.input->close();
    bool flushed = false; // the sound from before the loss is told first
    capture_->flush([this, &flushed](CaptureBatch&& b) {
        flushed = true;
        PostCaptureBatch(std::move(b));
    });
    if (!supervisor_.lose(deviceClock_.elapsed()))
        return; // a retry that did not last: the loss is known already
    auto report = [this, message] {
        reportFailure(tr("%1 Live analysis waits for the device to come back.").arg(message));
        reportHearing(false);
        LastAnalysis& last = state().Last;
        last.levelPercent = 0;
        const SpectrumPeaks& p = last.peaks;
        emit GetTone(this, last.levelPercent, p.noiseLevel, p.a0, p.f0);
    };
    if (flushed)
        QMetaObject::invokeMethod(this, report, Qt::QueuedConnection);
    else
        report();
}

void TDTMF::TryReopenCapture()
{
    supervisor_.tried(deviceClock_.elapsed());
    if (OpenInput(true))
        supervisor_.reopened(); // back once data comes (NoteCapturedSound says so)
}

void TDTMF::WatchDevices()
{
    const qint64 now = deviceClock_.elapsed();
    if (devices_.input) {
        if (supervisor_.lost()) {
            if (supervisor_.retryDue(now))
                TryReopenCapture();
        } else if (devices_.input->isOpen() && devices_.input->deliversContinuously()) {
            if (supervisor_.tooQuiet(now, devices_.input->msSinceArrival()))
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
    if (!devices_.input->isOpen() && !supervisor_.lost())
        return; // capture is closed: taken when it opens
    CloseInput();
    supervisor_.closed(true);
    if (!OpenInput(false)) {
        supervisor_.openingFailed(deviceClock_.elapsed());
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
