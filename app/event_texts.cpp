/*
 * Turns the analyzer's numbers into status and label texts. These are stateless string builders:
 * each joins fixed words with numbers formatted through FormatN and FormatWhole, so separators
 * come only from the `sep` passed in.
 */
#include "event_texts.h"

#include "number_format.h"

#include <algorithm>
#include <cmath>

namespace EventTexts {

namespace {
// " [440 Hz]": the frequency rounded to a whole number, halves away from zero.
QString HzPicture(double hz)
{
    return QStringLiteral(" [") + QString::fromStdString(FormatWhole(hz)) + QStringLiteral(" Hz]");
}

QString N(double value, int decimals, const NumberSeparators& sep)
{
    return QString::fromStdString(FormatN(value, decimals, sep));
}
} // namespace

QString LevelCaption(int asum)
{
    return QString::number(asum) + QStringLiteral(" %");
}

QString AmplitudePanel(int asum, double noiseLevel, const NumberSeparators& sep)
{
    return QStringLiteral("Амплитуда сигнала ") + LevelCaption(asum) + QStringLiteral(", уровень шума ") +
           N(noiseLevel, 2, sep) + QStringLiteral(" dB");
}

QString FileLevelPanel(bool known, double peakDb, double rmsDb, const NumberSeparators& sep)
{
    // `known` is tested first, so a file still being measured never shows as silence.
    if (!known)
        return QStringLiteral("Амплитуда файла: измеряется…");
    // A non-finite peak, such as the decibels of a zero amplitude, means every sample was zero.
    if (!std::isfinite(peakDb))
        return QStringLiteral("Амплитуда файла: тишина (все отсчёты нулевые)");
    return QStringLiteral("Амплитуда файла: пик ") + N(peakDb, 2, sep) + QStringLiteral(" dBFS, RMS ") +
           N(rmsDb, 2, sep) + QStringLiteral(" dBFS");
}

int FileLevelPercent(double peak)
{
    // The tiny offset keeps products just under a whole number from losing a percent. In double,
    // 0.29 x 100 is 28.999999999999996: floor alone gives 28, with the offset it gives 29. The
    // result is then clamped to 0 ... 100.
    return std::clamp(int(std::floor(peak * 100 + 1e-9)), 0, 100);
}

QString NoSoundPanel()
{
    return QStringLiteral("Нет звука: устройство записи недоступно");
}

QString TonePanel(double a0, double f0, const NumberSeparators& sep)
{
    return QStringLiteral("Основной тон: ") + N(a0, 1, sep) + QStringLiteral(" dB") + HzPicture(f0);
}

int LevelBarWidth(int asum, int frameWidth)
{
    // asum x (frame - 2) div 100, truncated toward zero; the component reports 0 ... 100.
    const int inner = std::max(frameWidth - 2, 0);
    // Example: asum 37 in a frame 52 wide gives inner 50, and 37 x 50 / 100 = 18. A frame narrower
    // than 2 gives inner 0 and so a width of 0.
    return asum * inner / 100;
}

QString KeyCaption(const QString& key)
{
    return QStringLiteral("Тестовый спектроанализатор. Декодер-кодер DTMF (") + key + QStringLiteral(")");
}

QString KeyLine(const QString& key, double a1, double f1, double a2, double f2, const NumberSeparators& sep)
{
    return key + QStringLiteral(" | A1= ") + N(a1, 2, sep) + HzPicture(f1) + QStringLiteral(" A2= ") + N(a2, 2, sep) +
           HzPicture(f2);
}

QString KeyStatus(const QString& key)
{
    return QStringLiteral("Status: ") + key;
}

QString TriggerPanel(bool on)
{
    return on ? QStringLiteral(" Триггер сигнала") : QStringLiteral(" Триггер отключен");
}

QString NoiseCountLine(qsizetype bits)
{
    // The "c" before "аудиокарты" is a Latin letter in this text.
    return QStringLiteral("Количество отсчетов c аудиокарты: ") + QString::number(bits);
}

QString RecognizedTextLine(const QString& text)
{
    return QStringLiteral("Текст: ") + text;
}

QString AccuracyLine(int accuracy)
{
    return QStringLiteral("Достоверность: ") + QString::number(accuracy) + QStringLiteral("%");
}

} // namespace EventTexts
