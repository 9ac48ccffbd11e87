#pragma once
// Keyboard use of a list: Up and Down typed into the widget that keeps the keyboard (a filter
// field, so the hands stay on the keys while filtering; or a screen that wants every other key
// for itself, as the talk screen does with the space bar) move the list's current row, Enter in
// that widget or the list acts on the current row (or on the only row left), and Space in the
// list ticks it.
// Thread: UI thread.

#include <QModelIndex>
#include <QObject>

#include <functional>

class QAbstractItemView;
class QVBoxLayout;
class QWidget;

namespace vorlink {

class MyTextField;

class ListKeys : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(const QModelIndex &shown)>;

    // Filters the keys of `field` (may be null) and `view`; lives as a child of `view`.
    ListKeys(QWidget *field, QAbstractItemView *view, Action onEnter, Action onSpace);

    // The filter field of a list, added to `column` with `sideMargin` on both sides: full width,
    // grey fill, a clear button.
    static MyTextField *addFilterField(QVBoxLayout *column, int maxLength, int sideMargin);

    // The current row moved by `step`, kept within the list.
    void move(int step);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QModelIndex target() const;

    QWidget *m_field;
    QAbstractItemView *m_view;
    Action m_onEnter;
    Action m_onSpace;
};

} // namespace vorlink
