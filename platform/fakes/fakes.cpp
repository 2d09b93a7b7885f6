// Fakes are header-only; this keeps the library non-empty.
#include "platform/fakes/fake_audio_input.h"
