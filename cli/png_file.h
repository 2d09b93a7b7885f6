#pragma once
// A picture written as an 8-bit RGB PNG file for speed: no row filters and zlib's fastest
// level. A spectrogram is close to noise row by row, so filters gain little and Qt's writer,
// which tries every filter on every row, took longer than half the analysis of an hour.
#include <QImage>

#include <string>

// False with the reason in `error` when the file cannot be written.
bool WritePngFile(const QImage& image, const std::string& path, std::string& error);
