/*
 * Builds each dialog of Dialogs on a DialogBarrier. A coroutine finds the host, fills the
 * barrier's panel with a column of icon, text, optional widgets and buttons, and calls open() only
 * after filling it. It then co_awaits a named Awaiter. Buttons end the barrier through finish(),
 * and only the first call counts. The awaiter gives none when the barrier is dismissed or
 * destroyed, and each coroutine narrows the QVariant to its own result type. The save dialog is
 * different: a non-native QFileDialog that is opened, not awaited, and reports its path through a
 * callback.
 */
#include "dialogs.h"

#include "control_style.h"
#include "dialog_barrier.h"
#include "flow_layout.h"
#include "language.h"
#include "my_button.h"
#include "my_check_box.h"
#include "my_text_field.h"
#include "plain_label.h"
#include "settings.h"
#include "user_folders.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// Panel width of the confirm and multi-button dialogs. The multi-button holder uses it minus the
// 24 px side margins (360 - 48 = 312).
constexpr int kConfirmWidth = 360;
// The input panel is 180 + 2 * 16 = 212 px wide, which is the field width plus the column's side
// margins.
constexpr int kInputContentWidth = 180;
constexpr int kInputMargin = 16;

// Looked up on each call rather than cached, so the captions follow whatever translation is in
// force at that moment.
QString cancelText()
{
    //% "Cancel"
    return qtTrId("cancel");
}

QString confirmText()
{
    //% "Confirm"
    return qtTrId("confirm");
}

QString okText()
{
    //% "OK"
    return qtTrId("ok");
}

// The 48 x 48 icon of a dialog: the application's picture, or a drawn stand-in.
class DialogIcon : public QWidget {
public:
    DialogIcon(const QString &image, QWidget *parent) : QWidget(parent), m_pixmap(style::assetPixmap(image))
    {
        setObjectName(QStringLiteral("icon"));
        setProperty("image", image);
        setFixedSize(48, 48);
        // The kind is chosen by substring, and the first match wins. "images/error.png" gives 3, a
        // red circle with a cross. A path holding both "checked" and "error" gives 1. The kind
        // indexes the four-entry arrays in paintEvent.
        m_kind = image.contains(QStringLiteral("checked")) ? 1 : image.contains(QStringLiteral("question")) ? 2
                 : image.contains(QStringLiteral("error"))   ? 3
                                                               : 0;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A loaded asset is always preferred; the drawn circle appears only when assetPixmap gave
        // a null pixmap.
        if (!m_pixmap.isNull()) {
            p.drawPixmap(rect(), m_pixmap);
            return;
        }
        // Both arrays are indexed by m_kind (0..3), so their orders must match: orange '!', green
        // tick, blue '?', red cross.
        static const QColor colors[] = {QColor(0xFF, 0x98, 0x00), theme::green, style::kBlue, style::kRed};
        static const char16_t glyphs[] = {u'!', u'\u2713', u'?', u'\u00D7'};
        p.setPen(Qt::NoPen);
        p.setBrush(colors[m_kind]);
        // Inset by 2 px on each side, so the antialiased edge stays inside the 48 x 48 rect.
        p.drawEllipse(rect().adjusted(2, 2, -2, -2));
        QFont f = font();
        f.setPixelSize(28);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QString(QChar(glyphs[m_kind])));
    }

private:
    QPixmap m_pixmap;
    int m_kind = 0;
};

// A centred, word-wrapped label. The colour goes through the palette's WindowText role, and the
// size is in points, not pixels.
QLabel *textLabel(const QString &text, qreal pointSize, const QColor &color, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPointSizeF(pointSize);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

MyButton *dialogButton(const QString &title, const QColor &color, std::optional<int> width, QWidget *parent)
{
    MyButton::Options o;
    o.title = title;
    o.color = color;
    o.width = width;
    // A given width is used as is; without one the button only gets a 96 px minimum width. The
    // height is always 36.
    o.minWidth = width ? std::nullopt : std::optional<int>(96);
    o.height = 36;
    return new MyButton(o, parent);
}

} // namespace

