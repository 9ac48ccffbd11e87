#pragma once
// Work that the first screen does not show, kept until the window has drawn its first frame, so
// that the window appears without waiting on it.
// Thread: UI thread.

#include <functional>

class QWidget;

namespace vorlink {

// Runs `then` once the window that holds `widget` has drawn its first frame: on a later turn of
// the event loop (after the widget has been put in its window), and, when that window is shown
// but not exposed yet, after its first exposure has been drawn. A window that is not shown
// waits for nothing. Dropped when `widget` is destroyed first.
void afterFirstFrame(QWidget *widget, std::function<void()> then);

} // namespace vorlink
