#include "TDTMF.h"

#include "capture_path.h"
#include "number_format.h"
#include "signal_loader.h"
#include "spectrum.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaMethod>
#include <QTimer>

#include <cstdlib>
#include <exception>

const char* const TDTMF::AboutText =
    "TDTMF: test spectrum analyser and DTMF decoder/encoder component. "
    "Sound-card capture, FFT levels, DTMF keys, test tones, noise bits, level-triggered recording.";

namespace {

// The folder of the executable, with a trailing separator.
QString ProgramFolder()
{
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir::toNativeSeparators(dir + QLatin1Char('/'));
}

} // namespace

TDTMF::TDTMF(QObject* owner) : TDTMF(owner, Devices::system()) {}

TDTMF::TDTMF(QObject* owner, Devices devices, std::shared_ptr<AnalysisState> state)
    : QObject(owner), state_(state ? std::move(state) : std::make_shared<AnalysisState>()),
      devices_(std::move(devices)), sender_(devices_.tone.get(), Reports()),
      sine_(devices_.stream.get(), Reports()),
      noise_(ProgramFolder(), Reports(),
             [this](const TStat& stats, const TBSnapshot& bits) {
                 const auto& t = stats.texts;
                 auto q = [](const std::string& s) { return QString::fromStdString(s); };
                 emit GenRandom_NoiseSoundCard_Data(this, q(t[0]), q(t[1]), q(t[2]), q(t[3]), q(t[4]), q(t[5]),
                                                    q(t[6]), bits);
             }),
      capture_(std::make_unique<CapturePath>(devices_.clock.get())),
      recognizer_(devices_.http.get(), Reports(),
                  [this](const RecognitionReply& r) {
                      emit TriggerOffGSA(this, QString::fromStdString(r.fullAnswer), QString::fromStdString(r.flag),
                                         QString::fromStdString(r.text), r.accuracy);
                  })
{
    fftPoint_ = BlockSettings{}.fftSize;
    fftWindow_ = dB_0;

    triggerThreshold_ = 25;
    triggerTimeMs_ = 2000;
    about_ = QString::fromUtf8(AboutText);

    FrameTimer = new QTimer(this);
    FrameTimer->setInterval(FrameIntervalMs);
    connect(FrameTimer, &QTimer::timeout, this, &TDTMF::FrameTimerFired);
    FrameTimer->start();

    KeyTimer = new QTimer(this);
    KeyTimer->setInterval(310);
    connect(KeyTimer, &QTimer::timeout, this, &TDTMF::KeyTimerTick);
    KeyTimer->start();

    loader_ = std::make_unique<SignalLoader>(
        this, [this](int percent) { emit FileLoadProgress(this, loadPath_, percent); },
        [this](LoadedSignal& loaded) { SignalLoaded(loaded); });

    deviceClock_.start();
    DeviceTimer = new QTimer(this);
    DeviceTimer->setInterval(200);
    connect(DeviceTimer, &QTimer::timeout, this, &TDTMF::WatchDevices);
    DeviceTimer->start();

    SyncCaptureSettings();
    OpenCapture();
    constructing_ = false;
}

TDTMF::~TDTMF()
{
    loader_.reset(); // stops a load under way before anything it reports to goes
    CloseCapture();
    sender_.stop();
    sine_.stop();
    { // the device's thread has stopped: the recording is this thread's now
        std::vector<CaptureEvent> events;
        capture_->finishOpenRecording(events);
        RaiseCaptureEvents(events, false);
    }
    noise_.flush();
    delete FrameTimer;
    FrameTimer = nullptr;
    delete KeyTimer;
    KeyTimer = nullptr;
    delete DeviceTimer;
    DeviceTimer = nullptr;
}

FeatureReports TDTMF::Reports()
{
    return {[this](const QString& m) { reportFailure(m); }, [this](const QString& m) { reportNotice(m); }};
}

void TDTMF::setAbout(const QString&)
{
    about_ = QString::fromUtf8(AboutText);
}

void TDTMF::KeyTimerTick()
{
    sender_.tick();
}

