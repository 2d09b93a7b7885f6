#pragma once
#include "platform/stream_output.h"

#include <memory>

// The Qt implementation on the system's default device (or nullptr while there is none).
std::unique_ptr<StreamOutput> makeQtStreamOutput();
