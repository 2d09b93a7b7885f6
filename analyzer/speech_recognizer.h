#pragma once
// Recognition of a finished recording by the speech service, without holding up the main
// thread: a worker thread encodes the WAV recording to FLAC 8000 Hz (left beside it as
// <name>.flac), then the main thread uploads it and the reply comes back from the event loop.
// Several recognitions may run at once. Destroying the recognizer drops the pending ones
// without calling back (an encoding in progress is given up and waited for).
#include "speech_reply.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

class HttpClient;

class SpeechRecognizer : public QObject {
    // For tr(): without it the texts would be looked up under QObject's name.
    Q_OBJECT
public:
    // A request that gets no complete answer within this time counts as failed.
    static constexpr int TimeoutMs = 15000;

    using ReplyHandler = std::function<void(const RecognitionReply&)>;
    using FailureHandler = std::function<void(const QString&)>;

    // onReply: the parsed reply, also the not-recognised one of a failed request; onFailure:
    // what went wrong (a failed request reports through both). Both run on the main thread.
    SpeechRecognizer(HttpClient& http, ReplyHandler onReply, FailureHandler onFailure);
    ~SpeechRecognizer() override;

    // Starts recognising the WAV file `wavName` (relative to the working directory), posting to
    // `url`. A recording that cannot be read or encoded is reported through onFailure only.
    void recognize(const QString& wavName, const QString& url);

private:
    void upload(const QString& flacName, const QByteArray& flac, const QString& url);

    HttpClient& http_;
    ReplyHandler onReply_;
    FailureHandler onFailure_;
    std::map<int, std::thread> encoders_;
    std::atomic<bool> stop_{false};
    int nextJob_ = 0;
};
