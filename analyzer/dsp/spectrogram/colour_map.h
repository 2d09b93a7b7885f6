#pragma once
// The colours of a spectrogram: 256 steps from dark violet through blue, teal and green to
// yellow, equally far apart in the Oklab colour space (perceptually uniform: equal steps of
// level look like equal steps of colour) with lightness rising throughout, so the picture
// reads the same in grey. Levels map linearly onto it over a range in dB below a top level.
#include <array>
#include <cstdint>

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

constexpr int ColourMapSize = 256;

// Entry 0 (darkest) .. 255 (lightest) as 0xffRRGGBB, for a 32-bit ARGB image.
const std::array<std::uint32_t, ColourMapSize>& ColourMapTable();
Rgb ColourMapEntry(int index);

// The entry of a level: topDb and above give 255, topDb - rangeDb and below 0 (rangeDb > 0).
int LevelToColourIndex(float db, float topDb, float rangeDb);
Rgb LevelColour(float db, float topDb, float rangeDb);
