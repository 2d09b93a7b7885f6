#pragma once
// Speech recognition of the triggered recordings as a feature: while it is on, every finished
// recording is sent to the speech service (speech_recognizer.h does the encoding and the
// request). The replies go to the handler; what fails goes to the feature's reports.
#include "feature_reports.h"
#include "speech_reply.h"

#include <QString>

#include <functional>
#include <memory>

class HttpClient;
class SpeechRecognizer;

class RecordingRecognizer {
public:
    using ReplyHandler = std::function<void(const RecognitionReply&)>;

    // `http` may be null (no network client): a recording to recognise is then reported as
    // not recognised.
    RecordingRecognizer(HttpClient* http, FeatureReports reports, ReplyHandler onReply);
    ~RecordingRecognizer();
    RecordingRecognizer(const RecordingRecognizer&) = delete;
    RecordingRecognizer& operator=(const RecordingRecognizer&) = delete;

    bool enabled() const { return enabled_; }
    void setEnabled(bool v) { enabled_ = v; }

    // A recording was finished as the WAV file `fileName`: recognised when enabled.
    void recordingFinished(const QString& fileName);

    // The service's address for the host in DTMFSCOPE_RECOGNIZE_HOST (host or host:port).
    static QString ServiceUrl();

private:
    HttpClient* http_;
    FeatureReports reports_;
    ReplyHandler onReply_;
    bool enabled_ = false;
    std::unique_ptr<SpeechRecognizer> recognizer_; // made for the first recording
};
