/*
 * Installs Russian translators for the program's messages, taken from embedded resources, and for
 * Qt's qtbase texts, taken from Qt's translation directory, and records which of the two installs
 * succeeded.
 */
#include "window_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

WindowTranslations InstallWindowTranslations(QCoreApplication& app)
{
    WindowTranslations loaded;
    const QLocale russian(QLocale::Russian, QLocale::Russia);

    // Parenting the translator to app lets the application delete it, even when it is never
    // installed.
    auto* own = new QTranslator(&app);
    if (own->load(russian, QStringLiteral("dtmfscope"), QStringLiteral("_"),
                  QStringLiteral(":/translations")))
        loaded.own = app.installTranslator(own);
    if (!loaded.own)
        std::fputs("dtmfscope: the Russian messages are missing from this build; they stay English\n",
                   stderr);

    auto* qt = new QTranslator(&app);
    // A failure here silently leaves loaded.qt false, because Qt's own translations are optional.
    if (qt->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        loaded.qt = app.installTranslator(qt);
    return loaded;
}
