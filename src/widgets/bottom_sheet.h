#pragma once
// Bottom sheets: a panel across the bottom of the window over a dimmed barrier, modal like the
// dialogs of dialogs.h; a click on the barrier or Escape closes it. Thread: UI thread.

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>

class QWidget;

namespace vorlink {

class WheelPicker;

class BottomSheet {
public:
    static constexpr int kWheelSheetHeight = 300;

    // Shows `content` (taken over) in a sheet `height` pixels high on the window of `context`
    // (the navigator's overlay when null); completes when the sheet closes.
    static QCoro::Task<void> show(QWidget *context, QWidget *content, int height);

    // A sheet holding a wheel of `items` that starts at `index`; `onSettled` gets the index of
    // each entry the wheel comes to rest on. Completes when the sheet closes.
    static QCoro::Task<void> showWheelPicker(QWidget *context, const QStringList &items, int index,
                                             std::function<void(int)> onSettled);
};

} // namespace vorlink
