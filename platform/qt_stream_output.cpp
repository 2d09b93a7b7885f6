#include "platform/qt_stream_output.h"

// (placeholder until the Qt implementation lands)
std::unique_ptr<StreamOutput> makeQtStreamOutput()
{
    return nullptr;
}
