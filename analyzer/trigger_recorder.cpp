#include "trigger_recorder.h"

#include <QFile>

bool TriggerRecorder::create(const QString& fileName, QString& error)
{
    fileName_ = fileName;
    std::string why;
    if (file_.create(QFile::encodeName(fileName).toStdString(), why))
        return true;
    error = describe(why);
    return false;
}

bool TriggerRecorder::append(const std::uint8_t* data, std::size_t count, QString& error)
{
    std::string why;
    if (file_.append(data, count, why))
        return true;
    error = describe(why);
    return false;
}

bool TriggerRecorder::finish(QString& error)
{
    std::string why;
    if (file_.finish(why))
        return true;
    error = describe(why);
    return false;
}

QString TriggerRecorder::describe(const std::string& error) const
{
    return QStringLiteral("%1: %2").arg(fileName_, QString::fromLocal8Bit(error.c_str()));
}
