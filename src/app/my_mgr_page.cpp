#include "my_mgr_page.h"

#include "conv.h"
#include "delay_run.h"
#include "group_list_model.h"
#include "plain_label.h"
#include "rounded_panel.h"
#include "theme.h"

#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QVBoxLayout>

#include <utility>

namespace vorlink {

namespace {

class GradientBody : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(0xFA, 0xFE, 0xFF));
        g.setColorAt(1, QColor(0xC9, 0xEE, 0xEE));
        QPainterPath path;
        path.addRoundedRect(rect(), 12, 12);
        // Square top corners: the header sits above.
        path.addRect(0, 0, width(), 12);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path.simplified(), g);
    }
};

QWidget *countCard(QLabel **caption, QLabel **value, const QString &name, QWidget *parent)
{
    auto *card = new RoundedPanel(12, Qt::white, parent);
    card->setObjectName(name);
    card->setMinimumHeight(120);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(24, 16, 24, 16);
    *caption = new PlainLabel(card);
    QFont cf = (*caption)->font();
    cf.setPixelSize(16);
    (*caption)->setFont(cf);
    (*caption)->setStyleSheet(QStringLiteral("color: rgba(0,0,0,0.54);"));
    *value = new PlainLabel(card);
    (*value)->setObjectName(name + QStringLiteral("Value"));
    QFont vf = (*value)->font();
    vf.setPixelSize(32);
    vf.setBold(true);
    (*value)->setFont(vf);
    (*value)->setStyleSheet(QStringLiteral("color: %1;").arg(theme::primaryDark.name()));
    col->addWidget(*caption);
    col->addWidget(*value);
    return card;
}

} // namespace

MyMgrPage::MyMgrPage(const Services &services, QWidget *parent) : BasePageWidgetState(parent), m_services(services)
{
    setObjectName(QStringLiteral("MyMgrPage"));
    m_body = new GradientBody(this);
    m_body->setObjectName(QStringLiteral("homeBody"));
    auto *col = new QVBoxLayout(m_body);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(24);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(24);
    cards->addWidget(countCard(&m_devCaption, &m_devValue, QStringLiteral("devCount"), m_body));
    cards->addWidget(countCard(&m_groupCaption, &m_groupValue, QStringLiteral("groupCount"), m_body));
    col->addLayout(cards);
    m_chart = new QChartView(m_body);
    m_chart->setObjectName(QStringLiteral("onlineChart"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setStyleSheet(QStringLiteral("background: transparent;"));
    m_chart->hide();
    col->addWidget(m_chart, 1);
    col->addStretch(0);
    setBody(m_body);
    setActions({getPocButton()});

    QPointer<MyMgrPage> self(this);
    delayRun(this, [self] {
        if (self)
            self->loadStateInfo();
    });
    // The counts follow the group list: a group made or deleted anywhere asks for them again.
    GroupListModel *groups = m_services.groups;
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(groups, signal, this, &MyMgrPage::groupsChanged);
    connect(groups, &QAbstractItemModel::modelReset, this, &MyMgrPage::groupsChanged);
}

void MyMgrPage::groupsChanged()
{
    // Before the first answer the request the screen makes on opening is still to come.
    if (stateAnswers == 0 && !m_asking)
        return;
    if (m_asking) {
        m_askAgain = true;
        return;
    }
    loadStateInfo();
}

QCoro::Task<void> MyMgrPage::loadStateInfo()
{
    QPointer<MyMgrPage> self(this);
    m_asking = true;
    const WebApi *api = m_services.api;
    const ApiReply<StateInfo> answer = co_await api->getStateInfo();
    if (!self)
        co_return;
    m_asking = false;
    ++stateAnswers;
    if (answer.ok())
        applyStateInfo(answer.value);
    if (std::exchange(m_askAgain, false))
        loadStateInfo();
}

void MyMgrPage::applyStateInfo(const StateInfo &state)
{
    dcount = state.dcount;
    gcount = state.gcount;
    onlineCount = state.online;
    showCounts();
}

void MyMgrPage::showCounts()
{
    m_devValue->setText(QString::number(dcount));
    m_groupValue->setText(QString::number(gcount));
    updateChart();
}

void MyMgrPage::updateChart()
{
    // With no terminals there is no chart (and nothing to divide by).
    const double x = dcount > 0 ? double(onlineCount) / dcount * 100.0 : 0.0;
    //% "Online"
    slices = {{qtTrId("online") + QLatin1Char(' ') + QString::number(onlineCount), x, theme::green},
              //% "Offline"
              {qtTrId("offline") + QLatin1Char(' ') + QString::number(dcount - onlineCount), 100.0 - x, theme::primary}};
    m_chart->setVisible(chartShown());
    //% "Device Status"
    const QString chartTitle = qtTrId("dev_online");
    const QString key = chartTitle + slices[0].label + slices[1].label;
    if (!chartShown() || key == m_chartKey)
        return;
    m_chartKey = key;
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(1500);
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setTitle(chartTitle);
    QFont tf = chart->titleFont();
    tf.setPixelSize(16);
    chart->setTitleFont(tf);
    auto *series = new QPieSeries(chart);
    for (const Slice &s : std::as_const(slices)) {
        QPieSlice *slice = series->append(s.label, s.share);
        slice->setColor(s.colour);
        slice->setBorderColor(Qt::white);
        slice->setLabelVisible(s.share > 0);
        slice->setLabelPosition(QPieSlice::LabelInsideHorizontal);
        slice->setLabelColor(Qt::white);
        QFont lf = slice->labelFont();
        lf.setPixelSize(13);
        slice->setLabelFont(lf);
        slice->setLabel(s.label + QStringLiteral(" (") + QString::number(s.share, 'f', 0) + QStringLiteral("%)"));
    }
    chart->addSeries(series);
    QChart *old = m_chart->chart();
    m_chart->setChart(chart);
    delete old;
}

bool MyMgrPage::chartShown() const
{
    return dcount >= 1;
}

void MyMgrPage::build()
{
    //% "Home"
    setTitle(qtTrId("homepage"));
    //% "Device Count"
    m_devCaption->setText(qtTrId("dev_count"));
    //% "Group Count"
    m_groupCaption->setText(qtTrId("group_count"));
    showCounts();
}

} // namespace vorlink
