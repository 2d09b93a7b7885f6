#pragma once
// The texts the main window makes of the analyzer's reports. Numbers go through FormatN and
// FormatWhole with the window's separators (see number_separators.h).
#include "number_format.h"

#include <QString>

namespace EventTexts {

// "37 %": the level label.
QString LevelCaption(int asum);
// Status panel 0: "Амплитуда сигнала 37 %, уровень шума -52.31 dB".
QString AmplitudePanel(int asum, double noiseLevel, const NumberSeparators& sep = {});
// Status panel 0 with a sound file shown: "Амплитуда файла: пик -3.01 dBFS, RMS -12.40 dBFS"
// (of the whole file, channels mixed), or that it is still being measured (`known` false).
QString FileLevelPanel(bool known, double peakDb, double rmsDb, const NumberSeparators& sep = {});
// The level label with a sound file shown: its peak in percent of full scale, rounded down
// ("—" while it is measured).
int FileLevelPercent(double peak);
// Status panel 0 while no sound comes from the recording device.
QString NoSoundPanel();
// Status panel 2: "Основной тон: -12.5 dB [440 Hz]".
QString TonePanel(double a0, double f0, const NumberSeparators& sep = {});
// Width of the level bar inside a frame `frameWidth` wide: asum x (frame - 2) div 100.
int LevelBarWidth(int asum, int frameWidth);

// Window caption while a key sounds: "Тестовый спектроанализатор. Декодер-кодер DTMF (5)".
QString KeyCaption(const QString& key);
// Memo line: "5 | A1= -10.25 [770 Hz] A2= -12.00 [1336 Hz]".
QString KeyLine(const QString& key, double a1, double f1, double a2, double f2,
                const NumberSeparators& sep = {});
// Label2: "Status: 5".
QString KeyStatus(const QString& key);

// Status panel 1.
QString TriggerPanel(bool on);

// Last line of a noise report: the number of bits it covers.
QString NoiseCountLine(qsizetype bits);
// Lines of a recognition result after the reply and the verdict.
QString RecognizedTextLine(const QString& text);
QString AccuracyLine(int accuracy);

} // namespace EventTexts
