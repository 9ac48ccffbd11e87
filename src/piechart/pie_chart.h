#pragma once
// The narrow seam between the home screen and its pie chart. The chart library (and the OpenGL
// widget libraries it pulls in) cost every start of the console load time, though only the home
// screen after sign-in shows a chart, so the chart lives in a module of its own
// (piechart_module.so) that the program loads with QPluginLoader when the first chart is made.
//
// Contract:
// - The module links Qt (Widgets, Charts) and nothing of the program. This header is all both
//   sides share; it declares interfaces and plain values only.
// - The module's root object implements PieChartModule (qobject_cast with the IID below).
// - Views are widgets parented to the widget given at creation and go with it.
// - Threads: UI thread only.

#include <QColor>
#include <QList>
#include <QString>
#include <QtPlugin>

class QWidget;

namespace vorlink {

struct PieSlice {
    QString label;
    double share = 0; // percent of the pie
    QColor colour;
};

// The module's entry point.
class PieChartModule {
public:
    virtual ~PieChartModule() = default;

    // An empty chart view in `parent`, with an antialiased, transparent background.
    virtual QWidget *createView(QWidget *parent) = 0;
    // Replaces what `view` (made by createView) shows by a pie of `slices`, clockwise from the
    // top, under `title` and without a legend; it grows in over 1.5 s. Each slice has a white
    // border and, when it is not empty, its label and share ("Online 3 (25%)") inside it.
    virtual void showPie(QWidget *view, const QString &title, const QList<PieSlice> &slices) = 0;
};

} // namespace vorlink

#define VorlinkPieChartModule_iid "net.vorlink.PieChartModule/1"
Q_DECLARE_INTERFACE(vorlink::PieChartModule, VorlinkPieChartModule_iid)
