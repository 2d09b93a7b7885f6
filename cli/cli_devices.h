#pragma once
// The sound device a command's --input or --output option names.
#include "audio_devices.h"

#include <string>

// The system's name of the device that `wanted` names (by name or description); empty for an
// empty `wanted` (the default device). CliFailure when no such device is there.
QString ChosenDevice(AudioDirection direction, const std::string& wanted);
