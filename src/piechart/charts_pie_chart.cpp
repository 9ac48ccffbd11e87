// The pie charts of piechart_module.so: Qt Charts behind the PieChartModule interface
// (pie_chart.h). Thread: UI thread.

#include "pie_chart.h"

#include <QChart>
#include <QChartView>
#include <QObject>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>

namespace vorlink {

// Loaded as a plugin: the metadata macro exports the root object under the IID, and Q_INTERFACES
// lets the host qobject_cast it to PieChartModule.
class ChartsPieChartModule : public QObject, public PieChartModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VorlinkPieChartModule_iid)
    Q_INTERFACES(vorlink::PieChartModule)

public:
    QWidget *createView(QWidget *parent) override
    {
        auto *view = new QChartView(parent);
        view->setRenderHint(QPainter::Antialiasing);
        view->setStyleSheet(QStringLiteral("background: transparent;"));
        return view;
    }

    void showPie(QWidget *widget, const QString &title, const QList<PieSlice> &slices) override
    {
        // A widget that is not a QChartView, such as one not made by createView, is ignored
        // without a message.
        auto *view = qobject_cast<QChartView *>(widget);
        if (!view)
            return;
        // A fresh chart is built on every call, so each new pie grows in from the start instead of
        // reshaping the previous one.
        auto *chart = new QChart;
        chart->setAnimationOptions(QChart::SeriesAnimations);
        chart->setAnimationDuration(1500);
        chart->legend()->hide();
        chart->setBackgroundVisible(false);
        chart->setTitle(title);
        QFont tf = chart->titleFont();
        tf.setPixelSize(16);
        chart->setTitleFont(tf);
        auto *series = new QPieSeries(chart);
        for (const PieSlice &s : slices) {
            QPieSlice *slice = series->append(s.label, s.share);
            slice->setColor(s.colour);
            slice->setBorderColor(Qt::white);
            // A slice with zero share gets no label, since it has no wedge to sit in.
            slice->setLabelVisible(s.share > 0);
            slice->setLabelPosition(QPieSlice::LabelInsideHorizontal);
            slice->setLabelColor(Qt::white);
            QFont lf = slice->labelFont();
            lf.setPixelSize(13);
            slice->setLabelFont(lf);
            // The share is rounded to a whole number, so a share of 24.6 reads "(25%)".
            slice->setLabel(s.label + QStringLiteral(" (") + QString::number(s.share, 'f', 0) + QStringLiteral("%)"));
        }
        chart->addSeries(series);
        // setChart hands the new chart to the view but only releases the old one, so the old one
        // is deleted here after the swap.
        QChart *old = view->chart();
        view->setChart(chart);
        delete old;
    }
};

} // namespace vorlink

#include "charts_pie_chart.moc"
