#pragma once
// The commands of dtmfscope-cli. Each takes the arguments after its name and returns the exit
// status; bad usage throws UsageError (status 2), a failure of the work CliFailure (status 1).
#include "TDTMF.h"

#include <string>
#include <vector>

using Args = std::vector<std::string>;

int runDecode(const Args& args);
int runListen(const Args& args);
int runAnalyze(const Args& args);
int runSend(const Args& args);
int runNoise(const Args& args);

extern const char* const DecodeHelp;
extern const char* const ListenHelp;
extern const char* const AnalyzeHelp;
extern const char* const SendHelp;
extern const char* const NoiseHelp;

// The FFT_window value of a window name (dB_0 ... dB_92); UsageError for another name.
TDTMF::Twindow WindowByName(const std::string& name);

// Qt needs an application object for timers, devices and the component; the commands that
// need one create it from these (set by main).
int& cliArgc();
char**& cliArgv();
