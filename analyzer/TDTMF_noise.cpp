// Noise random-bit generator: harvest of captured samples and block reports.
#include "TDTMF.h"

void TDTMF::HarvestNoiseSample(int) {}

void TDTMF::CompleteNoiseBlock() {}
