#pragma once
// The open recording of the level trigger: the WAV file that the captured blocks go into while
// the trigger is on. Main thread only.
#include "wav_recording.h"

#include <QString>

#include <cstddef>
#include <cstdint>

class TriggerRecorder {
public:
    // Creates `fileName` (in the working directory) with a header for no samples; an existing
    // file is never opened (nameTaken() then tells).
    bool create(const QString& fileName, QString& error);
    bool nameTaken() const { return file_.nameTaken(); }
    bool append(const std::uint8_t* data, std::size_t count, QString& error);
    // Writes the final header; the file is then exactly 44 bytes plus the samples.
    bool finish(QString& error);
    // After a failure: keeps what was written as a playable file and closes it (a file with
    // no samples is removed).
    void abandon() { file_.abandon(); }

    bool isOpen() const { return file_.isOpen(); }
    QString fileName() const { return fileName_; }

private:
    QString describe(const std::string& error) const;

    WavRecordingFile file_;
    QString fileName_;
};
