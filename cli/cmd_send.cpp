#include "cli_args.h"
#include "commands.h"

const char* const SendHelp = "usage: dtmfscope-cli send\n";

int runSend(const Args&)
{
    throw CliFailure("not available yet");
}
