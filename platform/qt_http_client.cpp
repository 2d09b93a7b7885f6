#include "qt_http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// Why the client itself ended a request before it finished.
enum class Abandoned { No, TimedOut, TooLarge, UnpacksTooFar };

// Where a refused redirect pointed, made absolute for the message.
QString RedirectTarget(const QNetworkReply* reply)
{
    const QByteArray location = reply->rawHeader("Location");
    if (location.isEmpty())
        return QStringLiteral("?");
    return reply->url().resolved(QUrl::fromEncoded(location)).toString();
}

// A compressed reply may unpack to no more than this: a real answer is far below it, and a
// kilobyte that unpacks to a megabyte is a compression bomb. (Qt's own bomb check fails
// without saying why, and Qt drops the packed length, so no ratio can be taken here.)
constexpr qint64 MaxUnpackedBytes = 64 * 1024;

QString EncodingOf(const QNetworkReply* reply)
{
    return QString::fromLatin1(reply->rawHeader("Content-Encoding")).trimmed();
}

// What Qt's "Decompression failed: <reason>" means, for the user: with the bomb check our own,
// a failure without a reason is broken compressed data.
QString UnpackFailure(const QNetworkReply* reply)
{
    const QString qtText = reply->errorString();
    const int colon = qtText.indexOf(QLatin1String(": "));
    const QString reason = colon < 0 ? QString() : qtText.mid(colon + 2).trimmed();
    return QtHttpClient::tr("Decompression failed: the reply (%1) cannot be unpacked: %2")
        .arg(EncodingOf(reply),
             reason.isEmpty() ? QtHttpClient::tr("the compressed data is damaged or cut short") : reason);
}

} // namespace

QtHttpClient::QtHttpClient()
    : network_(std::make_unique<QNetworkAccessManager>()), ssl_(QSslConfiguration::defaultConfiguration())
{
    ssl_.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

QtHttpClient::~QtHttpClient()
{
    const QSet<QNetworkReply*> pending = pending_;
    pending_.clear();
    for (QNetworkReply* reply : pending) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        delete reply;
    }
}

void QtHttpClient::post(const QString& url, const QByteArray& contentType, const QByteArray& body,
                        int timeoutMs, Done done)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setSslConfiguration(ssl_);
    // Qt's default follows a redirect to any other https host, and a 307 carries the upload along.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // A compressed reply is bounded twice: what arrives (Content-Length, below) and what it
    // unpacks to (the bytes waiting, below, and Qt's own check of the ratio).
    request.setDecompressedSafetyCheckThreshold(-1);
    QNetworkReply* reply = network_->post(request, body);
    pending_.insert(reply);
    // Qt stops reading the socket when this much waits unread, so an endless reply cannot run
    // ahead of the size check below; the margin lets the check see the limit passed.
    reply->setReadBufferSize(MaxReplyBytes + 64 * 1024);

    auto abandoned = std::make_shared<Abandoned>(Abandoned::No);
    const auto abandon = [reply, abandoned](Abandoned why) {
        if (*abandoned != Abandoned::No)
            return;
        *abandoned = why;
        reply->abort();
    };

    // The whole exchange is bounded, not only the silence between two packets.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [abandon] { abandon(Abandoned::TimedOut); });
    timer->start(timeoutMs);

    // A declared length over the limit ends the request before the body comes; an undeclared
    // one when the bytes waiting pass it.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, abandon] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > MaxReplyBytes)
            abandon(Abandoned::TooLarge);
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, abandon] {
        const qint64 waiting = reply->bytesAvailable(); // unpacked, when the reply is compressed
        if (waiting > MaxReplyBytes)
            abandon(Abandoned::TooLarge);
        if (waiting > MaxUnpackedBytes && !EncodingOf(reply).isEmpty())
            abandon(Abandoned::UnpacksTooFar);
    });

    connect(
        reply, &QNetworkReply::finished, this,
        [this, reply, timer, abandoned, timeoutMs, done = std::move(done)] {
            if (!pending_.remove(reply))
                return;
            timer->stop();
            reply->deleteLater();
            HttpResult result;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            result.status = status.isValid() ? status.toInt() : 0;
            if (*abandoned == Abandoned::TimedOut) {
                result.error = tr("no answer within %1 s").arg(timeoutMs / 1000.0);
            } else if (*abandoned == Abandoned::TooLarge) {
                result.error =
                    tr("the reply is larger than %1 MiB and was abandoned").arg(MaxReplyBytes / 1048576.0);
            } else if (*abandoned == Abandoned::UnpacksTooFar) {
                result.error = tr("Decompression failed: the reply (%1) unpacks to more than %2 KiB, as a "
                                  "compression bomb does, and was abandoned")
                                   .arg(EncodingOf(reply))
                                   .arg(MaxUnpackedBytes / 1024);
            } else if (reply->error() == QNetworkReply::InsecureRedirectError) {
                result.error = tr("the service redirected the request to %1 (HTTP status %2); only the "
                                  "address set for the service is used")
                                   .arg(RedirectTarget(reply))
                                   .arg(result.status);
            } else if (reply->error() == QNetworkReply::UnknownContentError &&
                       !reply->rawHeader("Content-Encoding").isEmpty()) {
                result.error = UnpackFailure(reply);
            } else if (!status.isValid()) {
                result.error = reply->errorString();
            } else {
                result.body = reply->readAll();
                if (result.status < 200 || result.status > 299) {
                    const QString reason =
                        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
                    result.error = tr("the service answered with HTTP status %1 %2")
                                       .arg(result.status)
                                       .arg(reason)
                                       .trimmed();
                } else if (reply->error() != QNetworkReply::NoError) {
                    result.error = reply->errorString(); // the reply was cut short
                } else {
                    result.ok = true;
                }
            }
            if (done)
                done(result);
        });
}

void QtHttpClient::addCaCertificates(const QList<QSslCertificate>& certificates)
{
    ssl_.addCaCertificates(certificates);
    // Connections made under the old trust would otherwise be reused.
    network_->clearConnectionCache();
}

bool QtHttpClient::addCaCertificatesFromFile(const QString& pemPath)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pemPath, QSsl::Pem);
    if (certificates.isEmpty())
        return false;
    addCaCertificates(certificates);
    return true;
}

std::unique_ptr<HttpClient> makeQtHttpClient()
{
    return std::make_unique<QtHttpClient>();
}
