/*
 * Decides from three environment variables whether a window can be shown, and supplies the text
 * printed when it cannot.
 */
#include "display_check.h"

#include <QtGlobal>

DisplayEnvironment CurrentDisplayEnvironment()
{
    return {qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"),
            qEnvironmentVariable("QT_QPA_PLATFORM")};
}

bool HasDisplay(const DisplayEnvironment& env)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
    // Any one non-empty variable is enough, so an explicitly chosen QT_QPA_PLATFORM counts as a
    // display.
    return !env.display.isEmpty() || !env.waylandDisplay.isEmpty() || !env.qpaPlatform.isEmpty();
#else
    Q_UNUSED(env);
    return true;
#endif
}

QString NoDisplayMessage()
{
    return QStringLiteral(
        "dtmfscope: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
        "On a machine without a screen, run it inside a virtual X server:\n"
        "    xvfb-run -a scripts/run.sh\n");
}
