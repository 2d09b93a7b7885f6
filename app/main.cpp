// Program entry: the main window on the system's default sound devices.
#include "Unit1.h"
#include "display_check.h"
#include "platform/quit_on_signal.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Without a display Qt would abort in its platform plugin; say what to do instead.
    if (!HasDisplay(CurrentDisplayEnvironment())) {
        std::fputs(NoDisplayMessage().toLocal8Bit().constData(), stderr);
        return 1;
    }
    QApplication app(argc, argv);
    TForm1 Form1(Devices::qtDefaults());
    // SIGINT, SIGTERM and SIGHUP close the window as its close button does: the component
    // finishes an open recording first.
    QuitOnSignal quitOnSignal([&Form1] {
        Form1.close();
        QCoreApplication::quit();
    });
    Form1.show();
    return app.exec();
}
