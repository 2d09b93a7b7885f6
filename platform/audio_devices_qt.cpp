// The device lists from Qt Multimedia, where PulseAudio's own library is not there.
#include "audio_devices.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>

// Picks the Qt Multimedia inputs or outputs by direction; error is optional and is written only
// when the list comes out empty, so a null pointer just skips the message.
QList<AudioDeviceInfo> ListAudioDevices(AudioDirection direction, QString* error)
{
    const bool recording = direction == AudioDirection::Recording;
    const QList<QAudioDevice> all = recording ? QMediaDevices::audioInputs() : QMediaDevices::audioOutputs();
    const QAudioDevice def =
        recording ? QMediaDevices::defaultAudioInput() : QMediaDevices::defaultAudioOutput();
    QList<AudioDeviceInfo> devices;
    for (const QAudioDevice& d : all)
        devices.append({QString::fromUtf8(d.id()), d.description(), d.id() == def.id()});
    if (devices.isEmpty() && error)
        *error = QCoreApplication::translate("AudioDevices", "no sound devices found");
    return devices;
}
