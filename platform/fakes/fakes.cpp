// The fakes are header-only; including them here makes every build compile them.
#include "platform/fakes/fake_audio_input.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_http_client.h"
#include "platform/fakes/fake_stream_output.h"
#include "platform/fakes/fake_tone_output.h"
