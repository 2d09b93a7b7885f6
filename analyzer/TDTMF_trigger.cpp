// Level trigger and recording of triggered sound.
#include "TDTMF.h"

#include "trigger_recorder.h"

void TDTMF::CheckLevelTrigger() {}

void TDTMF::RecordCapturedBlock(const std::uint8_t*, std::size_t) {}

void TDTMF::FinishOpenRecordingOnDestroy() {}
