#pragma once
// A small read-only window that lists the keys of the timeline: time, key and duration, one row
// a key. A click on a row asks for the view to go there (KeyChosen); the rows can be selected and
// copied (Ctrl+C or the button) as tab-separated text with a header line.
#include <QWidget>

class KeyTimeline;
class QLabel;
class QTableWidget;

class KeyListWindow : public QWidget {
    Q_OBJECT
public:
    KeyListWindow(KeyTimeline* timeline, QWidget* parent);

    QTableWidget* table() const { return table_; }
    QLabel* caption() const { return caption_; }
    // The selected rows (all rows when none is selected) as text: a header line, then
    // "time<TAB>key<TAB>duration" per row.
    QString CopyText() const;
    // Selects and shows the row of key `index`.
    void SelectKey(int index);

signals:
    void KeyChosen(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Refill();
    void Copy();

    KeyTimeline* timeline_;
    QLabel* caption_;
    QTableWidget* table_;
};
