#pragma once
// TDTMF: the non-visual analyzer component. It captures sound, analyses every block, sends
// DTMF keys and a test tone, harvests noise bits, analyses signal files and runs the level
// trigger with recording and speech recognition. Everything is reported through signals,
// raised on the main thread. Captured sound is gathered, analysed and recorded on the device's
// own thread where it has one (capture_path.h), so a busy window loses no sound; its events
// follow on the main thread in the order they happened. Each component owns its analysis state; the series
// it hands to its events are shared, immutable snapshots with a version.
#include "analysis_state.h"
#include "capture_supervisor.h"
#include "key_sender.h"
#include "noise_harvester.h"
#include "recording_recognizer.h"
#include "sine_output.h"
#include "trigger_state.h"
#include "devices.h"

#include <QObject>
#include <QString>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class SignalLoader;
struct LoadedSignal;
struct HexDump;

// Captured sound at full resolution (signed 16-bit, mono, CaptureSampleRate), one piece at a
// time and in the order it came: for views that need more than the 8-bit blocks' 48 dB (the live
// spectrogram). Shared and immutable, so that a queued receiver may keep it.
using TSoundPiece = std::shared_ptr<const std::vector<std::int16_t>>;
// One analysed captured block as one value, for decoders of their own (the command line's
// listen): its 8-bit samples (valid only during the call), its peak level and what the analysis
// found in it (the key in peaks.keyText, empty when none).
struct TAnalysedBlock {
    const std::uint8_t* data = nullptr;
    std::size_t count = 0;
    int level = 0;
    SpectrumPeaks peaks;
};
class CapturePath;
struct CaptureBatch;
struct CaptureEvent;
struct CapturedBlock;

class TDTMF : public QObject {
    Q_OBJECT
public:
    enum Twindow { dB_0, dB_54, dB_67, dB_72, dB_92 };
    Q_ENUM(Twindow)
    enum Tbits { bits8, bits16 };
    Q_ENUM(Tbits)

    Q_PROPERTY(QString About READ About WRITE setAbout)
    Q_PROPERTY(QString DTMF_keys READ DTMF_keys WRITE setDTMF_keys)
    Q_PROPERTY(int DTMF_volume READ DTMF_volume WRITE setDTMF_volume)
    Q_PROPERTY(int DTMF_duration_ms READ DTMF_duration_ms WRITE setDTMF_duration_ms)
    Q_PROPERTY(int FFT_point READ FFT_point WRITE setFFT_point)
    Q_PROPERTY(int FFT_noise READ FFT_noise WRITE setFFT_noise)
    Q_PROPERTY(bool FFT_cut_minusamp READ FFT_cut_minusamp WRITE setFFT_cut_minusamp)
    Q_PROPERTY(Twindow FFT_window READ FFT_window WRITE setFFT_window)
    Q_PROPERTY(
        int TriggerOff_Threshold_Sound READ TriggerOff_Threshold_Sound WRITE setTriggerOff_Threshold_Sound)
    Q_PROPERTY(int TriggerOff_Time_ms READ TriggerOff_Time_ms WRITE setTriggerOff_Time_ms)
    Q_PROPERTY(bool TriggerOff_Record_Sound READ TriggerOff_Record_Sound WRITE setTriggerOff_Record_Sound)
    Q_PROPERTY(bool TriggerOff_Record_Sound_Recognize READ TriggerOff_Record_Sound_Recognize WRITE
                   setTriggerOff_Record_Sound_Recognize)
    Q_PROPERTY(QString LoadWavMp3Sharc_path READ LoadWavMp3Sharc_path WRITE setLoadWavMp3Sharc_path)
    Q_PROPERTY(bool StartRealTime READ StartRealTime WRITE setStartRealTime)
    Q_PROPERTY(int GenRandom_NoiseSoundCard_BufSize READ GenRandom_NoiseSoundCard_BufSize WRITE
                   setGenRandom_NoiseSoundCard_BufSize)
    Q_PROPERTY(bool GenRandom_NoiseSoundCard_SaveToFile READ GenRandom_NoiseSoundCard_SaveToFile WRITE
                   setGenRandom_NoiseSoundCard_SaveToFile)
    Q_PROPERTY(int GenSinus_Freq READ GenSinus_Freq WRITE setGenSinus_Freq)
    Q_PROPERTY(int GenSinus_Time READ GenSinus_Time WRITE setGenSinus_Time)
    Q_PROPERTY(int GenSinus_Pause READ GenSinus_Pause WRITE setGenSinus_Pause)
    Q_PROPERTY(bool GenSinus_Start READ GenSinus_Start WRITE setGenSinus_Start)
    Q_PROPERTY(Tbits GenSinus_BitsPerSample READ GenSinus_BitsPerSample WRITE setGenSinus_BitsPerSample)

