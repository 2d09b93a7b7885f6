// Offline analysis of WAV, MP3 and hex-dump files.
#include "TDTMF.h"

void TDTMF::setLoadWavMp3Sharc_path(const QString& path)
{
    Q_UNUSED(path);
    loadPath_.clear();
}
