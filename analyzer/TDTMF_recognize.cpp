// Speech recognition of finished recordings.
#include "TDTMF.h"

#include "speech_recognizer.h"

void TDTMF::RecognizeRecording(const QString&) {}
