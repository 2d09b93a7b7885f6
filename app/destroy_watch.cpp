#include "destroy_watch.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

DestroyWatch::DestroyWatch(QWidget& window) : window_(window)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

DestroyWatch::~DestroyWatch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool DestroyWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (closing_ || eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* e = static_cast<const XDestroyNotify*>(message);
    if ((e->responseType & 0x7F) != XDestroyNotifyType)
        return false;
    const WId own = window_.internalWinId();
    if (own == 0 || WId(e->window) != own)
        return false;
    closing_ = true;
    // After the event: the close runs the component's shutdown (an open recording is finished).
    QPointer<QWidget> window(&window_);
    QMetaObject::invokeMethod(
        &window_,
        [window] {
            if (window)
                window->close();
        },
        Qt::QueuedConnection);
    return false; // Qt may clean up after the window as well
}
