// Program entry: the main window on the system's default sound devices, in Russian.
#include "Unit1.h"
#include "display_check.h"
#include "quit_on_signal.h"
#include "window_language.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char* const Help =
    "Usage: dtmfscope [OPTION]...\n"
    "A sound-card test spectrum analyser with a DTMF (touch-tone) decoder and encoder.\n"
    "\n"
    "The window shows the live spectrum or oscillogram of the default recording device, its level,\n"
    "noise floor and fundamental tone, and the DTMF keys as they sound. It sends key sequences and a\n"
    "sine test tone to the default playback device, turns the sound card's noise into random bits,\n"
    "records loud passages behind a level trigger and can have them recognised by a speech service,\n"
    "and analyses WAV, MP3 and hex-dump files. Its texts are Russian. Without a window, use\n"
    "dtmfscope-cli.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  -v, --version  print the version and exit\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are accepted as well.\n"
    "The exit status is 0 when the window is closed, 1 when it cannot be shown, 2 for bad usage.\n"
    "\n"
    "Environment:\n"
    "  DTMFSCOPE_RECOGNIZE_HOST  host or host:port of the speech recognition service\n"
    "                            (default www.google.com); requests go to\n"
    "                            https://HOST/speech-api/v1/recognize\n"
    "  DISPLAY, WAYLAND_DISPLAY  the display to show the window on; without one, run the program\n"
    "                            under a virtual X server (xvfb-run -a dtmfscope)\n"
    "\n"
    "Files:\n"
    "  DD.MM.YYYY_hh-mm-ss.wav   recordings of the level trigger, in the working directory; the\n"
    "                            .flac beside each is what speech recognition sent\n"
    "  test.dat                  random bits of the noise generator, beside the program, or in\n"
    "                            ~/.local/share/dtmfscope when that folder is not writable\n";

bool Is(const char* arg, const char* shortName, const char* longName)
{
    return std::strcmp(arg, shortName) == 0 || std::strcmp(arg, longName) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything that needs a display: these work on any terminal.
    for (int i = 1; i < argc; ++i) {
        if (Is(argv[i], "-h", "--help")) {
            std::fputs(Help, stdout);
            return 0;
        }
        if (Is(argv[i], "-v", "--version")) {
            std::printf("dtmfscope %s\n", DTMFSCOPE_VERSION);
            return 0;
        }
    }
    // Without a display Qt would abort in its platform plugin; say what to do instead.
    if (!HasDisplay(CurrentDisplayEnvironment())) {
        std::fputs(NoDisplayMessage().toLocal8Bit().constData(), stderr);
        return 1;
    }
    QApplication app(argc, argv);
    // What Qt did not take as its own option is a mistake: the window takes no arguments.
    const QStringList rest = app.arguments().mid(1);
    if (!rest.isEmpty()) {
        std::fprintf(stderr, "dtmfscope: unknown argument \"%s\" (see dtmfscope --help)\n",
                     rest.front().toLocal8Bit().constData());
        return 2;
    }
    InstallWindowTranslations(app);
    TForm1 Form1(Devices::system());
    // SIGINT, SIGTERM and SIGHUP close the window as its close button does: the component
    // finishes an open recording first.
    QuitOnSignal quitOnSignal([&Form1] {
        Form1.close();
        QCoreApplication::quit();
    });
    Form1.show();
    return app.exec();
}
