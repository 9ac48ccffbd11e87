#pragma once
// MyCheckBox: a small grey box with a grey border showing an 8 x 8 blue square when ticked,
// followed by a title (12 point by default). Tapping anywhere calls its handler, which changes
// the ticked state; with no handler the box toggles itself.
// MyDivider: a 1-pixel-high row with a 0.5-pixel light grey line and optional indents.
// MyAppBar: a top bar with a back arrow and a centred title in 20-point type.
// Thread: UI thread.

#include "pressable.h"

#include <functional>

class QLabel;
class QToolButton;

namespace vorlink {

class MyCheckBox : public Pressable {
    Q_OBJECT
public:
    explicit MyCheckBox(const QString &title = QString(), bool checked = false, QWidget *parent = nullptr);

    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    void setTitleSize(qreal pointSize);
    // Replaces the default toggle.
    void setOnChanged(std::function<void()> handler) { m_handler = std::move(handler); }

    QSize sizeHint() const override;

Q_SIGNALS:
    void checkedChanged(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    bool m_checked;
    std::function<void()> m_handler;
};

class MyDivider : public QWidget {
    Q_OBJECT
public:
    explicit MyDivider(int indent = 0, int endIndent = 0, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_indent;
    int m_endIndent;
};

class MyAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    explicit MyAppBar(const QString &title = QString(), QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    QToolButton *backButton() const { return m_back; }

Q_SIGNALS:
    // The back arrow: the owner goes back one screen.
    void backRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *m_back;
    QLabel *m_title;
};

} // namespace vorlink
