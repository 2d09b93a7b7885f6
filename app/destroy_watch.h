#pragma once
// Ends the main window when its X window is destroyed from outside (another program destroys it
// without the window manager's close request). Qt then raises no close event, and the program
// would go on capturing with only the overview window left on screen; so the window is closed
// as by its close button. Elsewhere (Wayland, tests' offscreen windows) nothing of this kind
// comes and the watch does nothing.
#include <QAbstractNativeEventFilter>

class QWidget;

class DestroyWatch : public QAbstractNativeEventFilter {
public:
    // Watches `window` until the watch goes; `window` must outlive it.
    explicit DestroyWatch(QWidget& window);
    ~DestroyWatch() override;
    DestroyWatch(const DestroyWatch&) = delete;
    DestroyWatch& operator=(const DestroyWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The X protocol's DestroyNotify as it arrives (32 bytes; layout fixed by the protocol).
    struct XDestroyNotify {
        quint8 responseType; // 17, with bit 7 set when another client sent it
        quint8 pad0;
        quint16 sequence;
        quint32 event;
        quint32 window;
        quint8 pad1[20];
    };
    static constexpr quint8 XDestroyNotifyType = 17;

private:
    QWidget& window_;
    bool closing_ = false;
};