void TDTMF::setGenSinus_BitsPerSample(Tbits v)
{
    genSinusBits_ = v;
    sine_.setBits(v == bits8 ? 8 : 16);
}

void TDTMF::setGenSinus_Start(bool v)
{
    if (v)
        sine_.start(deviceClock_.elapsed());
    else
        sine_.stop();
}

void TDTMF::setFFT_point(int v)
{
    fftPoint_ = v;
    state().Settings.fftSize = v;
    SyncCaptureSettings();
}

void TDTMF::setStartRealTime(bool v)
{
    startRealTime_ = v;
    SyncCaptureSettings();
    if (v && loader_ && loader_->busy()) {
        loader_->cancel();
        loadPath_.clear();
    }
}

bool TDTMF::loading() const
{
    return loader_ && loader_->busy();
}

void TDTMF::setFFT_cut_minusamp(bool v)
{
    fftCutMinusAmp_ = v;
    state().Settings.cutMinusAmp = v;
    SyncCaptureSettings();
}

void TDTMF::setFFT_noise(int v)
{
    fftNoise_ = v;
    state().Settings.fftNoise = v;
    SyncCaptureSettings();
}

int TDTMF::WindowKindOf(Twindow w)
{
    // Twindow lists the windows in the order of the signal library's table.
    const int i = int(w);
    return i >= 0 && i < int(std::size(WindowKindNames)) ? WindowKindNames[i].kind : WindowKindRectangular;
}

void TDTMF::setFFT_window(Twindow w)
{
    fftWindow_ = w;
    state().Settings.windowKind = WindowKindOf(w);
    SyncCaptureSettings();
}

// --- capture ------------------------------------------------------------------------------

void TDTMF::OpenCapture()
{
    startRealTime_ = true;
    SyncCaptureSettings();
    if (!devices_.input) {
        reportFailure(tr("No recording device: live analysis is off."));
        reportHearing(false);
        return;
    }
    if (!OpenInput(false)) {
        // Reported; the device is tried again until it is there.
        supervisor_.openingFailed(deviceClock_.elapsed());
        reportHearing(false);
    }
}

void TDTMF::CloseCapture()
{
    startRealTime_ = false;
    SyncCaptureSettings();
    supervisor_.closed(false);
    if (devices_.input)
        CloseInput();
}

bool TDTMF::captureOpen() const
{
    return devices_.input && devices_.input->isOpen() && !supervisor_.lost();
}

// Sound came: the watchdog hears of it, and a loss is over, unless the sound is what the device's
// thread captured before the loss and is told only now (the device is still being tried again).
void TDTMF::NoteCapturedSound(std::size_t samples)
{
    bool back = false;
    if (!supervisor_.soundCame(samples, deviceClock_.elapsed(), back))
        return;
    if (back)
        reportNotice(tr("The recording device is back: live analysis goes on."));
    if (!supervisor_.hearing())
        reportHearing(true);
}

// A block of a device that delivers on this thread (Qt Multimedia's, a test's).
void TDTMF::onCapturedBlock(const std::int16_t* samples, std::size_t count)
{
    NoteCapturedSound(count);
    if (count > 0 && isSignalConnected(QMetaMethod::fromSignal(&TDTMF::SoundCaptured)))
        emit SoundCaptured(this, std::make_shared<const std::vector<std::int16_t>>(samples, samples + count));
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = CaptureByteOf(samples[i]);
    GuardBlock([&] {
        HandleCapturedBlock(bytes.data(), count);
        repeatingFailure_.clear();
    });
    AlignFrameTick(count);
}

