#pragma once
// One HTTPS POST at a time, answered asynchronously on the thread that asked.
#include <QByteArray>
#include <QString>

#include <functional>

struct HttpResult {
    bool ok = false; // a 2xx reply arrived in full, within MaxReplyBytes
    int status = 0;  // HTTP status code, 0 when none arrived
    QByteArray body; // the reply document as far as it arrived (also of a failed status)
    QString error;   // what went wrong when !ok (TLS, refused, time-out, status, size, redirect)
};

class HttpClient {
public:
    // A reply document longer than this is abandoned: no answer the program expects comes near
    // it, and a hostile or broken server must not be able to fill the memory.
    static constexpr qint64 MaxReplyBytes = 1 << 20;

    using Done = std::function<void(const HttpResult&)>;
    virtual ~HttpClient() = default;
    // Redirects are followed only within the same scheme, host and port, so the body goes
    // nowhere but where the caller pointed it.
    virtual void post(const QString& url, const QByteArray& contentType, const QByteArray& body,
                      int timeoutMs, Done done) = 0;
};
