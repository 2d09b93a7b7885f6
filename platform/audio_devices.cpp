/*
 * Picks a device from those listed, by the text the user chose: FindAudioDevice does the search,
 * and ResolveAudioDevice lists the devices of one direction and turns a match into the name to
 * open.
 */
#include "audio_devices.h"

#include <QCoreApplication>

int FindAudioDevice(const QList<AudioDeviceInfo>& devices, const QString& wanted)
{
    if (wanted.isEmpty())
        return -1;
    // Order: exact name, exact description, then the same two ignoring case; the first hit wins.
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (int i = 0; i < devices.size(); ++i)
            if (devices[i].name.compare(wanted, cs) == 0)
                return i;
        for (int i = 0; i < devices.size(); ++i)
            if (devices[i].description.compare(wanted, cs) == 0)
                return i;
    }
    return -1;
}

QString ResolveAudioDevice(AudioDirection direction, const QString& wanted, QString* notice)
{
    // An empty choice means the default, with no notice.
    if (wanted.isEmpty())
        return {};
    QString error;
    const QList<AudioDeviceInfo> devices = ListAudioDevices(direction, &error);
    if (!error.isEmpty())
        return wanted; // no server to ask now: opening the device will say what is wrong
    const int i = FindAudioDevice(devices, wanted);
    // Returns the device's own name, so a match by description still gives the name to open.
    if (i >= 0)
        return devices[i].name;
    if (notice) {
        *notice =
            direction == AudioDirection::Recording
                ? QCoreApplication::translate("AudioDevices", "The recording device \"%1\" is not there: "
                                                              "the default recording device is used.")
                      .arg(wanted)
                : QCoreApplication::translate("AudioDevices", "The playback device \"%1\" is not there: "
                                                              "the default playback device is used.")
                      .arg(wanted);
    }
    return {};
}
