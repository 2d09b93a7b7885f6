/*
 * Sends each finished recording to the speech service while enabled, making the recognizer on
 * first use from the shared network client.
 */
#include "recording_recognizer.h"

#include "speech_form.h"
#include "speech_recognizer.h"

#include <QCoreApplication>

RecordingRecognizer::RecordingRecognizer(HttpClient* http, FeatureReports reports, ReplyHandler onReply)
    : http_(http), reports_(std::move(reports)), onReply_(std::move(onReply))
{
}

RecordingRecognizer::~RecordingRecognizer() = default;

QString RecordingRecognizer::ServiceUrl()
{
    // An unset or blank variable falls back to DefaultRecognizeHost; the host is then turned into
    // the full service URL.
    QString host = qEnvironmentVariable("DTMFSCOPE_RECOGNIZE_HOST").trimmed();
    if (host.isEmpty())
        host = QString::fromLatin1(DefaultRecognizeHost);
    return QString::fromStdString(RecognizeUrl(host.toStdString()));
}

void RecordingRecognizer::recordingFinished(const QString& fileName)
{
    if (!enabled_)
        return;
    if (!http_) {
        reports_.failure(
            QCoreApplication::translate("TDTMF", "Speech recognition is not available: no network client."));
        return;
    }
    // Made once and kept, so later recordings reuse it.
    if (!recognizer_)
        recognizer_ = std::make_unique<SpeechRecognizer>(*http_, onReply_, reports_.failure);
    recognizer_->recognize(fileName, ServiceUrl());
}
