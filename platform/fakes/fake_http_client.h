#pragma once
// An HTTP client for unit tests: it keeps every request and answers only when the test says so,
// the way a real reply arrives later from the event loop.
#include "http_client.h"

#include <cstddef>
#include <utility>
#include <vector>

class FakeHttpClient : public HttpClient {
public:
    struct Request {
        QString url;
        QByteArray contentType;
        QByteArray body;
        int timeoutMs = 0;
        Done done;
    };
    std::vector<Request> requests;

    void post(const QString& url, const QByteArray& contentType, const QByteArray& body, int timeoutMs,
              Done done) override
    {
        requests.push_back({url, contentType, body, timeoutMs, std::move(done)});
    }

    // Answers request `i` with a reply body; a status outside 2xx fails as the real client does.
    void reply(std::size_t i, const QByteArray& body, int status = 200)
    {
        HttpResult r;
        r.ok = status >= 200 && status <= 299;
        r.status = status;
        r.body = body;
        if (!r.ok)
            r.error = QStringLiteral("the service answered with HTTP status %1").arg(status);
        answer(i, r);
    }
    // Lets request `i` fail as a network error or a time-out would.
    void fail(std::size_t i, const QString& error)
    {
        HttpResult r;
        r.error = error;
        answer(i, r);
    }
    void answer(std::size_t i, const HttpResult& result)
    {
        Done done = std::exchange(requests.at(i).done, nullptr);
        if (done)
            done(result);
    }
};
