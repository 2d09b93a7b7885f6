/*
 * A tool window that mirrors a KeyTimeline in a three-column table. The timeline's Changed and
 * Finished signals both call Refill, which rewrites the caption and updates the rows in place. A
 * row's index equals its key's index in the timeline, so a clicked row is emitted as KeyChosen
 * with that index, and SelectKey takes the same index back. Copying, by Ctrl+C within the window
 * or by the button, reads the table cells, so it copies exactly what is shown.
 */
#include "key_list.h"

#include "key_timeline.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {
const QStringList Headers = {QStringLiteral("время, с"), QStringLiteral("клавиша"), QStringLiteral("длительность, с")};

QString Seconds(double s)
{
    return QString::number(s, 'f', 3);
}
} // namespace

KeyListWindow::KeyListWindow(KeyTimeline* timeline, QWidget* parent)
    : QWidget(parent, Qt::Tool), timeline_(timeline), caption_(new QLabel(this)), table_(new QTableWidget(this))
{
    setWindowTitle(QStringLiteral("Клавиши DTMF"));
    table_->setColumnCount(3);
    table_->setHorizontalHeaderLabels(Headers);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    // Rows as tall as a line of text, columns sharing the window's width: three short numbers.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto* copy = new QPushButton(QStringLiteral("Копировать"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(caption_);
    layout->addWidget(table_);
    layout->addWidget(copy);
    // Wide enough that the widest heading shows whole in its third of the width (beside the
    // scroll bar and the frames).
    int widest = 0;
    for (int c = 0; c < table_->columnCount(); ++c)
        widest = std::max(widest, table_->horizontalHeader()->sectionSizeHint(c));
    const int scrollBar = table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Example: a widest heading of 100, a scroll bar of 16 and a frame of 1 give 3 x 100 + 16 + 2
    // + 8 + 4 = 330, which is raised to the 360 minimum. The 8 covers the layout's 4-pixel margins
    // on both sides.
    resize(std::max(360, 3 * widest + scrollBar + 2 * table_->frameWidth() + 8 + 4), 320);

    auto* copyKeys = new QAction(this);
    copyKeys->setShortcut(QKeySequence::Copy);
    // WidgetWithChildrenShortcut lets Ctrl+C work while the table has focus, but only inside this
    // window.
    copyKeys->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(copyKeys);
    connect(copyKeys, &QAction::triggered, this, &KeyListWindow::Copy);
    connect(copy, &QPushButton::clicked, this, &KeyListWindow::Copy);
    // The column is ignored, so any cell of a row picks that row's key.
    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int) { emit KeyChosen(row); });
    connect(timeline_, &KeyTimeline::Changed, this, &KeyListWindow::Refill);
    connect(timeline_, &KeyTimeline::Finished, this, &KeyListWindow::Refill);
    // Filled once at construction, so a timeline that already holds keys shows them before its
    // next signal.
    Refill();
}

void KeyListWindow::keyPressEvent(QKeyEvent* event)
{
    // A tool window like a dialog: Escape puts it away (where no window manager gives it a
    // frame, nothing else would).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KeyListWindow::Refill()
{
    const std::vector<TimelineKey>& keys = timeline_->keys();
    QString what;
    switch (timeline_->source()) {
    case KeyTimeline::Source::File:
        what = QStringLiteral("Файл %1: ").arg(QFileInfo(timeline_->path()).fileName()) +
               (timeline_->scanning() ? QStringLiteral("поиск клавиш…")
                                      : QStringLiteral("клавиш %1").arg(keys.size()));
        break;
    case KeyTimeline::Source::Live:
        what = QStringLiteral("Звук с устройства записи: клавиш %1 (время от начала прослушивания)").arg(keys.size());
        break;
    case KeyTimeline::Source::None:
        what = QStringLiteral("Клавиш нет");
        break;
    }
    caption_->setText(what);
    // Word wrap keeps a long file name from widening the window.
    caption_->setWordWrap(true);

    // Rows that are already right stay, so that a growing list keeps its selection and scroll.
    const int old = table_->rowCount();
    // Shrinking the row count deletes the surplus rows. Only rows below the old count can reuse
    // their items.
    table_->setRowCount(int(keys.size()));
    for (int i = 0; i < int(keys.size()); ++i) {
        const TimelineKey& k = keys[std::size_t(i)];
        const QString texts[3] = {Seconds(k.start), QString(QLatin1Char(k.key)),
                                  k.duration > 0 ? Seconds(k.duration) : QStringLiteral("…")};
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem* item = i < old ? table_->item(i, c) : nullptr;
            if (!item) {
                item = new QTableWidgetItem(texts[c]);
                item->setTextAlignment(c == 1 ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter));
                table_->setItem(i, c, item);
            } else if (item->text() != texts[c]) {
                item->setText(texts[c]);
            }
        }
    }
}

QString KeyListWindow::CopyText() const
{
    // selectedItems yields one item per selected cell. The std::set removes the repeated row
    // numbers and puts the rows in table order, whatever order they were selected in.
    std::set<int> rows;
    for (const QTableWidgetItem* item : table_->selectedItems())
        rows.insert(item->row());
    if (rows.empty())
        for (int r = 0; r < table_->rowCount(); ++r)
            rows.insert(r);
    QString text = Headers.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int r : rows) {
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells << (table_->item(r, c) ? table_->item(r, c)->text() : QString());
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

void KeyListWindow::Copy()
{
    QApplication::clipboard()->setText(CopyText());
}

void KeyListWindow::SelectKey(int index)
{
    // Indexes outside the current table are ignored.
    if (index < 0 || index >= table_->rowCount())
        return;
    table_->selectRow(index);
    table_->scrollToItem(table_->item(index, 0));
}
