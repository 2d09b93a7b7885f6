#pragma once
// The open recording of the level trigger: the WAV file that the captured blocks go into while
// the trigger is on. Used by one thread at a time: the capture path's (capture_path.h).
#include "wav_recording.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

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

    // The pre-roll: the trigger looks at the level once per tick, after the blocks that made
    // it loud have gone by, so the latest blocks are kept while nothing is recorded and a
    // passage starts with them. At least `PreRollBytes`, in whole blocks.
    static constexpr std::size_t PreRollBytes = RecordSampleRate / 5; // two 100 ms checks
    void keep(const std::uint8_t* data, std::size_t count);
    // Appends the blocks kept (and forgets them); `bytes` gets how many were written.
    bool appendPreRoll(std::size_t& bytes, QString& error);
    void forgetPreRoll();

private:
    QString describe(const std::string& error) const;

    WavRecordingFile file_;
    QString fileName_;
    std::deque<std::vector<std::uint8_t>> preRoll_;
    std::size_t preRollBytes_ = 0;
};
