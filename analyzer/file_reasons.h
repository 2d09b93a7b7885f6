#pragma once
// The reasons that the Qt-free file readers give (in English) as the window's language says
// them. A reason that is not in the table stays as it is.
#include <QString>

#include <string>

QString FileReasonText(const std::string& reason);
