#pragma once
// Shared by the real-audio tests: whether a sound server is there, and a capture of the
// default input.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QByteArray>
#include <QIODevice>
#include <QMediaDevices>

#include <memory>

// Empty when playback and capture devices exist, else why the test cannot run.
inline QString MissingAudio()
{
    if (QMediaDevices::defaultAudioOutput().isNull() || QMediaDevices::defaultAudioInput().isNull())
        return "no sound server reachable (start one with scripts/start-audio.sh and set "
               "XDG_RUNTIME_DIR / PULSE_SERVER)";
    return {};
}

// Records 8-bit unsigned 44100 Hz mono from the default input while the event loop runs.
class Recorder {
public:
    Recorder()
    {
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::UInt8);
        source_ = std::make_unique<QAudioSource>(QMediaDevices::defaultAudioInput(), format);
        io_ = source_->start();
        if (io_)
            QObject::connect(io_, &QIODevice::readyRead, [this] { data_ += io_->readAll(); });
    }
    ~Recorder() { source_->stop(); }
    bool ok() const { return io_ != nullptr; }
    const QByteArray& data() const { return data_; }

private:
    std::unique_ptr<QAudioSource> source_;
    QIODevice* io_ = nullptr;
    QByteArray data_;
};
