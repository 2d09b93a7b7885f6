#pragma once
// The recording and playback devices of the system, and the choice of one by name.
//
// A device is chosen by its name (PulseAudio's "loopmic", "nullsink") or by its description
// ("LoopMic", "NullSink"): an exact match first, then one that differs only in case.
#include <QList>
#include <QString>

enum class AudioDirection { Recording, Playback };

struct AudioDeviceInfo {
    QString name;        // the system's identifier, stable across restarts
    QString description; // what a person reads
    bool isDefault = false;
};

// The devices of one direction, the default marked; empty with `error` set when the sound
// system cannot be asked. Takes a few milliseconds: it asks the sound server each time.
QList<AudioDeviceInfo> ListAudioDevices(AudioDirection direction, QString* error = nullptr);

// Index of the device that `wanted` names in `devices`, or -1.
int FindAudioDevice(const QList<AudioDeviceInfo>& devices, const QString& wanted);

// What an output or input opens for the name the user chose: the matching device's name, or
// an empty name (the default) with `notice` saying that the chosen one is missing.
QString ResolveAudioDevice(AudioDirection direction, const QString& wanted, QString* notice);
