/*
 * Builds bottom sheets on a DialogBarrier. show() puts the widget in a full-width panel at the
 * window's bottom and waits until the barrier ends. showWheelPicker() wraps a WheelPicker and
 * hands it to show().
 */
#include "bottom_sheet.h"

#include "dialog_barrier.h"
#include "wheel_picker.h"

#include <QVBoxLayout>

namespace vorlink {

QCoro::Task<void> BottomSheet::show(QWidget *context, QWidget *content, int height)
{
    QWidget *host = DialogBarrier::hostFor(context);
    // With neither a window nor a navigator overlay, the content (already taken over) is deleted
    // and the task completes at once.
    if (!host) {
        delete content;
        co_return;
    }
    auto *barrier = new DialogBarrier(host, host->width(), true);
    barrier->setProperty("dialogKind", QStringLiteral("bottomSheet"));
    // Set before open(), so relayout() places the panel as a sheet from the first showing.
    barrier->setBottomSheet(height);
    auto *column = new QVBoxLayout(barrier->panel());
    column->setContentsMargins(0, 12, 0, 12);
    content->setParent(barrier->panel());
    column->addWidget(content);
    barrier->open();
    content->setFocus();
    DialogBarrier::Awaiter awaiter{barrier};
    co_await awaiter;
}

QCoro::Task<void> BottomSheet::showWheelPicker(QWidget *context, const QStringList &items, int index,
                                               std::function<void(int)> onSettled)
{
    // Not a coroutine itself: the callback is handed to the wheel here, so that no coroutine
    // frame has to own it.
    auto *wheel = new WheelPicker(items);
    wheel->setCurrentIndex(index);
    if (onSettled)
        QObject::connect(wheel, &WheelPicker::settled, wheel, std::move(onSettled));
    return show(context, wheel, kWheelSheetHeight);
}

} // namespace vorlink
