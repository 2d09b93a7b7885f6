#include "cli_args.h"
#include "commands.h"

const char* const NoiseHelp = "usage: dtmfscope-cli noise\n";

int runNoise(const Args&)
{
    throw CliFailure("not available yet");
}
