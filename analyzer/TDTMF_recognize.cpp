// Speech recognition of finished recordings.
#include "TDTMF.h"

#include "speech_form.h"
#include "speech_recognizer.h"

namespace {

// The service host is a setting: DTMFSCOPE_RECOGNIZE_HOST (host or host:port).
QString RecognizeHost()
{
    // An unset variable, or one holding only spaces, falls back to DefaultRecognizeHost, since the
    // value is trimmed before the empty test.
    const QString host = qEnvironmentVariable("DTMFSCOPE_RECOGNIZE_HOST").trimmed();
    return host.isEmpty() ? QString::fromLatin1(DefaultRecognizeHost) : host;
}

} // namespace

void TDTMF::RecognizeRecording(const QString& fileName)
{
    // Without a network client the request ends here with one failure report; no recognizer is
    // made.
    if (!devices_.http) {
        reportFailure(tr("Speech recognition is not available: no network client."));
        return;
    }
    // The recognizer is made on the first request and kept for later ones; its replies go out as
    // TriggerOffGSA and its errors as failures.
    if (!recognizer_) {
        recognizer_ = std::make_unique<SpeechRecognizer>(
            *devices_.http,
            [this](const RecognitionReply& r) {
                emit TriggerOffGSA(this, QString::fromStdString(r.fullAnswer), QString::fromStdString(r.flag),
                                   QString::fromStdString(r.text), r.accuracy);
            },
            [this](const QString& message) { reportFailure(message); });
    }
    // The host is read again for each recording, so a changed setting counts from the next one.
    const QString url = QString::fromStdString(RecognizeUrl(RecognizeHost().toStdString()));
    recognizer_->recognize(fileName, url);
}
