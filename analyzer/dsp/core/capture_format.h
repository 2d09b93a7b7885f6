#pragma once
// The live capture format, in one place: unsigned 8-bit mono samples (128 is silence) at
// CaptureSampleRate, analysed in blocks of CaptureBlockSize samples (about 46.4 ms). Recordings
// are written in this format, and the command line brings its input files to it.
inline constexpr int CaptureSampleRate = 44100;
inline constexpr int CaptureBlockSize = 2048;
