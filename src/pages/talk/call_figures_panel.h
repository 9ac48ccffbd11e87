#pragma once
// The talk screen's side column: who was heard in this session (newest first, a member talking now
// shown as such) and the figures of the last transmission, in a small panel whose body can be
// hidden; whether it is hidden is kept in the settings file ("poc_figures_hidden").
// A view of the session's LastHeardModel and CallFigures: nothing is computed here.
// Thread: UI thread.

#include "call_figures.h"

#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QToolButton;

namespace vorlink {

class LastHeardModel;

// One row of the last-heard list as text: name, clock time, and the length or "talking now".
class LastHeardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QString rowText(const QModelIndex &index);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

class CallFiguresPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kHiddenKey = "poc_figures_hidden";
    // The figures shown, by name: "who", "access", "duration", "packets", "bytes", "jitter",
    // "gaps", "underruns".
    static const QStringList &fieldNames();

    CallFiguresPanel(CallFigures *figures, LastHeardModel *lastHeard, QWidget *parent = nullptr);

    // The value shown for a field ("—" when not known or not applicable).
    QString value(const QString &field) const;
    bool figuresShown() const { return m_shown; }
    // Shows or hides the figures and remembers the choice.
    void setFiguresShown(bool shown);
    QToolButton *toggleButton() const { return m_toggle; }
    QListView *lastHeardView() const { return m_lastHeard; }
    QWidget *figuresBody() const { return m_body; }

    void showFigures(const TransmissionFigures &figures);

private:
    void updateToggle();

    QListView *m_lastHeard = nullptr;
    QToolButton *m_toggle = nullptr;
    QWidget *m_body = nullptr;
    QHash<QString, QLabel *> m_values;
    bool m_shown = true;
};

} // namespace vorlink
