/*
 * Assembles the field from a painted box holding either a QLineEdit or, when maxLines exceeds 1, a
 * QPlainTextEdit, plus a counter label and a clear button, with an optional caller widget beside
 * the box. User input goes through TextInputRules in two ways: the single-line editor through a
 * QValidator that reads the field's rules, bypass flag and previous text by pointer; the
 * multi-line editor after the fact in multiLineChanged, which writes back the filtered text.
 * setText raises m_settingText, so text set by code skips the rules and is only cut to the limit.
 * Each change ends in refreshDecorations, which updates the counter and the clear button.
 */
#include "my_text_field.h"

#include "control_style.h"
#include "plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolButton>
#include <QValidator>

namespace vorlink {

namespace {

// The rounded filled box, or the underline, behind the editor.
class FieldBox : public QWidget {
public:
    FieldBox(QColor fill, bool underline, QWidget *parent) : QWidget(parent), m_fill(fill), m_underline(underline) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_underline) {
            p.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 1));
            p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
            return;
        }
        QPainterPath path;
        // Inset by half a pixel so the 1-pixel border lands on whole pixels inside the widget
        // instead of being half clipped at the edges.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillPath(path, m_fill);
        p.setPen(QPen(theme::divider, 1));
        p.drawPath(path);
    }

private:
    QColor m_fill;
    bool m_underline;
};

// Runs the input rules on every user edit of the single-line editor. Text set from outside
// passes unfiltered (MyTextField::setText cuts it to the limit itself).
class RulesValidator : public QValidator {
public:
    // Reads the field's rules, bypass flag and previous text through pointers, so each call sees
    // their current values, including a limit changed by setLimitedChineseWordsLength.
    RulesValidator(const TextInputRules *rules, const bool *bypass, const QString *previous, QObject *parent)
        : QValidator(parent), m_rules(rules), m_bypass(bypass), m_previous(previous)
    {
    }
    State validate(QString &input, int &pos) const override
    {
        // While setText runs, text passes unchanged; setText has already cut it to the limit.
        if (*m_bypass)
            return Acceptable;
        const TextInputRules::Result r = m_rules->apply(input, pos, int(m_previous->size()));
        // Returning Invalid makes QLineEdit refuse the edit and keep its old text.
        if (!r.accepted)
            return Invalid;
        // An accepted result can differ from the input; writing it back through the references is
        // how the editor comes to show the filtered text and cursor.
        input = r.text;
        pos = r.cursor;
        return Acceptable;
    }

private:
    const TextInputRules *m_rules;
    const bool *m_bypass;
    const QString *m_previous;
};

// Drawn at 32 x 32 and shown at 16 x 16, so the grey disc and white cross are rendered at twice
// the displayed size.
QIcon clearIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xBD, 0xBD, 0xBD));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11, 11), QPointF(21, 21));
    p.drawLine(QPointF(21, 11), QPointF(11, 21));
    return QIcon(pm);
}

} // namespace

