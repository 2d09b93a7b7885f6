/*
 * recognize starts one worker thread per job and keeps it in encoders_ under a job number. The
 * worker encodes the WAV and writes the FLAC beside it. It then posts a call to the main thread,
 * which joins and erases that thread before uploading or reporting. upload builds a multipart body
 * and posts it through the HttpClient. Its callback checks a QPointer, so a destroyed recognizer
 * is never touched. stop_ is shared with the encoder, so the destructor can cut an encoding short
 * before joining.
 */
#include "speech_recognizer.h"

#include "flac_encoder.h"
#include "http_client.h"
#include "speech_form.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Writes `bytes` as the file `path`; a file that could not be written whole is removed again,
// and `error` gives the system's reason.
bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // errno is taken at once because fclose may change it. A short write that set no errno is
    // reported as EIO.
    int why = errno;
    // A close failure counts only when the write worked; otherwise the write's reason is kept.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (ok)
        return true;
    std::remove(path.c_str());
    error = "cannot write " + path + ": " + std::strerror(why != 0 ? why : EIO);
    return false;
}

} // namespace

SpeechRecognizer::SpeechRecognizer(HttpClient& http, ReplyHandler onReply, FailureHandler onFailure)
    : http_(http), onReply_(std::move(onReply)), onFailure_(std::move(onFailure))
{
}

SpeechRecognizer::~SpeechRecognizer()
{
    stop_ = true;
    // stop_ asks each running EncodeFlac8k to give up. Joining waits for every worker, also those
    // that have already posted their completion.
    for (auto& [job, thread] : encoders_)
        thread.join();
    // Results already posted to this object are discarded with it.
}

void SpeechRecognizer::recognize(const QString& wavName, const QString& url)
{
    const QFileInfo wav(wavName);
    const QString flacName = wav.completeBaseName() + QStringLiteral(".flac");
    const QString flacPath = wav.dir().filePath(flacName);
    const std::string wavPath = QFile::encodeName(wavName).toStdString();
    const std::string flacFile = QFile::encodeName(flacPath).toStdString();
    const int job = nextJob_++;

    encoders_.emplace(
        job, std::thread([this, job, wavPath, flacFile, flacName, url] {
            std::vector<std::uint8_t> flac;
            std::string error;
            bool ok = EncodeFlac8k(wavPath, flac, error, &stop_);
            // Kept beside the recording, as the outside encoder used to leave it.
            if (ok)
                ok = WriteWholeFile(flacFile, flac, error);
            // QByteArray copies the bytes, so the posted call owns them after the worker's vector
            // is gone.
            QByteArray bytes(reinterpret_cast<const char*>(flac.data()), qsizetype(flac.size()));
            QString message = QString::fromLocal8Bit(error.c_str());
            QMetaObject::invokeMethod(
                this,
                [this, job, ok, bytes, message, flacName, url] {
                    auto it = encoders_.find(job);
                    if (it != encoders_.end()) {
                        // The worker has posted this as its last step, so join waits only for its
                        // return.
                        it->second.join();
                        encoders_.erase(it);
                    }
                    if (ok)
                        upload(flacName, bytes, url);
                    else
                        onFailure_(tr("Speech recognition: %1").arg(message));
                },
                Qt::QueuedConnection);
        }));
}

void SpeechRecognizer::upload(const QString& flacName, const QByteArray& flac, const QString& url)
{
    const std::string boundary = DrawBoundary();
    const std::string body = BuildFormBody(boundary, UploadFieldName, flacName.toStdString(),
                                           std::string_view(flac.constData(), size_t(flac.size())));
    const QByteArray contentType = QByteArray::fromStdString(FormContentType(boundary));

    QPointer<SpeechRecognizer> self(this);
    http_.post(
        url, contentType, QByteArray::fromStdString(body), TimeoutMs, [self](const HttpResult& result) {
            // The recognizer may have been destroyed while the request ran; the QPointer is then
            // null.
            if (!self)
                return;
            // A failed request reports through onFailure and then still hands its body to onReply.
            if (!result.ok)
                self->onFailure_(tr("Speech recognition: %1").arg(result.error));
            // What the service said, also with a failed status, goes to the event: it often
            // tells why (the client has already bounded its size).
            const QByteArray& body = result.body;
            self->onReply_(ParseRecognitionReply(std::string_view(body.constData(), size_t(body.size()))));
        });
}
