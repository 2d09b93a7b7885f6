#pragma once
// One HTTPS POST at a time, answered asynchronously on the thread that asked.
#include <QByteArray>
#include <QString>

#include <functional>

struct HttpResult {
    bool ok = false; // a reply with a body arrived (any HTTP status)
    int status = 0;  // HTTP status code, 0 when none
    QByteArray body; // the reply document
    QString error;   // what went wrong when !ok (TLS, refused, time-out, ...)
};

class HttpClient {
public:
    using Done = std::function<void(const HttpResult&)>;
    virtual ~HttpClient() = default;
    virtual void post(const QString& url, const QByteArray& contentType, const QByteArray& body,
                      int timeoutMs, Done done) = 0;
};
