/*
 * Wraps WavRecordingFile so that its errors become texts prefixed with the file name. It also
 * keeps a pre-roll queue of recent blocks, which appendPreRoll writes at a recording's head.
 * create must come first, since describe uses the name it stores.
 */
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

void TriggerRecorder::keep(const std::uint8_t* data, std::size_t count)
{
    if (count == 0)
        return;
    // A block that leaves enough without the oldest lets the oldest go (its storage is reused).
    std::vector<std::uint8_t> block;
    // If PreRollBytes were 250, with three 100-byte blocks held and a 100-byte block coming: the
    // oldest goes (300-100+100 = 300 ≥ 250), the next stays (200 < 250), so 300 are held.
    while (!preRoll_.empty() && preRollBytes_ - preRoll_.front().size() + count >= PreRollBytes) {
        preRollBytes_ -= preRoll_.front().size();
        block = std::move(preRoll_.front());
        preRoll_.pop_front();
    }
    // Reuses the last dropped block's storage, or fills a new vector when none was dropped.
    block.assign(data, data + count);
    preRollBytes_ += count;
    preRoll_.push_back(std::move(block));
}

bool TriggerRecorder::appendPreRoll(std::size_t& bytes, QString& error)
{
    bytes = 0;
    bool ok = true;
    for (const std::vector<std::uint8_t>& block : preRoll_) {
        if (!append(block.data(), block.size(), error)) {
            ok = false;
            break;
        }
        bytes += block.size();
    }
    // Forgotten also after a failed append, so the same blocks are never written twice.
    forgetPreRoll();
    return ok;
}

void TriggerRecorder::forgetPreRoll()
{
    preRoll_.clear();
    preRollBytes_ = 0;
}
