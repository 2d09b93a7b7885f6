#pragma once
// The window's language. The window is Russian whatever the system's locale: its controls are
// written in Russian, and these translators bring the rest into line — the program's own
// messages (dtmfscope_ru.ts, built into the program) and Qt's own dialogs and network errors
// (Qt's qtbase_ru, where Debian's qt6-translations-l10n is installed). Only the window program
// loads them; the command-line companion stays English.
class QCoreApplication;

struct WindowTranslations {
    bool own = false; // the program's messages
    bool qt = false;  // Qt's own texts
};

// Installs both translators on `app` (which owns them). A missing translation of the program's
// own messages is a broken build and is said on stderr; Qt's are optional.
WindowTranslations InstallWindowTranslations(QCoreApplication& app);