QString Dialogs::iconImageFor(int iconType)
{
    switch (iconType) {
    case 1:
        return QStringLiteral("images/checked.png");
    case 2:
        return QStringLiteral("images/question.png");
    case 3:
        return QStringLiteral("images/error.png");
    default:
        // A type of 7 falls through to the default and, being non-negative, gives the warning
        // image. A type of -1 gives an empty string.
        return iconType < 0 ? QString() : QStringLiteral("images/warning.png");
    }
}

QFileDialog *Dialogs::openSaveDialog(QWidget *parent, const SaveDialogOptions &options,
                                    std::function<void(const QString &)> chosen)
{
    // Parented to `parent`, so it is deleted with `parent` if that goes first. Otherwise
    // WA_DeleteOnClose frees it once closed.
    auto *dialog = new QFileDialog(parent, options.title);
    dialog->setObjectName(options.objectName);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!options.nameFilter.isEmpty())
        dialog->setNameFilter(options.nameFilter);
    if (!options.defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(options.defaultSuffix);
    dialog->setDirectory(folders::saveFolder(options.folder));
    if (!options.fileName.isEmpty())
        dialog->selectFile(options.fileName);
    // The callback moves into a lambda whose context is the dialog. An empty path or a null
    // `chosen` is ignored.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString &path) {
        if (!path.isEmpty() && chosen)
            chosen(path);
    });
    // open() returns at once instead of running a nested loop as exec() would. The returned
    // pointer is valid only until the dialog closes and deletes itself.
    dialog->open();
    return dialog;
}