MyTextField::MyTextField(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    // Copies the rule options into m_rules; later rule changes go through m_rules, with m_options
    // updated alongside (see setLimitedChineseWordsLength).
    m_rules.isEmailFormat = m_options.isEmailFormat;
    m_rules.isNumbericAlphaFormat = m_options.isNumbericAlphaFormat;
    m_rules.isNumbericFormat = m_options.isNumbericFormat;
    m_rules.limitedChineseWordsLength = m_options.limitedChineseWordsLength;
    m_rules.maxLength = m_options.maxLength;

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    m_box = new FieldBox(m_options.fillColor, m_options.underline, this);
    auto *row = new QHBoxLayout(m_box);
    // The underline style has no filled box, so it takes 2 pixels of left padding instead of 8.
    row->setContentsMargins(m_options.underline ? 2 : 8, 2, 6, 2);
    row->setSpacing(4);

    if (m_options.maxLines > 1) {
        m_multi = new QPlainTextEdit(m_box);
        m_multi->setFrameShape(QFrame::NoFrame);
        m_multi->setPlaceholderText(m_options.hint);
        m_multi->setReadOnly(m_options.readOnly);
        m_multi->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
        const int lineHeight = m_multi->fontMetrics().lineSpacing();
        // Height is maxLines lines of the editor's font plus 12 pixels; for example 3 lines at
        // 17-pixel spacing give 63 pixels.
        m_multi->setFixedHeight(lineHeight * m_options.maxLines + 12);
        connect(m_multi, &QPlainTextEdit::textChanged, this, &MyTextField::multiLineChanged);
        row->addWidget(m_multi, 1);
    } else {
        m_line = new QLineEdit(m_box);
        m_line->setFrame(false);
        m_line->setPlaceholderText(m_options.hint);
        m_line->setReadOnly(m_options.readOnly);
        m_line->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
        if (m_options.obscureText)
            m_line->setEchoMode(QLineEdit::Password);
        m_line->setValidator(new RulesValidator(&m_rules, &m_settingText, &m_multiPrevious, m_line));
        // textEdited fires only for user edits, so setText never reaches onChanged; textChanged
        // fires for both and keeps m_multiPrevious, the validator's previous text, up to date.
        connect(m_line, &QLineEdit::textEdited, this, &MyTextField::userEdited);
        connect(m_line, &QLineEdit::textChanged, this, [this](const QString &t) {
            m_multiPrevious = t;
            refreshDecorations();
        });
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            if (m_options.onSubmitted)
                m_options.onSubmitted(m_line->text());
        });
        row->addWidget(m_line, 1);
        m_box->setMinimumHeight(32);
    }

    m_counter = new PlainLabel(m_box);
    m_counter->setObjectName(QStringLiteral("counter"));
    QFont small = m_counter->font();
    // Two points under the default size but never below 7; for example 9 gives 7 and 12 gives 10.
    small.setPointSizeF(qMax(7.0, small.pointSizeF() - 2));
    m_counter->setFont(small);
    m_counter->setStyleSheet(QStringLiteral("color: %1;").arg(theme::grey.name()));
    row->addWidget(m_counter, 0, Qt::AlignRight | Qt::AlignVCenter);

    m_clear = new QToolButton(m_box);
    m_clear->setObjectName(QStringLiteral("clear"));
    m_clear->setIcon(clearIcon());
    m_clear->setIconSize(QSize(16, 16));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    // NoFocus keeps keyboard focus in the editor when the button is clicked.
    m_clear->setFocusPolicy(Qt::NoFocus);
    connect(m_clear, &QToolButton::clicked, this, &MyTextField::clearByButton);
    row->addWidget(m_clear, 0, Qt::AlignRight | Qt::AlignVCenter);

    // kInfiniteWidth lets the box expand into the free space; any other value fixes its width in
    // pixels.
    if (m_options.width == kInfiniteWidth) {
        m_box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        outer->addWidget(m_box, 1);
    } else {
        m_box->setFixedWidth(m_options.width);
        outer->addWidget(m_box);
    }
    if (m_options.rightWidget) {
        m_options.rightWidget->setParent(this);
        outer->addWidget(m_options.rightWidget);
    }
    // Goes through setText, so the initial text is cut to the limit but not filtered, and the
    // cursor ends up at the end.
    setText(m_options.text);
    refreshDecorations();
}

QWidget *MyTextField::editor() const
{
    // The constructor creates exactly one of m_line and m_multi, chosen by maxLines.
    return m_line ? static_cast<QWidget *>(m_line) : static_cast<QWidget *>(m_multi);
}

QString MyTextField::text() const
{
    return m_line ? m_line->text() : m_multi->toPlainText();
}

void MyTextField::setText(const QString &text)
{
    // Cut only, never filtered; m_settingText makes the validator and multiLineChanged let this
    // change through.
    const QString cut = m_rules.cutToLimit(text);
    m_settingText = true;
    if (m_line) {
        m_line->setText(cut);
        m_line->setCursorPosition(int(cut.size()));
    } else {
        m_multi->setPlainText(cut);
        QTextCursor c = m_multi->textCursor();
        c.movePosition(QTextCursor::End);
        m_multi->setTextCursor(c);
        // This is the cursor multiLineChanged restores when it rejects the next edit.
        m_multiPreviousCursor = int(cut.size());
    }
    // Recorded as the last accepted text, which the next user edit is checked against.
    m_multiPrevious = cut;
    m_settingText = false;
    refreshDecorations();
}

