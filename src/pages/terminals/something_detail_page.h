#pragma once
// SomethingDetailPage: the small base of detail screens. It shows a list of label/value rows
// (TEMP_LIST_ELEMENT) inside the page frame and asks the concrete screen for its bottom bar.
// A row with an empty label is a 12-pixel spacer; otherwise the label sits on the left and the
// value (in its colour) or, without a value, the action icon on the right; tapping a row runs
// its action. The rows are a short fixed list: one widget each, replaced as a whole by setRows.
// Thread: UI thread.

#include "base_page.h"

#include <QColor>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vorlink {

struct TEMP_LIST_ELEMENT {
    QString label;                      // empty: a blank spacer row
    QString icon;                       // asset name, shown when the row has no value
    std::optional<QString> value;
    std::function<void()> action;
    std::optional<QColor> valueColor;   // none: the grey subtitle colour
};

class SomethingDetailPage : public BasePageWidgetState {
    Q_OBJECT
public:
    explicit SomethingDetailPage(const QString &titleKey, QWidget *parent = nullptr);

    const QList<TEMP_LIST_ELEMENT> &rows() const { return m_rows; }
    // The row widgets in order (tests): object names "detailRow<N>".
    QWidget *rowWidget(int index) const;

protected:
    void setRows(QList<TEMP_LIST_ELEMENT> rows);
    // The concrete screen's bottom bar; nullptr for none. updateBottomBar() makes it when
    // showBottomBar() turns true and removes it when it turns false.
    virtual QWidget *buildBottomBar() { return nullptr; }
    virtual bool showBottomBar() const { return true; }
    void updateBottomBar();
    void build() override;

private:
    QString m_titleKey;
    QWidget *m_rowsBox = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<TEMP_LIST_ELEMENT> m_rows;
    QList<QWidget *> m_rowWidgets;
};

} // namespace vorlink
