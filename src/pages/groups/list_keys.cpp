/*
 * Filters key presses from an optional field and from a list view. Up and Down typed in the field
 * move the view's current row through move(). Enter from either widget runs onEnter on target(),
 * and Space from the view runs onSpace. The object is a child of the view, so it is deleted with
 * it. addFilterField builds the field that is usually passed in.
 */
#include "list_keys.h"

#include "my_text_field.h"
#include "styling.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace vorlink {

ListKeys::ListKeys(QWidget *field, QAbstractItemView *view, Action onEnter, Action onSpace)
    : QObject(view),
      m_field(field),
      m_view(view),
      m_onEnter(std::move(onEnter)),
      m_onSpace(std::move(onSpace))
{
    // The field may be null; then only the view is filtered.
    if (m_field)
        m_field->installEventFilter(this);
    m_view->installEventFilter(this);
}

MyTextField *ListKeys::addFilterField(QVBoxLayout *column, int maxLength, int sideMargin)
{
    MyTextField::Options options;
    options.width = MyTextField::kInfiniteWidth;
    options.hasClear = true;
    options.maxLength = maxLength;
    options.fillColor = styling::BACKGROUD_COLOR;
    auto *field = new MyTextField(options, column->parentWidget());
    // One line high, also when the list below is hidden (nothing matches, an empty group).
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout;
    // The field sits in an inner row so the side margins apply to it alone.
    row->setContentsMargins(sideMargin, 0, sideMargin, 0);
    row->addWidget(field);
    column->addLayout(row);
    return field;
}

void ListKeys::move(int step)
{
    const QAbstractItemModel *model = m_view->model();
    const int rows = model ? model->rowCount() : 0;
    // No model or no rows: nothing moves.
    if (rows == 0)
        return;
    const QModelIndex current = m_view->currentIndex();
    // With no current row, Down starts at the top and Up at the bottom; otherwise the row is
    // clamped, so with 5 rows row 4 plus 1 stays at 4.
    const int row = current.isValid() ? std::clamp(current.row() + step, 0, rows - 1) : (step > 0 ? 0 : rows - 1);
    m_view->setCurrentIndex(model->index(row, 0));
}

QModelIndex ListKeys::target() const
{
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid())
        return current;
    const QAbstractItemModel *model = m_view->model();
    // With no current row and exactly one row left, such as a single filter match, Enter acts on
    // that row.
    return model && model->rowCount() == 1 ? model->index(0, 0) : QModelIndex();
}

bool ListKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool fromField = m_field && watched == m_field;
    // Up and Down pressed in the view itself are not taken, so the view handles them as usual.
    if (fromField && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        move(key == Qt::Key_Down ? 1 : -1);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (const QModelIndex index = target(); index.isValid() && m_onEnter)
            m_onEnter(index);
        // Enter is consumed even when there is no row to act on.
        return true;
    }
    // Space is taken only from the view, so a space typed in the field still reaches the field.
    if (watched == m_view && key == Qt::Key_Space) {
        if (const QModelIndex index = target(); index.isValid() && m_onSpace)
            m_onSpace(index);
        return true;
    }
    return false;
}

} // namespace vorlink
