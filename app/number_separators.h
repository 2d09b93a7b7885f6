#pragma once
// Separators of every number text the program shows: the decimal separator is always ".", the
// thousands separator follows the user's locale.
#include "number_format.h"

#include <QLocale>
#include <QString>

// The thousands separator to use with a "." decimal separator in `locale`. A locale that groups
// with "." (German, for one) writes its decimals with ","; next to our "." that would make
// "1.234.56", so such a locale groups with a no-break space instead, which no reader takes for a
// decimal point.
QString ThousandsSeparatorFor(const QLocale& locale);

// The program's separators for the system locale.
NumberSeparators ProgramNumberSeparators();