    // Opens the default recording device at once (Qt devices).
    explicit TDTMF(QObject* owner = nullptr);
    // The same with the given devices (tests hand in fakes; a null device disables its feature)
    // and, when given, the analysis state to work on (a new one otherwise).
    TDTMF(QObject* owner, Devices devices, std::shared_ptr<AnalysisState> state = {});
    ~TDTMF() override;

    static const char* const AboutText;

    // --- properties -------------------------------------------------------------------
    QString About() const { return about_; }
    void setAbout(const QString&);

    QString DTMF_keys() const { return sender_.keys(); }
    void setDTMF_keys(const QString& keys) { sender_.setKeys(keys); }
    int DTMF_volume() const { return sender_.volume(); }
    void setDTMF_volume(int v) { sender_.setVolume(v); }
    int DTMF_duration_ms() const { return sender_.durationMs(); }
    void setDTMF_duration_ms(int v) { sender_.setDurationMs(v); }

    int FFT_point() const { return fftPoint_; }
    void setFFT_point(int v);
    int FFT_noise() const { return fftNoise_; }
    void setFFT_noise(int v);
    bool FFT_cut_minusamp() const { return fftCutMinusAmp_; }
    void setFFT_cut_minusamp(bool v);
    Twindow FFT_window() const { return fftWindow_; }
    void setFFT_window(Twindow w);
    static int WindowKindOf(Twindow w);

    int TriggerOff_Threshold_Sound() const { return triggerThreshold_; }
    void setTriggerOff_Threshold_Sound(int v)
    {
        triggerThreshold_ = v;
        SyncCaptureSettings();
    }
    int TriggerOff_Time_ms() const { return triggerTimeMs_; }
    void setTriggerOff_Time_ms(int v)
    {
        triggerTimeMs_ = v;
        SyncCaptureSettings();
    }
    bool TriggerOff_Record_Sound() const { return recordSound_; }
    void setTriggerOff_Record_Sound(bool v);
    bool TriggerOff_Record_Sound_Recognize() const { return recognizer_.enabled(); }
    void setTriggerOff_Record_Sound_Recognize(bool v) { recognizer_.setEnabled(v); }

    QString LoadWavMp3Sharc_path() const { return loadPath_; }
    // Whether a load reads the file as sound (WAV, MP3, FLAC, OGG by its extension) rather than
    // as a hex dump.
    static bool IsSoundFileName(const QString& path);
    void setLoadWavMp3Sharc_path(const QString& path);
    // Sound files are read only as far as the analysis of a load takes them (the first
    // transform length), not whole: for a caller that shows no oscillogram of the file
    // (dtmfscope-cli analyze), so that a file of gigabytes costs no more than a short one.
    void setLoadAnalysedPartOnly(bool v) { loadAnalysedPartOnly_ = v; }

    bool StartRealTime() const { return startRealTime_; }
    // Writing true also drops a file load under way: live blocks would overwrite it anyway.
    void setStartRealTime(bool v);

    int GenRandom_NoiseSoundCard_BufSize() const { return noise_.blockLength(); }
    void setGenRandom_NoiseSoundCard_BufSize(int v) { noise_.setBlockLength(v); }
    bool GenRandom_NoiseSoundCard_SaveToFile() const { return noise_.saveToFile(); }
    // Switched on, it says where test.dat is (Notice); switched off, it writes the bits gathered.
    void setGenRandom_NoiseSoundCard_SaveToFile(bool v) { noise_.setSaveToFile(v); }

