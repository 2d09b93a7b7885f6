// Program entry: the main window on the system's default sound devices.
#include "Unit1.h"
#include "display_check.h"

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
    Form1.show();
    return app.exec();
}