QCoro::Task<std::optional<int>> Dialogs::showConfirmDialog(QWidget *context, QString message, int iconType, ConfirmDialogOptions options)
{
    QWidget *host = DialogBarrier::hostFor(context);
    // With no host, the taken-over child is deleted so it is not left without an owner, and the
    // result is none.
    if (!host) {
        delete options.child;
        co_return std::nullopt;
    }
    // barrierDismissible governs both barrier clicks and Escape. When it is false, only the
    // buttons (or the window's destruction) end the dialog.
    auto *barrier = new DialogBarrier(host, kConfirmWidth, options.barrierDismissible);
    barrier->setProperty("dialogKind", QStringLiteral("confirm"));
    QWidget *panel = barrier->panel();
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    // A negative iconType gives no icon at all, as in the language switch (-1).
    if (iconType >= 0)
        column->addWidget(new DialogIcon(iconImageFor(iconType), panel), 0, Qt::AlignHCenter);
    QLabel *text = textLabel(message, 16, QColor(0, 0, 0, 222), panel);
    text->setObjectName(QStringLiteral("message"));
    column->addWidget(text);
    if (options.child) {
        options.child->setParent(panel);
        column->addWidget(options.child, 0, Qt::AlignHCenter);
    }
    if (!options.ext.isEmpty()) {
        QLabel *ext = textLabel(options.ext, 12, style::kGrey, panel);
        ext->setObjectName(QStringLiteral("ext"));
        column->addWidget(ext);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(24);
    // Stretches on both sides centre the buttons, so without Cancel the OK button sits alone in
    // the middle.
    buttons->addStretch(1);
    if (options.showCancelButton) {
        MyButton *cancel = dialogButton(cancelText(), style::kBlue, std::nullopt, panel);
        cancel->setObjectName(QStringLiteral("cancel"));
        // The barrier is the connection context, so clicks do nothing after it is deleted. Clicks
        // between finish() and that deletion are ignored by finish() itself.
        QObject::connect(cancel, &QAbstractButton::clicked, barrier, [barrier] { barrier->finish(0); });
        buttons->addWidget(cancel);
    }
    MyButton *ok = dialogButton(options.okText.isEmpty() ? confirmText() : options.okText, style::kRed, std::nullopt, panel);
    ok->setObjectName(QStringLiteral("ok"));
    QObject::connect(ok, &QAbstractButton::clicked, barrier, [barrier] { barrier->finish(1); });
    buttons->addWidget(ok);
    buttons->addStretch(1);
    column->addSpacing(8);
    column->addLayout(buttons);
    barrier->open();
    ok->setFocus();

    // A named awaiter: g++ 12 mishandles awaiter temporaries that own resources.
    DialogBarrier::Awaiter awaiter{barrier};
    const std::optional<QVariant> result = co_await awaiter;
    // None means a barrier click, Escape or the window being destroyed. Otherwise the finish()
    // value, 0 or 1, is converted.
    if (!result)
        co_return std::nullopt;
    co_return result->toInt();
}

QCoro::Task<std::optional<QVariant>> Dialogs::showConfirmDialogMultiButtons(QWidget *context, QString message,
                                                                           QList<DialogButton> buttons, QString secondLine)
{
    QWidget *host = DialogBarrier::hostFor(context);
    // There is no child to free here, so a missing host just gives none.
    if (!host)
        co_return std::nullopt;
    // Always barrier-dismissible: a click outside or Escape gives none, the same result as a
    // destroyed window.
    auto *barrier = new DialogBarrier(host, kConfirmWidth, true);
    barrier->setProperty("dialogKind", QStringLiteral("multi"));
    QWidget *panel = barrier->panel();
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    // The warning icon (type 0) is always shown in this dialog.
    column->addWidget(new DialogIcon(iconImageFor(0), panel), 0, Qt::AlignHCenter);
    QLabel *text = textLabel(message, 16, QColor(0, 0, 0, 222), panel);
    text->setObjectName(QStringLiteral("message"));
    column->addWidget(text);
    QLabel *second = textLabel(secondLine, 12, style::kGrey, panel);
    second->setObjectName(QStringLiteral("secondLine"));
    // Always created, but hidden when the line is empty instead of being left out of the column.
    second->setVisible(!secondLine.isEmpty());
    column->addWidget(second);
    auto *holder = new QWidget(panel);
    holder->setObjectName(QStringLiteral("buttons"));
    auto *flow = new FlowLayout(holder, 12);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const DialogButton &b = buttons.at(i);
        // The colour falls back to blue. A fractional width is truncated by int(), so 120.7 gives
        // 120. No width gives the 96 px minimum from dialogButton.
        MyButton *button = dialogButton(b.title, b.color.value_or(style::kBlue),
                                        b.width ? std::optional<int>(int(*b.width)) : std::nullopt, holder);
        // Object names button0, button1 and so on follow the list order.
        button->setObjectName(QStringLiteral("button%1").arg(i));
        if (b.padding)
            button->setContentsMargins(*b.padding);
        // Copied per button, so each click ends the dialog with its own button's value.
        const QVariant value = b.value;
        QObject::connect(button, &QAbstractButton::clicked, barrier, [barrier, value] { barrier->finish(value); });
        flow->addWidget(button);
    }
    // The holder's width is 360 - 48 = 312, the panel minus its side margins. Its height is
    // whatever the flow layout needs to wrap all buttons at that width. relayout() sizes the panel
    // from the column's hints, which include these fixed sizes.
    holder->setFixedWidth(kConfirmWidth - 48);
    holder->setFixedHeight(flow->heightForWidth(kConfirmWidth - 48));
    column->addSpacing(8);
    column->addWidget(holder);
    barrier->open();

    DialogBarrier::Awaiter awaiter{barrier};
    // The chosen button's QVariant passes through unchanged; none arises as in the other dialogs.
    co_return co_await awaiter;
}

