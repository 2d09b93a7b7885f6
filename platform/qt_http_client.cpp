#include "platform/qt_http_client.h"

// (placeholder until the Qt implementation lands)
std::unique_ptr<HttpClient> makeQtHttpClient()
{
    return nullptr;
}
