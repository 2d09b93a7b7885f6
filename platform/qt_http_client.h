#pragma once
// HTTPS POST through Qt Network. Certificates are verified against the system's trusted CAs and
// any added with addCaCertificates; there is no way to switch verification off. Each request
// has an overall time-out and a reply size limit (HttpClient::MaxReplyBytes), redirects stay on
// the same origin, and a status outside 2xx is a failure. The answer arrives on the thread that
// asked (the main thread).
// Several requests may be in flight. Destroying the client abandons pending requests without
// calling their callbacks.
#include "http_client.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSslCertificate;

class QtHttpClient : public QObject, public HttpClient {
    Q_OBJECT
public:
    QtHttpClient();
    ~QtHttpClient() override;

    void post(const QString& url, const QByteArray& contentType, const QByteArray& body, int timeoutMs,
              Done done) override;

    // Trusts these certificate authorities as well (a private service, or a test server).
    void addCaCertificates(const QList<QSslCertificate>& certificates);
    // The same from a PEM file; false when it holds no certificate.
    bool addCaCertificatesFromFile(const QString& pemPath);

private:
    std::unique_ptr<QNetworkAccessManager> network_;
    QSslConfiguration ssl_;
    QSet<QNetworkReply*> pending_;
};

// The Qt implementation on the system's default device (or nullptr while there is none).
std::unique_ptr<HttpClient> makeQtHttpClient();
