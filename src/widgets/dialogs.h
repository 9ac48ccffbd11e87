#pragma once
// The dialogs of the screens: confirm, multi-button, input, the language switch and the save-file
// dialog. Dialogs are modal over the window of `context` (or the navigator's overlay when
// `context` is null), centred, with corner radius 12; awaiting one gives its result.
// Thread: UI thread only.

#include <QColor>
#include <QList>
#include <QMargins>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace vorlink {

struct ConfirmDialogOptions {
    bool barrierDismissible = true;
    QWidget *child = nullptr; // taken over; shown under the message
    QString ext;              // 12 pt grey line under the child
    QString okText;           // else the "confirm" text
    bool showCancelButton = true;
};

struct DialogButton {
    QString title;
    std::optional<QColor> color;
    std::optional<double> width;
    std::optional<QMargins> padding;
    QVariant value; // what the dialog ends with when this button is chosen
};

struct InputDialogOptions {
    std::optional<int> limitedChineseWordsLength;
    std::optional<int> maxLength;
    bool showCountTip = false;
    QString value;
};

struct SaveDialogOptions {
    QString title;
    QString fileName;      // the suggested name
    QString nameFilter;    // "CSV (*.csv)"
    QString defaultSuffix; // added to a name typed without one
    QStandardPaths::StandardLocation folder = QStandardPaths::DocumentsLocation; // see folders::saveFolder
    QString objectName;
};

class Dialogs {
public:
    // The picture of an icon type: 0 warning, 1 checked, 2 question, 3 error, 4 and up
    // warning; a negative type has none ("").
    static QString iconImageFor(int iconType);

    // OK gives 1, Cancel 0, a click outside none (when barrierDismissible).
    static QCoro::Task<std::optional<int>> showConfirmDialog(QWidget *context, QString message, int iconType,
                                                             ConfirmDialogOptions options = {});
    // The chosen button's value; a click outside gives none.
    static QCoro::Task<std::optional<QVariant>> showConfirmDialogMultiButtons(QWidget *context, QString message,
                                                                             QList<DialogButton> buttons, QString secondLine);
    // OK and Enter give the text without surrounding blanks (possibly empty); Cancel and a click
    // outside give none.
    static QCoro::Task<std::optional<QString>> showInputDialog(QWidget *context, QString hint, InputDialogOptions options = {});
    // The language switch: ticking a language switches to it and stores it under "lang" at once;
    // returns what the dialog returns.
    static QCoro::Task<std::optional<int>> toSwitchLang(QWidget *context);

    // The one save-file dialog of the console, opened (not run modally: the screen, its map and
    // its playback keep going) over `parent`, in folders::saveFolder(options.folder). Not the
    // system's dialog, which would hold the screen up while it is open. `chosen` runs with the
    // accepted path while the dialog still exists; the dialog deletes itself once closed.
    static QFileDialog *openSaveDialog(QWidget *parent, const SaveDialogOptions &options,
                                       std::function<void(const QString &)> chosen);
};

} // namespace vorlink
