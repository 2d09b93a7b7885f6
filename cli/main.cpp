// dtmfscope-cli: the analyser of dtmfscope without its window.
#include "cli_args.h"
#include "commands.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <unistd.h>

namespace {
const char* const MainHelp =
    "usage: dtmfscope-cli COMMAND [options] [arguments]\n"
    "\n"
    "The analyser of dtmfscope without its window.\n"
    "\n"
    "commands:\n"
    "  analyze FILE     analyse a WAV, MP3 or hex-dump file as the window's \"load signal\" does\n"
    "  decode FILE      decode the DTMF keys of a sound file through the live block pipeline\n"
    "  send KEYS        send a key sequence, or render it into a WAV file with -o\n"
    "  listen           live analysis of the default recording device, one line per key press\n"
    "  noise            random bits from the sound card's noise (or a file), with statistics\n"
    "  tone             the sine test tone on a playback device, or into a WAV file with -o\n"
    "  devices          the recording and playback devices that --input and --output name\n"
    "  spectrogram FILE the spectrogram of a sound file as a PNG picture or a CSV table\n"
    "\n"
    "\"dtmfscope-cli COMMAND --help\" describes a command; \"dtmfscope-cli --version\" prints the\n"
    "version. Exit status: 0 success, 1 failure, 2 bad usage.\n";

// One entry in the dispatch table; help points at the command's help text, which is read only when
// that command's --help is asked for.
struct Command {
    const char* name;
    int (*run)(const Args&);
    const char* const* help;
};

#ifdef DTMF_CLI_WITH_COMPONENT
// With the component built in, every command runs in this process.
const Command Commands[] = {
    {"analyze", runAnalyze, &AnalyzeHelp}, {"decode", runDecode, &DecodeHelp}, {"send", runSend, &SendHelp},
    {"listen", runListen, &ListenHelp},    {"noise", runNoise, &NoiseHelp},    {"tone", runTone, &ToneHelp},
    {"devices", runDevices, &DevicesHelp}, {"spectrogram", runSpectrogram, &SpectrogramHelp},
};
#else
// decode needs neither Qt nor the component, and a file of a few minutes takes less time to
// decode than those libraries take to load: the other commands live in dtmfscope-cli-qt,
// beside this program, which takes over the process (same pid, signals and exit status).
const Command Commands[] = {{"decode", runDecode, &DecodeHelp}};
// In this build, these names are handed to dtmfscope-cli-qt instead of being looked up in
// Commands.
const char* const ComponentCommands[] = {"analyze", "send", "listen", "noise", "tone", "devices", "spectrogram"};

// Replaces this process with dtmfscope-cli-qt from this executable's directory and passes argv
// unchanged, so that program sees the same command and options. execv returns only when it fails,
// so the message and status 1 below are reached only if the program could not be started.
int runComponentProgram(char** argv)
{
    char self[4096];
    // readlink does not terminate its result, so one byte is kept free for the terminator set
    // below; if readlink fails the directory stays ".". Example: /usr/bin/dtmfscope-cli leads to
    // /usr/bin/dtmfscope-cli-qt.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = ".";
    if (n > 0) {
        self[n] = 0;
        dir = self;
        // Cuts at the last '/'; a path with no '/' leaves an empty directory.
        dir.resize(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
    }
    std::string program = dir + "/dtmfscope-cli-qt";
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "dtmfscope-cli %s: cannot run %s: %s\n", argv[1], program.c_str(),
                 std::strerror(errno));
    return 1;
}
#endif
} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C"); // "." as the decimal separator in every number printed
    // No command name at all is bad usage: usage goes to stderr and the status is 2.
    if (argc < 2) {
        std::fputs(MainHelp, stderr);
        return 2;
    }
    const char* name = argv[1];
    // Checked before the component dispatch, so both builds answer --version in this process.
    if (std::strcmp(name, "--version") == 0 || std::strcmp(name, "-v") == 0) {
        std::printf("dtmfscope-cli %s\n", DTMFSCOPE_VERSION);
        return 0;
    }
#ifndef DTMF_CLI_WITH_COMPONENT
    // Matched before the help options and the table, so a component command's own --help is
    // answered by the other program.
    for (const char* c : ComponentCommands)
        if (std::strcmp(name, c) == 0)
            return runComponentProgram(argv);
#endif
    // Asking for help succeeds, so the usage goes to stdout with status 0, unlike a missing or
    // unknown command.
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 || std::strcmp(name, "help") == 0) {
        std::fputs(MainHelp, stdout);
        return 0;
    }
    for (const Command& c : Commands) {
        if (std::strcmp(name, c.name) != 0)
            continue;
        Args args(argv + 2, argv + argc);
        // When the arguments ask for help, the command's text is printed and the command is not
        // run.
        if (wantsHelp(args)) {
            std::fputs(*c.help, stdout);
            return 0;
        }
        // The statuses follow commands.h: 2 for UsageError, which also points to the command's
        // help; 1 for CliFailure and for any other std::exception.
        try {
            return c.run(args);
        } catch (const UsageError& e) {
            std::fprintf(stderr, "dtmfscope-cli %s: %s\n(see dtmfscope-cli %s --help)\n", name, e.what(),
                         name);
            return 2;
        } catch (const CliFailure& e) {
            std::fprintf(stderr, "dtmfscope-cli %s: %s\n", name, e.what());
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "dtmfscope-cli %s: %s\n", name, e.what());
            return 1;
        }
    }
    // The name matched nothing: the message and the full usage go to stderr, status 2.
    std::fprintf(stderr, "dtmfscope-cli: unknown command \"%s\"\n\n%s", name, MainHelp);
    return 2;
}