QCoro::Task<std::optional<QString>> Dialogs::showInputDialog(QWidget *context, QString hint, InputDialogOptions options)
{
    QWidget *host = DialogBarrier::hostFor(context);
    if (!host)
        co_return std::nullopt;
    auto *barrier = new DialogBarrier(host, kInputContentWidth + 2 * kInputMargin, true);
    barrier->setProperty("dialogKind", QStringLiteral("input"));
    QWidget *panel = barrier->panel();
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(kInputMargin, 20, kInputMargin, 16);
    column->setSpacing(16);

    MyTextField::Options o;
    o.text = options.value;
    o.width = kInputContentWidth;
    o.hint = hint;
    o.maxLength = options.maxLength;
    o.limitedChineseWordsLength = options.limitedChineseWordsLength;
    o.showCountTip = options.showCountTip;
    o.hasClear = true;
    o.underline = true;
    o.fillColor = Qt::transparent;
    // The submit callback is owned by the field, with no barrier as connection context. It
    // therefore holds a QPointer and does nothing once the barrier is deleted.
    QPointer<DialogBarrier> guard(barrier);
    o.onSubmitted = [guard](const QString &text) {
        if (guard)
            guard->finish(text.trimmed());
    };
    auto *field = new MyTextField(o, panel);
    field->setObjectName(QStringLiteral("field"));
    field->setFixedHeight(42);
    column->addWidget(field);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(24);
    MyButton *cancel = dialogButton(cancelText(), style::kBlue, 78, panel);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Cancel ends with none, exactly like a click outside, so callers cannot tell the two apart.
    QObject::connect(cancel, &QAbstractButton::clicked, barrier, [barrier] { barrier->finish(std::nullopt); });
    MyButton *ok = dialogButton(okText(), style::kRed, 78, panel);
    ok->setObjectName(QStringLiteral("ok"));
    // The field is captured raw. It is a child of the panel, so it lives as long as the barrier
    // that owns this connection.
    QObject::connect(ok, &QAbstractButton::clicked, barrier, [barrier, field] { barrier->finish(field->text().trimmed()); });
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    barrier->open();
    // Focus goes to the field's inner editor after open(), so typing starts in the field.
    field->editor()->setFocus();

    // A named awaiter: g++ 12 mishandles awaiter temporaries that own resources.
    DialogBarrier::Awaiter awaiter{barrier};
    const std::optional<QVariant> result = co_await awaiter;
    if (!result)
        co_return std::nullopt;
    // An empty string stays a value, distinct from none.
    co_return result->toString();
}

QCoro::Task<std::optional<int>> Dialogs::toSwitchLang(QWidget *context)
{
    struct Language {
        QString code;
        QString title;
    };
    // This order fixes the order of the boxes and their object names "en" and "zh". The box whose
    // code equals the current one starts ticked.
    const QList<Language> languages{{QStringLiteral("en"), QStringLiteral("English")}, {QStringLiteral("zh"), QStringLiteral("简体中文")}};
    const QString current = UiLanguage::code();

    // Unparented here. showConfirmDialog takes it over and either reparents it into the panel or
    // deletes it when there is no host.
    auto *child = new QWidget;
    child->setObjectName(QStringLiteral("languages"));
    auto *column = new QVBoxLayout(child);
    column->setContentsMargins(0, 0, 0, 0);
    QList<MyCheckBox *> boxes;
    for (const Language &l : languages) {
        auto *box = new MyCheckBox(l.title, l.code == current, child);
        box->setObjectName(l.code);
        column->addWidget(box);
        boxes.append(box);
    }
    // This is a second loop because each handler captures the list of boxes by value, and that
    // list is complete only after the first loop.
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const QString code = languages.at(i).code;
        boxes.at(i)->setOnChanged([boxes, i, code] {
            // Ticking box i leaves only box i ticked, like a radio group.
            for (qsizetype k = 0; k < boxes.size(); ++k)
                boxes.at(k)->setChecked(k == i);
            // Kept whether the dialog then ends with OK, Cancel or a click outside.
            UiLanguage::setCode(code);
            settings::setConfig(QStringLiteral("lang"), code);
        });
    }
    // No icon (-1) and the default Confirm and Cancel buttons. The caller receives 1, 0 or none,
    // but the language has already been switched whichever it is.
    ConfirmDialogOptions options;
    options.child = child;
    //% "Switch Language"
    co_return co_await showConfirmDialog(context, qtTrId("switchlang"), -1, options);
}

} // namespace vorlink
