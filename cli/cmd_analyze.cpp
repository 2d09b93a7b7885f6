#include "cli_args.h"
#include "commands.h"

const char* const AnalyzeHelp = "usage: dtmfscope-cli analyze\n";

int runAnalyze(const Args&)
{
    throw CliFailure("not available yet");
}
