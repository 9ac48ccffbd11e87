/*
 * Builds the day and time pickers as DialogBarrier panels and turns each one into an awaitable
 * task. Both follow the same path. They find a host for the context, create the barrier, lay out
 * the editor and the shared OK and Cancel row, open it, then await its Awaiter. The QVariant that
 * comes back is converted to the return type, and a missing or invalid value becomes nullopt.
 */
#include "date_time_picker.h"

#include "dialog_barrier.h"
#include "my_button.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// OK and Cancel under the picker; OK ends the dialog with what `value` gives.
void addButtons(DialogBarrier *barrier, QVBoxLayout *column, std::function<QVariant()> value)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(24);
    // The stretch here and the one after the buttons keep the pair centred together in the row.
    row->addStretch(1);
    MyButton::Options cancelOptions;
    //% "Cancel"
    cancelOptions.title = qtTrId("cancel");
    cancelOptions.minWidth = 96;
    auto *cancel = new MyButton(cancelOptions, barrier->panel());
    cancel->setObjectName(QStringLiteral("cancel"));
    // Finishing with nullopt is the dismissal case, which each picker passes on as nullopt.
    QObject::connect(cancel, &QAbstractButton::clicked, barrier, [barrier] { barrier->finish(std::nullopt); });
    MyButton::Options okOptions;
    //% "OK"
    okOptions.title = qtTrId("ok");
    okOptions.minWidth = 96;
    auto *ok = new MyButton(okOptions, barrier->panel());
    ok->setObjectName(QStringLiteral("ok"));
    // `value` is called at click time, so OK reports what the editor holds then, not what it held
    // when the dialog was built.
    QObject::connect(ok, &QAbstractButton::clicked, barrier, [barrier, value] { barrier->finish(value()); });
    row->addWidget(cancel);
    row->addWidget(ok);
    row->addStretch(1);
    column->addLayout(row);
}

} // namespace

QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last)
{
    QWidget *host = DialogBarrier::hostFor(context);
    // Without a host no dialog can be shown, so the caller gets the same answer as for Cancel.
    if (!host)
        co_return std::nullopt;
    auto *barrier = new DialogBarrier(host, 360, true);
    barrier->setProperty("dialogKind", QStringLiteral("datePicker"));
    auto *column = new QVBoxLayout(barrier->panel());
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *calendar = new QCalendarWidget(barrier->panel());
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setDateRange(first, last);
    // Clamping keeps the first selection inside the allowed range; for example, an initial day
    // after `last` starts on `last`. std::clamp requires `first` not to be after `last`.
    calendar->setSelectedDate(std::clamp(initial, first, last));
    column->addWidget(calendar);
    addButtons(barrier, column, [calendar] { return QVariant(calendar->selectedDate()); });
    // Activating a day (double-click, Return or Enter) ends the dialog at once with that day, as
    // OK would.
    QObject::connect(calendar, &QCalendarWidget::activated, barrier, [barrier](QDate day) { barrier->finish(day); });
    barrier->open();
    // A named awaiter: g++ 12 destroys awaiter temporaries twice.
    DialogBarrier::Awaiter awaiter{barrier};
    const std::optional<QVariant> result = co_await awaiter;
    // A result that does not convert to a valid date is treated like a dismissal.
    if (!result || !result->toDate().isValid())
        co_return std::nullopt;
    co_return result->toDate();
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial)
{
    QWidget *host = DialogBarrier::hostFor(context);
    if (!host)
        co_return std::nullopt;
    auto *barrier = new DialogBarrier(host, 280, true);
    barrier->setProperty("dialogKind", QStringLiteral("timePicker"));
    auto *column = new QVBoxLayout(barrier->panel());
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(16);
    auto *edit = new QTimeEdit(barrier->panel());
    edit->setObjectName(QStringLiteral("time"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    // An invalid initial time starts the editor at 00:00.
    edit->setTime(initial.isValid() ? initial : QTime(0, 0));
    QFont font = edit->font();
    font.setPointSize(20);
    edit->setFont(font);
    edit->setAlignment(Qt::AlignCenter);
    column->addWidget(edit, 0, Qt::AlignHCenter);
    addButtons(barrier, column, [edit] { return QVariant(edit->time()); });
    barrier->open();
    // Focus is given after opening, so keys go straight to the hours and minutes.
    edit->setFocus();
    DialogBarrier::Awaiter awaiter{barrier};
    const std::optional<QVariant> result = co_await awaiter;
    if (!result || !result->toTime().isValid())
        co_return std::nullopt;
    co_return result->toTime();
}

} // namespace vorlink
