/*
 * Turns the English failure reasons of the file readers into the user's language. The reason is
 * matched whole against each table pattern in order, the first match picks a translatable text,
 * and the pattern's captured groups fill that text's %1, %2 markers. A reason that no pattern
 * matches is returned unchanged, so unlisted reasons still reach the user in English.
 */
#include "file_reasons.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// One table entry: a regular expression for a whole reason and the translatable text it is said
// with. In every entry the pattern has as many groups as its text has markers.
struct Reason {
    const char* pattern; // the whole reason; its groups are the %1, %2 of the text
    const char* text;
};

// One line per reason that analyzer/dsp and the loader write; the English texts are the
// readers' own, so that a program without translations says exactly what they said.
const Reason Reasons[] = {
    {"the file is too short for a WAV header", QT_TRANSLATE_NOOP("FileReason", "the file is too short for a WAV header")},
    {"not a WAV file: it does not begin with \"RIFF\"",
     QT_TRANSLATE_NOOP("FileReason", "not a WAV file: it does not begin with \"RIFF\"")},
    {"the file is (\\d+) bytes long, but its RIFF header announces (\\d+)",
     QT_TRANSLATE_NOOP("FileReason", "the file is %1 bytes long, but its RIFF header announces %2")},
    {"the chunk \"(.*)\" declares (\\d+) bytes, more than 2147483647",
     QT_TRANSLATE_NOOP("FileReason", "the chunk \"%1\" declares %2 bytes, more than 2147483647")},
    {"the file ends inside the format chunk", QT_TRANSLATE_NOOP("FileReason", "the file ends inside the format chunk")},
    {"the file ends before a data chunk", QT_TRANSLATE_NOOP("FileReason", "the file ends before a data chunk")},
    {"the data chunk is cut short: it declares (\\d+) bytes, the file holds (\\d+)",
     QT_TRANSLATE_NOOP("FileReason", "the data chunk is cut short: it declares %1 bytes, the file holds %2")},
    {"reading the data chunk failed", QT_TRANSLATE_NOOP("FileReason", "reading the data chunk failed")},
    {"the format chunk declares no channels", QT_TRANSLATE_NOOP("FileReason", "the format chunk declares no channels")},
    {"the format chunk declares a sample rate of 0 Hz",
     QT_TRANSLATE_NOOP("FileReason", "the format chunk declares a sample rate of 0 Hz")},
    {"PCM with (\\d+) bits per sample is not supported",
     QT_TRANSLATE_NOOP("FileReason", "PCM with %1 bits per sample is not supported")},
    {"floating point with (\\d+) bits per sample is not supported",
     QT_TRANSLATE_NOOP("FileReason", "floating point with %1 bits per sample is not supported")},
    {"the sample format (0x[0-9A-F]+) is not supported \\(only PCM and floating point samples are read\\)",
     QT_TRANSLATE_NOOP("FileReason",
                       "the sample format %1 is not supported (only PCM and floating point samples are read)")},
    {"not enough memory for (\\d+) samples", QT_TRANSLATE_NOOP("FileReason", "not enough memory for %1 samples")},
    {"not enough memory for the decoded samples",
     QT_TRANSLATE_NOOP("FileReason", "not enough memory for the decoded samples")},
    {"cannot open the file: not a regular file",
     QT_TRANSLATE_NOOP("FileReason", "cannot open the file: not a regular file")},
    {"cannot open the file: (.*)", QT_TRANSLATE_NOOP("FileReason", "cannot open the file: %1")},
    {"the decoder reports no usable channels or sample rate",
     QT_TRANSLATE_NOOP("FileReason", "the decoder reports no usable channels or sample rate")},
    {"decoding failed: (.*)", QT_TRANSLATE_NOOP("FileReason", "decoding failed: %1")},
    {"the file has more than (\\d+) values", QT_TRANSLATE_NOOP("FileReason", "the file has more than %1 values")},
    {"line (\\d+) is longer than (\\d+) characters",
     QT_TRANSLATE_NOOP("FileReason", "line %1 is longer than %2 characters")},
    {"reading the file failed: (.*)", QT_TRANSLATE_NOOP("FileReason", "reading the file failed: %1")},
    {"the file is empty", QT_TRANSLATE_NOOP("FileReason", "the file is empty")},
    {"the file holds no values, only the \"@@Hexadecimal\" header",
     QT_TRANSLATE_NOOP("FileReason", "the file holds no values, only the \"@@Hexadecimal\" header")},
    {"the file holds no samples", QT_TRANSLATE_NOOP("FileReason", "the file holds no samples")},
};

} // namespace

QString FileReasonText(const std::string& reason)
{
    const QString text = QString::fromStdString(reason);
    // Order matters because the first matching entry wins. "cannot open the file: not a regular
    // file" is listed ahead of the general "cannot open the file: (.*)", which would otherwise
    // take it with "not a regular file" as its %1.
    for (const Reason& r : Reasons) {
        // anchoredPattern makes the pattern match only the whole reason, so a reason that merely
        // contains a listed one is not taken for it.
        const QRegularExpression re(QRegularExpression::anchoredPattern(QString::fromUtf8(r.pattern)));
        const QRegularExpressionMatch m = re.match(text);
        if (!m.hasMatch())
            continue;
        QString said = QCoreApplication::translate("FileReason", r.text);
        // Each arg fills the lowest remaining marker. For example, "the file is 100 bytes long,
        // but its RIFF header announces 200" captures "100" and "200", which become %1 and then %2
        // of the translated text.
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            said = said.arg(m.captured(i));
        return said;
    }
    // Reasons that are not in the table fall through here as the readers wrote them.
    return text;
}
