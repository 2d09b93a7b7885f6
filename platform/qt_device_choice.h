#pragma once
// The Qt Multimedia device that a chosen name stands for (see audio_devices.h for the match).
#include "audio_devices.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>

// The named device, or the default one with `notice` saying that the named one is missing.
inline QAudioDevice QtAudioDeviceNamed(AudioDirection direction, const QString& wanted, QString* notice)
{
    const bool recording = direction == AudioDirection::Recording;
    const QList<QAudioDevice> all = recording ? QMediaDevices::audioInputs() : QMediaDevices::audioOutputs();
    QList<AudioDeviceInfo> infos;
    for (const QAudioDevice& d : all)
        infos.append({QString::fromUtf8(d.id()), d.description(), false});
    const int i = FindAudioDevice(infos, wanted);
    if (i >= 0)
        return all[i];
    if (!wanted.isEmpty() && notice)
        *notice = QCoreApplication::translate("AudioDevices",
                                              "The %1 device \"%2\" is not there: the default one is used.")
                      .arg(recording ? QCoreApplication::translate("AudioDevices", "recording")
                                     : QCoreApplication::translate("AudioDevices", "playback"),
                           wanted);
    return recording ? QMediaDevices::defaultAudioInput() : QMediaDevices::defaultAudioOutput();
}
