#pragma once
// Keyboard use of a filtered list: Up and Down typed into the filter field move the list's
// current row (so the hands stay on the keys while filtering), Enter in the field or the list
// acts on the current row (or on the only row left), and Space in the list ticks it.
// Thread: UI thread.

#include <QModelIndex>
#include <QObject>

#include <functional>

class QAbstractItemView;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace vorlink {

class MyTextField;

class ListKeys : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(const QModelIndex &shown)>;

    // Filters the keys of `field` and `view`; lives as a child of `view`.
    ListKeys(QLineEdit *field, QAbstractItemView *view, Action onEnter, Action onSpace);

    // The filter field of a list, added to `column` with `sideMargin` on both sides: full width,
    // grey fill, a clear button.
    static MyTextField *addFilterField(QVBoxLayout *column, int maxLength, int sideMargin);

    // The current row moved by `step`, kept within the list.
    void move(int step);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QModelIndex target() const;

    QLineEdit *m_field;
    QAbstractItemView *m_view;
    Action m_onEnter;
    Action m_onSpace;
};

} // namespace vorlink
