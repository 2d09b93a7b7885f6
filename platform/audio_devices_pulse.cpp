// The device lists from the PulseAudio server, asked on a main loop of this call's own.
#include "audio_devices.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <pulse/pulseaudio.h>

namespace {

constexpr int AnswerWithinMs = 2000;

// Shared with the callbacks through their data pointer; it lives on ListAudioDevices' stack, which
// outlasts the loop that runs them.
struct Query {
    AudioDirection direction;
    QList<AudioDeviceInfo> devices;
    QString defaultName;
    // Set to two when the requests go out: server info and the device list.
    int pending = 0; // operations not yet answered
    bool failed = false;
};

// One answer of a source or sink list: a device, or (last) the end of the list.
template <typename DeviceInfo> void OnDeviceInfo(pa_context*, const DeviceInfo* info, int last, void* data)
{
    auto& q = *static_cast<Query*>(data);
    // A negative last reports an error; it still ends the list, so pending is counted down as
    // well.
    if (last < 0)
        q.failed = true;
    // A device without a description gets its name in that place.
    if (last)
        --q.pending;
    else if (info)
        q.devices.append({QString::fromUtf8(info->name),
                          QString::fromUtf8(info->description ? info->description : info->name), false});
}

} // namespace

QList<AudioDeviceInfo> ListAudioDevices(AudioDirection direction, QString* error)
{
    Query q{direction, {}, {}, 0, false};
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "dtmfscope");
    bool asked = false, ok = false;
    QString why;
    // NOAUTOSPAWN: listing does not start a sound server that is not running.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        why = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
    } else {
        QElapsedTimer clock;
        clock.start();
        // The deadline covers connecting and all the answers together.
        while (clock.elapsed() < AnswerWithinMs) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
                why = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
                break;
            }
            // The requests go out once, the first time the context is ready.
            if (state == PA_CONTEXT_READY && !asked) {
                asked = true;
                q.pending = 2;
                auto serverInfo = [](pa_context*, const pa_server_info* info, void* data) {
                    auto& q = *static_cast<Query*>(data);
                    if (info)
                        q.defaultName = QString::fromUtf8(q.direction == AudioDirection::Recording
                                                              ? info->default_source_name
                                                              : info->default_sink_name);
                    --q.pending;
                };
                // The operations are released at once; their callbacks still arrive through the
                // loop, and pending tells when both have answered.
                pa_operation_unref(pa_context_get_server_info(context, serverInfo, &q));
                if (direction == AudioDirection::Recording)
                    pa_operation_unref(
                        pa_context_get_source_info_list(context, &OnDeviceInfo<pa_source_info>, &q));
                else
                    pa_operation_unref(
                        pa_context_get_sink_info_list(context, &OnDeviceInfo<pa_sink_info>, &q));
            }
            // Success needs both answers and a device list that did not fail.
            if (asked && q.pending <= 0) {
                ok = !q.failed;
                break;
            }
            // Wait for the server at most 100 ms at a time, so the deadline holds.
            if (pa_mainloop_prepare(loop, 100000) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
        // A timeout or a main loop error leaves no reason, so a general one is given.
        if (!ok && why.isEmpty())
            why = QCoreApplication::translate("AudioDevices", "the sound server did not answer");
    }
    // This cleanup runs on every path, whether or not the connection succeeded.
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);

    if (!ok) {
        if (error)
            *error =
                QCoreApplication::translate("AudioDevices", "cannot list the sound devices: %1").arg(why);
        return {};
    }
    // The default is marked only after both answers, as they may arrive in either order.
    for (AudioDeviceInfo& d : q.devices)
        d.isDefault = d.name == q.defaultName;
    return q.devices;
}
