#pragma once
// Shows how far the reading of a signal file has got, in a status-bar panel, once the load has
// taken longer than a moment (ShowAfterMs): short loads show nothing, long ones never look hung.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;

class LoadProgressView : public QObject {
public:
    static constexpr int ShowAfterMs = 300;

    LoadProgressView(QLabel* panel, QObject* parent = nullptr);

    void started(const QString& path);
    void progress(int percent);
    // The load ended (or was dropped): the panel gets its text back unless a report wrote it.
    void finished();

    bool shown() const { return shown_; }

private:
    void show();

    QLabel* panel_;
    QTimer delay_;
    QString name_;
    QString before_;
    int percent_ = 0;
    bool running_ = false;
    bool shown_ = false;
};
