/*
 * Puts a "loading NAME: N %" text in the status panel once ShowAfterMs has passed, and keeps the
 * panel's earlier text to give back. started() arms the single-shot delay, progress() only records
 * the percent until the panel shows, and finished() stops the delay and clears both flags.
 */
#include "load_progress.h"

#include <QFileInfo>
#include <QLabel>

LoadProgressView::LoadProgressView(QLabel* panel, QObject* parent) : QObject(parent), panel_(panel)
{
    delay_.setSingleShot(true);
    delay_.setInterval(ShowAfterMs);
    connect(&delay_, &QTimer::timeout, this, [this] { show(); });
}

void LoadProgressView::started(const QString& path)
{
    // A load started while another runs keeps the text saved by the first, so the loading text
    // itself is never saved as the text to restore.
    if (!running_)
        before_ = panel_->text();
    name_ = QFileInfo(path).fileName();
    percent_ = 0;
    running_ = true;
    if (shown_)
        show();
    else
        delay_.start();
}

void LoadProgressView::progress(int percent)
{
    percent_ = percent;
    if (shown_)
        show();
}

void LoadProgressView::finished()
{
    delay_.stop();
    // Restores only while the panel still shows the loading text; a report written in the meantime
    // stays.
    if (shown_ && panel_->text().startsWith(QStringLiteral("Загрузка ")))
        panel_->setText(before_);
    running_ = false;
    shown_ = false;
}

void LoadProgressView::show()
{
    if (!running_)
        return;
    shown_ = true;
    panel_->setText(QStringLiteral("Загрузка %1: %2 %").arg(name_).arg(percent_));
}
