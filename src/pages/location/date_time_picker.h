#pragma once
// Modal day and time pickers on the console's dialog layer: they never block the event loop;
// awaiting one gives the choice, or nothing when the dialog is dismissed or its window goes.
// Thread: UI thread.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QTime>

#include <optional>

class QWidget;

namespace vorlink {

// A day between `first` and `last` (both selectable), starting on `initial`.
QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last);
// A time of day, 24-hour, hours and minutes, starting on `initial`.
QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial);

} // namespace vorlink
