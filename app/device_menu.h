#pragma once
// The level bar's context menu: the recording and playback devices by their descriptions, the
// system's default first. A choice switches the analyzer at once and is remembered (QSettings of
// organisation and program "dtmfscope", keys "devices/recording" and "devices/playback") for the
// next start. A remembered device that is missing stays remembered and is shown as chosen and
// missing: recording then takes the default device and says so; the test tone waits for the
// chosen device (it must not sound on the device being analysed), DTMF keys take the default.
#include "audio_devices.h"
#include "devices.h"

#include <QObject>

#include <initializer_list>

class FailureNotice;
class QMenu;
class QPoint;
class QWidget;
class TForm1;

class DeviceMenu : public QObject {
    Q_OBJECT
public:
    // Shows the menu on a right click on any of `targets` (the level bar and its text).
    DeviceMenu(TForm1& form, std::initializer_list<QWidget*> targets);

    // A new menu for the devices there are now; the caller owns it.
    QMenu* build();
    // Chooses and remembers a device by its name; empty: the system's default.
    void choose(AudioDirection direction, const QString& name);

    static QString remembered(AudioDirection direction);
    // Points fresh devices at the remembered ones, before the analyzer opens them. A playback
    // device that is not there is reported to `notice` here (the recording device says so
    // itself when it opens).
    static void applyRemembered(Devices& devices, FailureNotice& notice);

private:
    void show(QWidget* target, const QPoint& at);

    TForm1& form_;
};