    int GenSinus_Freq() const { return sine_.frequency(); }
    void setGenSinus_Freq(int v) { sine_.setFrequency(v); }
    int GenSinus_Time() const { return sine_.toneMs(); }
    void setGenSinus_Time(int v) { sine_.setToneMs(v); }
    int GenSinus_Pause() const { return sine_.pauseMs(); }
    void setGenSinus_Pause(int v) { sine_.setPauseMs(v); }
    // The property keeps reading true while the tone is asked for, also when its device failed.
    bool GenSinus_Start() const { return sine_.asked(); }
    void setGenSinus_Start(bool v);
    Tbits GenSinus_BitsPerSample() const { return genSinusBits_; }
    void setGenSinus_BitsPerSample(Tbits v);

    // --- pipeline entry points (public so tests can drive them) --------------------------
    // One captured block of `count` bytes; blocks of 0 or 1 bytes are ignored, longer input is
    // taken as consecutive blocks of CaptureBlockSize. While a device delivers on its own thread
    // its blocks alone go into recordings.
    void HandleCapturedBlock(const std::uint8_t* data, std::size_t count);
    void FrameTimerTick();
    void KeyTimerTick();

    // Whether the recording device is open and has not failed. A failed device is closed and
    // tried again every ReconnectIntervalMs until it works; the failure and the return are
    // both reported through Failure.
    bool captureOpen() const;
    // The analysis state: the last block's series, level and detection values, and the settings.
    const AnalysisState& analysis() const { return *state_; }
    // Where the level trigger and its recording stand, as the events raised so far tell.
    const TriggerState& trigger() const;
    const KeySender& sender() const { return sender_; }
    // The test tone and the settings its audio thread plays.
    const SineOutput& sine() const { return sine_; }
    // The noise bits of the block being gathered and the statistics of the last one; the program
    // folder (where test.dat goes) may be set through it.
    const NoiseHarvester& noise() const { return noise_; }
    NoiseHarvester& noise() { return noise_; }
    // The hex dump loaded last (its lines, readings and levels).
    const HexDump& loadedDump() const;
    // Whether a signal file is being read (LoadWavMp3Sharc_path then holds its path).
    bool loading() const;

    static constexpr int ReconnectIntervalMs = DeviceRetryMs;
    // The pace of the frame ticks (DataOsc, Spektra and the level trigger).
    static constexpr int FrameIntervalMs = 100;

    // Switches capture, or both playback paths, to the named device (see
    // platform/audio_devices.h); empty: the system's default.
    void SelectRecordingDevice(const QString& name);
    void SelectPlaybackDevice(const QString& name);
    // The separators of the numbers in the texts the analysis writes (summary line, noise
    // report); "." and "," until set.
    void setNumberSeparators(const NumberSeparators& sep)
    {
        state().Settings.separators = sep;
        SyncCaptureSettings();
    }
    const NumberSeparators& numberSeparators() const { return analysis().Settings.separators; }
    // The last problem reported through Failure, for a window that connects late.
    QString lastFailure() const { return lastFailure_; }
    // What Hearing said last (true before any loss).
    bool hearing() const { return supervisor_.hearing(); }

signals:
    void GetTone(TDTMF* Sender, int asum, double noise_level, double a0, double f0);
    void Key(TDTMF* Sender, const QString& key, double a1, double a2, double f1, double f2);
    void Spektra(TDTMF* Sender, const TXYSnapshot& series, double noise_level);
    void DataOsc(TDTMF* Sender, const TYSnapshot& series);
    void RecordSound(TDTMF* Sender, int size_kb, const QString& status);
    void TriggerOff(TDTMF* Sender, bool onoff);
    void TriggerOffGSA(TDTMF* Sender, const QString& full_answer_google, const QString& recognize_flag,
                       const QString& recognize_text, int recognize_accuracy);
    void GenRandom_NoiseSoundCard_Data(TDTMF* Sender, const QString& sa, const QString& dispers_sm,
                                       const QString& disters_ne, const QString& koef_asim,
                                       const QString& pic, const QString& crit_serial_correlation,
                                       const QString& raspred, const TBSnapshot& series);
    // The raw bytes of every analysed captured block, right before GetTone, for receivers of
    // their own (the command line's key decoder). Valid only during the call.
    void BlockCaptured(TDTMF* Sender, const std::uint8_t* data, std::size_t count);
    // Every analysed captured block, after its BlockCaptured, GetTone and Key.
    void BlockAnalysed(TDTMF* Sender, const TAnalysedBlock& block);
    // The captured sound at 16 bits (see TSoundPiece), in consecutive pieces (about 100 ms from a
    // device with a thread of its own, a block otherwise), each before its blocks' events.
    void SoundCaptured(TDTMF* Sender, const TSoundPiece& samples);
    // A triggered recording was finished as a complete WAV file at `path` (absolute).
    void RecordingFinished(TDTMF* Sender, const QString& path);
    // A signal file is being read (percent of it so far), and has been loaded and analysed (after
    // GetTone and Key; `ok` false when it could not be read).
    void FileLoadProgress(TDTMF* Sender, const QString& path, int percent);
    void FileLoaded(TDTMF* Sender, const QString& path, bool ok);
    // News that is no failure: a lost device is back, test.dat can be written again.
    void Notice(TDTMF* Sender, const QString& message);
    // Something failed that the user should know about (device missing, file unreadable, ...).
    void Failure(TDTMF* Sender, const QString& message);
    // Whether sound comes from the recording device: false when its loss (or a failed
    // opening) is reported, true when sound comes again after that.
    void Hearing(TDTMF* Sender, bool hearing);

private:
    void OpenCapture();
    void CloseCapture();
    void onCapturedBlock(const std::int16_t* samples, std::size_t count);
    void NoteCapturedSound(std::size_t samples);
    void reportFailure(const QString& message);
    void reportNotice(const QString& message) { emit Notice(this, message); }
    void reportRepeatingFailure(const QString& message);
    void GuardBlock(const std::function<void()>& handle);
    // GetTone, then Key when the analysis found one, from the analysis state.
    void EmitToneAndKey();
    void reportHearing(bool hearing);