// A failing block (a handler's exception) is reported, once while it repeats, and capture goes
// on with the next one: an exception must not cross the Qt event loop.
void TDTMF::GuardBlock(const std::function<void()>& handle)
{
    try {
        handle();
    } catch (const std::exception& e) {
        reportRepeatingFailure(
            tr("Analysis of a captured block failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        reportRepeatingFailure(tr("Analysis of a captured block failed."));
    }
}

// A device that delivers a frame's worth of sound at a time (the libpulse one: 100 ms) has the
// frame tick that falls due about then happen with its delivery, so that the window repaints once
// for both instead of twice, a few milliseconds apart. The timer is then set a little later than
// the next delivery is expected, and stays the clock when deliveries stop or come in small pieces.
void TDTMF::AlignFrameTick(std::size_t capturedBytes)
{
    constexpr int earlyMs = 30, lateMs = 15;
    constexpr std::size_t frameBytes = std::size_t(CaptureSampleRate) * FrameIntervalMs / 1000;
    if (!startRealTime_ || !FrameTimer || !FrameTimer->isActive() || capturedBytes < frameBytes * 9 / 10)
        return;
    const int left = FrameTimer->remainingTime();
    if (left < 0 || left > earlyMs)
        return;
    FrameTimer->start(FrameIntervalMs + lateMs);
    FrameTimerTick();
}

void TDTMF::FrameTimerFired()
{
    if (FrameTimer->interval() != FrameIntervalMs)
        FrameTimer->start(FrameIntervalMs); // back to the plain pace from now
    FrameTimerTick();
}

void TDTMF::reportRepeatingFailure(const QString& message)
{
    if (message == repeatingFailure_)
        return; // the same failure on every block or tick: once is enough
    repeatingFailure_ = message;
    reportFailure(message);
}

void TDTMF::HandleCapturedBlock(const std::uint8_t* data, std::size_t count)
{
    constexpr std::size_t blockSize = CaptureBlockSize;
    if (data == nullptr)
        return;
    for (; count > blockSize; count -= blockSize, data += blockSize)
        HandleCapturedBlock(data, blockSize);
    if (count <= 1 || !startRealTime_)
        return;

    AnalysisState& st = state();
    LastAnalysis& last = st.Last;
    // New snapshots when a reader still holds the last ones; a long loaded file's memory is
    // given back here.
    last.levelPercent = AnalyseBlock(data, count, st.Settings, last.frame.refill().Y,
                                     {last.levels.Y, last.spectrum.refill(), last.peaks});
    noise_.harvest(data, count, st.Settings.separators);

    if (!soundPaced()) {
        std::vector<CaptureEvent> events;
        capture_->recordBlock(data, count, events);
        RaiseCaptureEvents(events, false);
    }
    emit BlockCaptured(this, data, count);

    EmitToneAndKey();
    emit BlockAnalysed(this, {data, count, last.levelPercent, last.peaks});
}

void TDTMF::EmitToneAndKey()
{
    const LastAnalysis& last = analysis().Last;
    const SpectrumPeaks& p = last.peaks;
    emit GetTone(this, last.levelPercent, p.noiseLevel, p.a0, p.f0);
    if (!p.keyText.empty())
        emit Key(this, QString::fromStdString(p.keyText), p.a1, p.a2, p.f1, p.f2);
}

void TDTMF::FrameTimerTick()
{
    LastAnalysis& last = state().Last;
    try {
        // Snapshots, not copies: a reader that already shows this version does nothing.
        emit DataOsc(this, last.frame.snapshot());
        emit Spektra(this, last.spectrum.snapshot(), last.peaks.noiseLevel);
        if (!soundPaced())
            StepTrigger();
    } catch (const std::exception& e) {
        reportRepeatingFailure(tr("Showing the analysis failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        reportRepeatingFailure(tr("Showing the analysis failed."));
    }
}

void TDTMF::reportHearing(bool hearing)
{
    supervisor_.setHearing(hearing);
    if (constructing_) {
        QTimer::singleShot(0, this, [this] { emit Hearing(this, supervisor_.hearing()); });
        return;
    }
    emit Hearing(this, hearing);
}

void TDTMF::reportFailure(const QString& message)
{
    lastFailure_ = message;
    if (constructing_) {
        // Nobody can be connected yet; the window connects right after construction.
        QTimer::singleShot(0, this, [this, message] { emit Failure(this, message); });
        return;
    }
    emit Failure(this, message);
}