void MyTextField::setLimitedChineseWordsLength(std::optional<int> limit)
{
    // Both copies change so m_options stays in step with the rules; existing text over the new
    // limit is then cut.
    m_rules.limitedChineseWordsLength = limit;
    m_options.limitedChineseWordsLength = limit;
    enforceLimitOnText();
    refreshDecorations();
}

void MyTextField::enforceLimitOnText()
{
    const QString t = text();
    // Calls setText only when cutting changes the text, so text within the limit keeps its cursor
    // and raises no editor signals.
    if (m_rules.cutToLimit(t) != t)
        setText(t);
}

QString MyTextField::counterText() const
{
    const auto limit = m_rules.weightedLimit();
    // No counter without showCountTip and a weighted limit from the rules; for example weight 4
    // against a limit of 10 gives "4 / 10".
    if (!m_options.showCountTip || !limit)
        return QString();
    return QString::number(TextInputRules::calculateStringLength(text())) + QStringLiteral(" / ") + QString::number(*limit);
}

bool MyTextField::isClearButtonVisible() const
{
    return m_options.hasClear && !text().isEmpty();
}

void MyTextField::refreshDecorations()
{
    const QString counter = counterText();
    m_counter->setText(counter);
    m_counter->setVisible(!counter.isEmpty());
    m_clear->setVisible(isClearButtonVisible());
    update();
}

void MyTextField::clearByButton()
{
    // setText raises no onChanged here; the callbacks below are tried in order and only the first
    // present one runs: onClear, else onChanged(""), else onSubmitted("") when submitOnClear is
    // set.
    setText(QString());
    if (m_options.onClear)
        m_options.onClear();
    else if (m_options.onChanged)
        m_options.onChanged(QString());
    else if (m_options.submitOnClear && m_options.onSubmitted)
        m_options.onSubmitted(QString());
}

void MyTextField::userEdited(const QString &text)
{
    // Decorations are refreshed before the callback, so a handler reading the counter or clear
    // button sees the new state.
    refreshDecorations();
    if (m_options.onChanged)
        m_options.onChanged(text);
}

void MyTextField::multiLineChanged()
{
    // Skips the textChanged caused by setText and by the setPlainText below.
    if (m_settingText)
        return;
    const QString proposed = m_multi->toPlainText();
    const int cursor = m_multi->textCursor().position();
    // A rejected edit falls back to the last accepted text and cursor; an accepted one may come
    // back rewritten by the rules.
    const TextInputRules::Result r = m_rules.apply(proposed, cursor, int(m_multiPrevious.size()));
    const QString keep = r.accepted ? r.text : m_multiPrevious;
    const int keepCursor = r.accepted ? r.cursor : m_multiPreviousCursor;
    // The editor is rewritten only when the kept text differs from what it shows, so an accepted
    // keystroke leaves the cursor and undo history untouched.
    if (keep != proposed) {
        m_settingText = true;
        m_multi->setPlainText(keep);
        QTextCursor c = m_multi->textCursor();
        // qBound keeps the cursor inside the kept text; a stored cursor of 12 in a 10-character
        // text becomes 10.
        c.setPosition(qBound(0, keepCursor, int(keep.size())));
        m_multi->setTextCursor(c);
        m_settingText = false;
    }
    // onChanged fires only when the accepted text differs from the last accepted one, so a
    // rejected keystroke raises nothing.
    const bool changed = keep != m_multiPrevious;
    m_multiPrevious = keep;
    m_multiPreviousCursor = keepCursor;
    if (changed)
        userEdited(keep);
}

void MyTextField::showEvent(QShowEvent *event)
{
    // Text put into the editor behind our back is cut when the field is shown.
    enforceLimitOnText();
    QWidget::showEvent(event);
}

} // namespace vorlink