    // Loss and return of the devices (TDTMF_devices.cpp).
    bool OpenInput(bool quiet);
    void WatchDevices();
    void CaptureLost(const QString& message);
    void TryReopenCapture();

    // The capture path's side (TDTMF_capture.cpp).
    void SyncCaptureSettings();
    // Closes the recording device; what its thread delivered last still reaches the events.
    void CloseInput();
    // Whether the trigger is paced by the sound of a device's own thread rather than the ticks.
    bool soundPaced() const;
    void StepTrigger();
    void PostCaptureBatch(CaptureBatch&& batch);
    void TakeCaptureBatch(CaptureBatch& batch);
    void RaiseCaptureEvents(std::vector<CaptureEvent>& events, bool behind);
    void TakeAnalysedBlock(CapturedBlock& block, bool behind);

    // Signal files (TDTMF_files.cpp).
    void SignalLoaded(LoadedSignal& loaded);
    void AnalyseLoadedSound(LoadedSignal& loaded);
    bool TakeLoadedHexDump(LoadedSignal& loaded);

    AnalysisState& state() { return *state_; }

    std::shared_ptr<AnalysisState> state_;
    Devices devices_;
    QTimer* FrameTimer = nullptr;
    void FrameTimerFired();
    void AlignFrameTick(std::size_t capturedBytes);
    QTimer* KeyTimer = nullptr;
    QString lastFailure_;
    bool constructing_ = true; // failures found by the constructor reach Failure from the event loop
    QString repeatingFailure_; // a failure of a block or tick, reported once while it repeats

    // Devices that go away and come back (TDTMF_devices.cpp).
    QTimer* DeviceTimer = nullptr; // watches the devices while data may have stopped coming
    QElapsedTimer deviceClock_;    // the devices' watchdog times
    CaptureSupervisor supervisor_;

    QString about_;
    int fftPoint_ = 0;
    int fftNoise_ = 0;
    bool fftCutMinusAmp_ = false;
    bool loadAnalysedPartOnly_ = false;
    Twindow fftWindow_ = dB_0;
    int triggerThreshold_ = 0;
    int triggerTimeMs_ = 0;
    bool recordSound_ = false;
    QString loadPath_;
    bool startRealTime_ = false;
    Tbits genSinusBits_ = bits8;

    FeatureReports Reports();
    KeySender sender_;
    SineOutput sine_;
    NoiseHarvester noise_;
    std::unique_ptr<CapturePath> capture_; // TDTMF_capture.cpp
    RecordingRecognizer recognizer_;
    std::unique_ptr<SignalLoader> loader_; // TDTMF_files.cpp
};
