// Keeping what the graph shows: the context menu, the picture as a PNG and the visible curves as
// a CSV table written on a worker thread.
#include "GraphicsM.h"
#include "graph_export_job.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

TGraphM::ExportJob::ExportJob(TGraphM* graph, ExportTable table, const QString& path) : graph_(graph)
{
    // A dialog only for tables that take a while; cancelling it stops the writing.
    dialog_ =
        new QProgressDialog(QStringLiteral("Сохранение данных…"), QStringLiteral("Отмена"), 0, 1000, graph);
    dialog_->setMinimumDuration(300);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    QObject::connect(dialog_, &QProgressDialog::canceled, graph, [this] {
        cancelled_->store(true);
        CloseDialog(); // at once: the worker's report follows when it has stopped
    });
    poll_ = new QTimer(dialog_);
    QObject::connect(poll_, &QTimer::timeout, dialog_,
                     [d = dialog_, p = permille_] { d->setValue(p->load()); });
    poll_->start(100);

    const std::string file = QFile::encodeName(path).toStdString();
    worker_ = std::thread([this, table = std::move(table), file, path, c = cancelled_, a = abandoned_,
                           p = permille_] {
        std::string error;
        const bool ok = WriteCsv(
            table, file,
            [&](double part) {
                p->store(int(part * 1000));
                return !c->load();
            },
            error);
        // Checked again on the graph's thread: a job replaced or destroyed meanwhile has set it,
        // and then nothing of it may be touched.
        QMetaObject::invokeMethod(
            graph_,
            [this, c, a, path, ok, error] {
                if (a->load())
                    return;
                running_ = false;
                CloseDialog();
                const QString why = ok ? QString()
                                    : c->load() ? QStringLiteral("сохранение отменено")
                                                : QString::fromLocal8Bit(error.c_str());
                emit graph_->Exported(graph_, path, why);
            },
            Qt::QueuedConnection);
    });
}

void TGraphM::ExportJob::CloseDialog()
{
    // reset() also stops the timer that would show the dialog after its minimum duration, and
    // without the poll nothing starts it again: a table written faster than that must not leave
    // a "0 %" dialog behind.
    poll_->stop();
    dialog_->reset();
    dialog_->hide();
}

TGraphM::ExportJob::~ExportJob()
{
    abandoned_->store(true);
    cancelled_->store(true);
    if (worker_.joinable())
        worker_.join();
    delete dialog_;
}

bool TGraphM::Exporting() const
{
    return export_ && export_->running();
}

QString TGraphM::AskSaveFileName(const QString& caption, const QString& filter, const QString& suffix)
{
    QFileDialog dialog(this, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QMenu* TGraphM::ContextMenu()
{
    if (menu_)
        return menu_;
    menu_ = new QMenu(this);
    menu_->addAction(QStringLiteral("Сохранить изображение…"), this, [this] {
        const QString path =
            AskSaveFileName(QStringLiteral("Сохранить изображение"),
                            QStringLiteral("Изображение PNG (*.png)"), QStringLiteral("png"));
        if (path.isEmpty())
            return;
        QString error;
        SaveImage(path, error);
        emit Exported(this, path, error);
    });
    menu_->addAction(QStringLiteral("Сохранить данные…"), this, &TGraphM::SaveDataAsked);
    return menu_;
}

std::size_t TGraphM::DataRows() const
{
    return CountRows(TableOf(*this));
}

bool TGraphM::Confirm(const QString& question)
{
    return QMessageBox::question(this, QStringLiteral("Сохранить данные"), question) == QMessageBox::Yes;
}

void TGraphM::SaveDataAsked()
{
    // A whole file's waveform is millions of rows: say so before anything is written.
    const ExportTable table = TableOf(*this);
    const std::size_t rows = CountRows(table);
    if (rows > ConfirmRows) {
        constexpr double BytesPerNumber = 12; // a typical sample or time as text, with its comma
        const double megabytes = double(rows) * double(CountColumns(table)) * BytesPerNumber / 1e6;
        const QString question = QStringLiteral("В таблице будет %L1 строк (около %L2 МБ). Сохранить?")
                                     .arg(qulonglong(rows))
                                     .arg(megabytes, 0, 'f', 0);
        if (!Confirm(question))
            return;
    }
    const QString path = AskSaveFileName(QStringLiteral("Сохранить данные"), QStringLiteral("Таблица CSV (*.csv)"),
                                         QStringLiteral("csv"));
    if (!path.isEmpty())
        SaveData(path);
}

void TGraphM::contextMenuEvent(QContextMenuEvent* event)
{
    // A plain right click zooms out (on its release); the menu needs Ctrl with it, or the key.
    if (event->reason() == QContextMenuEvent::Mouse && !(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    event->accept();
    HideHint();
    ContextMenu()->popup(event->globalPos());
}

bool TGraphM::SaveImage(const QString& path, QString& error)
{
    const qreal dpr = devicePixelRatioF();
    QImage image(size() * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    PaintTo(image);
    if (image.save(path, "PNG"))
        return true;
    error = QStringLiteral("не удаётся записать файл");
    return false;
}

void TGraphM::SaveData(const QString& path)
{
    export_.reset(); // a new export replaces the one under way
    export_ = std::make_unique<ExportJob>(this, TableOf(*this), path);
}
