#pragma once
// The Qt application object that the commands built on the analyzer component need for their
// timers and devices. The command's own arguments are parsed by the command, so Qt is handed
// only the program's name.
#include <QCoreApplication>

namespace command_app_detail {
struct ProgramName {
    int argc = 1;
    char name[14] = "dtmfscope-cli";
    char* argv[2] = {name, nullptr};
};
} // namespace command_app_detail

// Declared before the application, the name outlives it, as Qt requires. `App` is
// QGuiApplication for a command that draws (its TU includes it).
template <class App>
class CommandAppOf : private command_app_detail::ProgramName, public App {
public:
    CommandAppOf() : App(ProgramName::argc, ProgramName::argv) {}
};
using CommandApp = CommandAppOf<QCoreApplication>;
