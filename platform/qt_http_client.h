#pragma once
#include "platform/http_client.h"

#include <memory>

// The Qt implementation on the system's default device (or nullptr while there is none).
std::unique_ptr<HttpClient> makeQtHttpClient();
