#pragma once
// The commands of dtmfscope-cli. Each takes the arguments after its name and returns the exit
// status; bad usage throws UsageError (status 2), a failure of the work CliFailure (status 1).
#include <string>
#include <vector>

using Args = std::vector<std::string>;

int runDecode(const Args& args);
int runListen(const Args& args);
int runAnalyze(const Args& args);
int runSend(const Args& args);
int runNoise(const Args& args);
int runDevices(const Args& args);
int runTone(const Args& args);
int runSpectrogram(const Args& args);

extern const char* const DecodeHelp;
extern const char* const ListenHelp;
extern const char* const AnalyzeHelp;
extern const char* const SendHelp;
extern const char* const NoiseHelp;
extern const char* const DevicesHelp;
extern const char* const ToneHelp;
extern const char* const SpectrogramHelp;

// The window kind that an FFT_window name (dB_0 ... dB_92) selects; UsageError for another.
int WindowKindOption(const std::string& name);

