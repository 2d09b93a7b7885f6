/*
 * Builds the program's separators: the decimal one is always ".", and the locale's grouping is
 * used unless it is ".", which becomes a no-break space.
 */
#include "number_separators.h"

#include "number_format.h"

QString ThousandsSeparatorFor(const QLocale& locale)
{
    const QString group = locale.groupSeparator();
    if (group == QLatin1String("."))
        return QString(QChar(0x00A0));
    return group;
}

NumberSeparators ProgramNumberSeparators()
{
    NumberSeparators sep;
    sep.decimal.assign(1, '.'); // (a one-character assign: GCC 12 warns falsely about a literal)
    sep.thousands = ThousandsSeparatorFor(QLocale::system()).toStdString();
    return sep;
}
