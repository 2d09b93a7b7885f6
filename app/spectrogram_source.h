#pragma once
// The samples of a file for its spectrogram, read from the file itself at its own rate and
// sample width: a 16-bit WAV file read in pieces, anything libsndfile reads (other
// WAV, FLAC, OGG, MP3) decoded block by block. Nothing is held whole.
#include "sample_source.h"

#include <memory>
#include <string>

// nullptr with the reason in `error` when the file cannot be read this way (a hex dump).
std::unique_ptr<SampleSource> OpenSpectrogramSource(const std::string& path, std::string& error);
