#include "platform/qt_http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

#include <memory>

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
    QNetworkReply* reply = network_->post(request, body);
    pending_.insert(reply);

    // The whole exchange is bounded, not only the silence between two packets.
    auto timedOut = std::make_shared<bool>(false);
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    timer->start(timeoutMs);

    connect(reply, &QNetworkReply::finished, this,
            [this, reply, timer, timedOut, timeoutMs, done = std::move(done)] {
                if (!pending_.remove(reply))
                    return;
                timer->stop();
                HttpResult result;
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                if (status.isValid() && !*timedOut) {
                    result.ok = true;
                    result.status = status.toInt();
                    result.body = reply->readAll();
                } else if (*timedOut) {
                    result.error = tr("no answer within %1 s").arg(timeoutMs / 1000.0);
                } else {
                    result.error = reply->errorString();
                }
                reply->deleteLater();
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
