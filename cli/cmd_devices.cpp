// devices: the recording and playback devices that --input and --output can name.
#include "cli_args.h"
#include "cli_devices.h"
#include "command_app.h"
#include "commands.h"

#include <QCoreApplication>

#include <cstdio>

const char* const DevicesHelp =
    "usage: dtmfscope-cli devices\n"
    "\n"
    "Lists the recording devices (for --input) and the playback devices (for --output of\n"
    "listen, send, noise and tone), one a line: \"*\" for the system's default, the device's\n"
    "name, a tab and its description. Either the name or the description chooses a device.\n"
    "\n"
    "options:\n"
    "  -h, --help     this text\n";

// An empty name means the default device and returns an empty QString without listing anything.
// Otherwise the devices for the direction are listed, and a listing error becomes a CliFailure.
// The index from FindAudioDevice selects the system name to return. A negative index is reported
// with a pointer to the devices command.
QString ChosenDevice(AudioDirection direction, const std::string& wanted)
{
    if (wanted.empty())
        return {};
    QString error;
    const QList<AudioDeviceInfo> devices = ListAudioDevices(direction, &error);
    if (!error.isEmpty())
        throw CliFailure(error.toStdString());
    const int i = FindAudioDevice(devices, QString::fromLocal8Bit(wanted.c_str()));
    if (i < 0)
        throw CliFailure(
            std::string(direction == AudioDirection::Recording ? "no recording" : "no playback") +
            " device named \"" + wanted + "\" (dtmfscope-cli devices lists them)");
    return devices[i].name;
}

int runDevices(const Args& args)
{
    // An empty spec list allows no options, so any option, -h included, throws UsageError. Only
    // operands and "--" get through.
    ParsedArgs a(args, {});
    if (!a.operands().empty())
        throw UsageError("devices takes no operands");
    CommandApp app;
    // Recording devices are listed before playback. An error on the playback list throws after the
    // recording list has already been printed.
    for (AudioDirection direction : {AudioDirection::Recording, AudioDirection::Playback}) {
        QString error;
        const QList<AudioDeviceInfo> devices = ListAudioDevices(direction, &error);
        if (!error.isEmpty())
            throw CliFailure(error.toStdString());
        std::printf("%s devices:\n", direction == AudioDirection::Recording ? "recording" : "playback");
        // The default device is marked "*" and others a space, followed by the name, a tab and the
        // description in the local encoding.
        for (const AudioDeviceInfo& d : devices)
            std::printf("%s %s\t%s\n", d.isDefault ? "*" : " ", d.name.toLocal8Bit().constData(),
                        d.description.toLocal8Bit().constData());
        if (devices.isEmpty())
            std::printf("  (none)\n");
    }
    return 0;
}
