// The fakes are header-only; including them here makes every build compile them.
#include "fake_audio_input.h"
#include "fake_clock.h"
#include "fake_http_client.h"
#include "fake_stream_output.h"
#include "fake_tone_output.h"
