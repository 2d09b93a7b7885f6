#pragma once
// Key lines on their way into the memo. A sounding key reports about 21 lines a second, and each
// append lays out and repaints the memo and its scroll bar: the dearest part of showing a key. So
// the lines of a delivery wait until the event loop has analysed it, and then go in together with
// those of the next deliveries, at most once per MinIntervalMs. No line waits longer than about
// MaxWaitMs when the reports stop.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class MemoBatch : public QObject {
public:
    static constexpr int MinIntervalMs = 250;
    static constexpr int MaxWaitMs = 300; // counted from the first line held back

    // `append` writes lines (joined by line breaks) into the memo.
    explicit MemoBatch(std::function<void(const QString&)> append, QObject* parent = nullptr);

    void add(const QString& line);
    // Writes what is held now.
    void flush();
    // Drops what is held: a report has replaced the memo's text.
    void discard();

    bool holding() const { return !lines_.isEmpty(); }

private:
    void flushIfDue();

    std::function<void(const QString&)> append_;
    QStringList lines_;
    QElapsedTimer sinceAppend_;
    QTimer lateFlush_;
    bool checkQueued_ = false;
};
