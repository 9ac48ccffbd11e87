/*
 * Builds the management home: two white count cards on a gradient body and, when a chart plug-in
 * loads, a pie of terminals online and offline. The numbers come from a state request made after
 * construction, and made again when the shared group list gains, loses or resets its rows.
 * Requests never overlap: changes that arrive during one are folded into a single follow-up. A
 * successful answer goes through applyStateInfo, and from there to the labels and the chart via
 * showCounts and updateChart.
 */
#include "my_mgr_page.h"

#include "conv.h"
#include "delay_run.h"
#include "group_list_model.h"
#include "plain_label.h"
#include "plugin_host.h"
#include "rounded_panel.h"
#include "theme.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPluginLoader>
#include <QVBoxLayout>

#include <cstdio>
#include <utility>

namespace vorlink {

namespace {

class GradientBody : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills a horizontal gradient, pale at the left and deeper at the right, inside a shape that
    // is rounded only at the bottom.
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
        // QPainterPath fills with the odd-even rule by default, which would leave the overlap of
        // the rounded rect and the top strip hollow. simplified() merges them into one outline
        // first.
        p.fillPath(path.simplified(), g);
    }
};

// The chart module, loaded with the first home screen from where the audio plug-ins are found
// (PluginHost::defaultSearchPath()); null (and said once) when none loads.
PieChartModule *pieChartModule()
{
    // The result is cached across calls, so the search runs once per process. A missing module is
    // reported only once, and later home screens get the same pointer or null.
    static PieChartModule *loaded = nullptr;
    static bool tried = false;
    if (loaded || tried)
        return loaded;
    tried = true;
    const QString fileName = QStringLiteral("piechart_module.so");
    QStringList why;
    // The first file in search order that loads and casts to the chart interface wins. Each file
    // that exists but fails adds its reason to `why`.
    for (const QString &dir : PluginHost::defaultSearchPath()) {
        const QString path = QDir(dir).filePath(fileName);
        if (!QFileInfo::exists(path))
            continue;
        QPluginLoader loader(path);
        if (auto *found = qobject_cast<PieChartModule *>(loader.instance())) {
            loaded = found;
            return loaded;
        }
        why.append(path + QStringLiteral(": ") + (loader.isLoaded() ? QStringLiteral("not a chart module") : loader.errorString()));
    }
    // An empty `why` means that no directory held the file at all.
    if (why.isEmpty())
        why.append(fileName + QStringLiteral(" not found beside the program, in its plug-in folder or in $VORLINK_PLUGIN_PATH"));
    std::fprintf(stderr, "vorlink: no chart module (%s): the home screen shows no chart\n", qPrintable(why.join(QStringLiteral("; "))));
    return nullptr;
}

// The caption and value labels come back through the out-parameters so the page can fill them
// later. The value label is named after the card, e.g. "devCount" gives "devCountValue".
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
    // The chart starts hidden and takes the spare height (stretch 1).
    if (PieChartModule *charts = pieChartModule()) {
        m_chart = charts->createView(m_body);
        m_chart->setObjectName(QStringLiteral("onlineChart"));
        m_chart->hide();
        col->addWidget(m_chart, 1);
    }
    col->addStretch(0);
    setBody(m_body);
    setActions({getPocButton()});

    // The deferred request may fire after the page is gone, so it runs only while the guard still
    // points at the page.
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

// There are three cases. If no answer has come and nothing is on its way, the pending first
// request will bring current counts. If a request is on its way, one more is marked for later,
// however many changes arrive meanwhile. Otherwise it asks at once.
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
    // The page can be destroyed while awaiting, so no member is touched then.
    if (!self)
        co_return;
    m_asking = false;
    // A failed answer still counts but leaves the shown numbers unchanged.
    ++stateAnswers;
    if (answer.ok())
        applyStateInfo(answer.value);
    // The flag is cleared before asking again, so changes during that next request set it afresh.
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

// For example, 8 terminals with 2 online give x = 25, which makes "Online 2" at 25 and "Offline 6"
// at 75. The slices are filled even with no chart loaded.
void MyMgrPage::updateChart()
{
    // With no terminals there is no chart (and nothing to divide by).
    const double x = dcount > 0 ? double(onlineCount) / dcount * 100.0 : 0.0;
    //% "Online"
    slices = {{qtTrId("online") + QLatin1Char(' ') + QString::number(onlineCount), x, theme::green},
              //% "Offline"
              {qtTrId("offline") + QLatin1Char(' ') + QString::number(dcount - onlineCount), 100.0 - x, theme::primary}};
    if (!m_chart)
        return;
    m_chart->setVisible(chartShown());
    //% "Device Status"
    const QString chartTitle = qtTrId("dev_online");
    // The key holds the title and the labels, and the labels carry the counts. The module
    // therefore redraws only after a count or the language changed.
    const QString key = chartTitle + slices[0].label + slices[1].label;
    if (!chartShown() || key == m_chartKey)
        return;
    m_chartKey = key;
    pieChartModule()->showPie(m_chart, chartTitle, slices);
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
    // Also re-checks the chart, so a chart drawn in another language gets the new title.
    showCounts();
}

} // namespace vorlink
