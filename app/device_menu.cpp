/*
 * Builds the device context menu afresh on every right click, from ListAudioDevices and the names
 * remembered in QSettings, and turns a choice into a settings write plus a call on the analyzer.
 * The constructor wires the targets, show builds and pops up a menu that deletes itself, and
 * choose stores and applies the choice. applyRemembered is a separate start-up path that hands the
 * stored names to new devices before they open. Settings are opened anew for each read or write
 * rather than kept open.
 */
#include "device_menu.h"

#include "TDTMF.h"
#include "Unit1.h"
#include "failure_notice.h"

#include <QActionGroup>
#include <QMenu>
#include <QSettings>
#include <QWidget>

namespace {

// Each direction has its own key, so clearing one choice leaves the other in place.
QString SettingsKey(AudioDirection direction)
{
    return direction == AudioDirection::Recording ? QStringLiteral("devices/recording")
                                                  : QStringLiteral("devices/playback");
}

// ~/.config/dtmfscope/dtmfscope.conf on Linux.
QSettings Settings()
{
    return QSettings(QStringLiteral("dtmfscope"), QStringLiteral("dtmfscope"));
}

} // namespace

// The form is the parent QObject, so this handler is destroyed with the form.
// Qt::CustomContextMenu is what makes a right click emit customContextMenuRequested instead of
// doing nothing.
DeviceMenu::DeviceMenu(TForm1& form, std::initializer_list<QWidget*> targets) : QObject(&form), form_(form)
{
    for (QWidget* target : targets) {
        target->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(target, &QWidget::customContextMenuRequested, this,
                [this, target](const QPoint& at) { show(target, at); });
    }
}

QString DeviceMenu::remembered(AudioDirection direction)
{
    return Settings().value(SettingsKey(direction)).toString();
}

void DeviceMenu::applyRemembered(Devices& devices, FailureNotice& notice)
{
    const QString recording = remembered(AudioDirection::Recording);
    const QString playback = remembered(AudioDirection::Playback);
    QString missing;
    // This reports only when a tone or stream device exists and resolving the stored playback name
    // gives nothing while also filling `missing`.
    if ((devices.tone || devices.stream) &&
        ResolveAudioDevice(AudioDirection::Playback, playback, &missing).isEmpty() && !missing.isEmpty())
        notice.report(tr("The playback device \"%1\" is not there: the test tone waits for it, DTMF keys "
                         "go to the default playback device.")
                          .arg(playback));
    // Each pointer may be null. The remembered name is passed on as stored, including an empty
    // name for the default.
    if (devices.input)
        devices.input->setDeviceName(recording);
    if (devices.tone)
        devices.tone->setDeviceName(playback);
    if (devices.stream)
        devices.stream->setDeviceName(playback);
}

QMenu* DeviceMenu::build()
{
    auto* menu = new QMenu;
    const struct {
        AudioDirection direction;
        QString title;
    } sections[] = {{AudioDirection::Recording, QStringLiteral("Устройство записи")},
                    {AudioDirection::Playback, QStringLiteral("Устройство воспроизведения")}};
    for (const auto& section : sections) {
        QMenu* sub = menu->addMenu(section.title);
        // A QActionGroup is exclusive by default, so checking one entry unchecks the others in
        // this submenu.
        auto* group = new QActionGroup(sub);
        const QString chosen = remembered(section.direction);
        QString error;
        const QList<AudioDeviceInfo> devices = ListAudioDevices(section.direction, &error);
        const int current = FindAudioDevice(devices, chosen);

        QAction* byDefault = sub->addAction(QStringLiteral("По умолчанию"));
        byDefault->setCheckable(true);
        // Default is checked when nothing is remembered, or when listing failed so the stored
        // device cannot be looked up. For example, a stored name with a non-empty `error` shows
        // Default checked and no missing entry.
        byDefault->setChecked(chosen.isEmpty() || (current < 0 && !error.isEmpty()));
        group->addAction(byDefault);
        const AudioDirection direction = section.direction;
        connect(byDefault, &QAction::triggered, this, [this, direction] { choose(direction, {}); });
        sub->addSeparator();
        if (!chosen.isEmpty() && current < 0 && error.isEmpty()) {
            // The choice stays remembered while its device is away (it is used again when it is
            // back): the menu shows it as the settings hold it.
            QAction* gone = sub->addAction(QStringLiteral("%1 (нет устройства)").arg(chosen));
            gone->setCheckable(true);
            gone->setChecked(true);
            gone->setEnabled(false);
            group->addAction(gone);
        }
        // The visible text is the description, and the device name goes into the data and the tool
        // tip. Only the entry at the index FindAudioDevice returned is checked.
        for (int i = 0; i < devices.size(); ++i) {
            QAction* a = sub->addAction(devices[i].description);
            a->setCheckable(true);
            a->setChecked(i == current);
            a->setData(devices[i].name);
            a->setToolTip(devices[i].name);
            group->addAction(a);
            const QString name = devices[i].name;
            connect(a, &QAction::triggered, this, [this, direction, name] { choose(direction, name); });
        }
        // A listing error is shown as a disabled last entry.
        if (!error.isEmpty())
            sub->addAction(error)->setEnabled(false);
    }
    return menu;
}

void DeviceMenu::choose(AudioDirection direction, const QString& name)
{
    // Settings are written before the analyzer check, so a choice made while there is no analyzer
    // is still used at the next start.
    QSettings settings = Settings();
    if (name.isEmpty())
        settings.remove(SettingsKey(direction));
    else
        settings.setValue(SettingsKey(direction), name);
    if (!form_.Analyzer)
        return;
    if (direction == AudioDirection::Recording)
        form_.Analyzer->SelectRecordingDevice(name);
    else
        form_.Analyzer->SelectPlaybackDevice(name);
}

void DeviceMenu::show(QWidget* target, const QPoint& at)
{
    // The menu is built on each click so it lists the devices present now. Because build hands
    // ownership to the caller, WA_DeleteOnClose frees the menu once it closes.
    QMenu* menu = build();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(target->mapToGlobal(at));
}
