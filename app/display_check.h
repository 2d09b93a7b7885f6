#pragma once
// Whether the window can be shown at all. Without a display the Qt platform plugin would abort
// with a message few users understand, so the program entry asks first.
#include <QString>

struct DisplayEnvironment {
    QString display;        // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString qpaPlatform;    // QT_QPA_PLATFORM
};

DisplayEnvironment CurrentDisplayEnvironment();

// True when there is an X or Wayland display, or the user chose a Qt platform explicitly.
// Platforms other than X11/Wayland desktops always have a display.
bool HasDisplay(const DisplayEnvironment& env);

// What the program prints before it ends when there is no display.
QString NoDisplayMessage();
