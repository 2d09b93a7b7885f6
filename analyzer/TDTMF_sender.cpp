// DTMF sender: one key per KeyTimer tick.
#include "TDTMF.h"

void TDTMF::setDTMF_keys(const QString& keys)
{
    dtmfKeys_ = keys;
    if (!dtmfKeys_.isEmpty())
        KeysPending = true;
}

void TDTMF::KeyTimerTick() {}

void TDTMF::StopTone()
{
    if (devices_.tone)
        devices_.tone->stop();
}
