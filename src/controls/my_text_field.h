#pragma once
// The console's text field: a rounded filled box (or an underline) around a single-line or
// multi-line editor, with the input rules of TextInputRules, a counter of the used weight
// against the weighted limit, a clear button and an optional control at its right.
// Thread: UI thread.

#include "text_input_rules.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace vorlink {

// Named parameters; write MyTextField({.maxLength = 32, .hasClear = true}).
struct MyTextFieldOptions {
    QString text;                 // initial text (cut to the limit, not filtered)
    int width = 100;              // MyTextField::kInfiniteWidth (-1): take the free space beside rightWidget
    std::optional<int> maxLength; // plain character limit, no counter
    int maxLines = 1;             // 1: single line; more: multi-line editor
    QString hint;
    bool isEmailFormat = false; // every e-mail field: see TextInputRules::isEmailCharacter
    bool isNumbericAlphaFormat = false;
    bool isNumbericFormat = false;
    std::optional<int> limitedChineseWordsLength; // weighted limit = twice this
    bool showCountTip = false;
    bool hasClear = false;
    bool obscureText = false;
    bool readOnly = false;
    std::optional<int> keyBoardType; // kept for callers; a desktop has one keyboard
    QColor fillColor = Qt::white;
    QWidget *rightWidget = nullptr; // taken over; shown 12 pixels right of the field
    bool underline = false;         // thin grey bottom line on transparent background
    bool submitOnClear = false;     // clear button calls onSubmitted("") when nothing else is given
    std::function<void(const QString &)> onChanged;
    std::function<void(const QString &)> onSubmitted;
    std::function<void()> onClear;
};

class MyTextField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInfiniteWidth = -1;

    using Options = MyTextFieldOptions;

    explicit MyTextField(Options options = {}, QWidget *parent = nullptr);

    QString text() const;
    // Text set from outside: cut to the weighted limit (not filtered), cursor at the end.
    void setText(const QString &text);
    void clear() { setText(QString()); }

    const TextInputRules &rules() const { return m_rules; }
    void setLimitedChineseWordsLength(std::optional<int> limit);

    // The counter text ("4 / 10"), empty when no counter is shown.
    QString counterText() const;
    bool isClearButtonVisible() const;

    QLineEdit *lineEdit() const { return m_line; }           // nullptr for a multi-line field
    QPlainTextEdit *textEdit() const { return m_multi; }     // nullptr for a single-line field
    QToolButton *clearButton() const { return m_clear; }
    QWidget *editor() const;

    void setOnChanged(std::function<void(const QString &)> f) { m_options.onChanged = std::move(f); }
    void setOnSubmitted(std::function<void(const QString &)> f) { m_options.onSubmitted = std::move(f); }
    void setOnClear(std::function<void()> f) { m_options.onClear = std::move(f); }

    // Taps the clear button's action (also used by the button itself).
    void clearByButton();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void userEdited(const QString &text);
    void multiLineChanged();
    void refreshDecorations();
    void enforceLimitOnText();

    Options m_options;
    TextInputRules m_rules;
    QWidget *m_box = nullptr;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    QLabel *m_counter = nullptr;
    QToolButton *m_clear = nullptr;
    QString m_multiPrevious;
    int m_multiPreviousCursor = 0;
    bool m_settingText = false;
};

} // namespace vorlink
