#include "platform/qt_tone_output.h"

// (placeholder until the Qt implementation lands)
std::unique_ptr<ToneOutput> makeQtToneOutput()
{
    return nullptr;
}
