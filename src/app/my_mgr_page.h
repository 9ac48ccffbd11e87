#pragma once
// The management home (route "/home"): the account's numbers of terminals and groups and a pie
// chart of the terminals online, asked from the server 300 ms after the screen opens and again
// whenever the group list gains or loses groups.
// Thread: UI thread.

#include "base_page.h"
#include "pie_chart.h"
#include "services.h"
#include "web_api.h"

class QLabel;

namespace vorlink {

class MyMgrPage : public BasePageWidgetState {
    Q_OBJECT
public:
    using Slice = PieSlice;

    explicit MyMgrPage(const Services &services, QWidget *parent = nullptr);

    int dcount = 0;
    int gcount = 0;
    int onlineCount = 0;
    QList<Slice> slices;
    // Answers of the state request received so far (applied or not).
    int stateAnswers = 0;

    // True while the pie chart is shown (only with at least one terminal).
    bool chartShown() const;
    // Completes the state request (also run by the 300 ms timer).
    QCoro::Task<void> loadStateInfo();
    // Fills the counts and slices from a successful answer.
    void applyStateInfo(const StateInfo &state);

protected:
    void build() override;

private:
    const Services m_services;
    void groupsChanged();
    // The counts and the chart, in place.
    void showCounts();
    void updateChart();

    QString m_chartKey;
    bool m_asking = false;   // a state request is on its way
    bool m_askAgain = false; // the group list changed while it was
    QWidget *m_body = nullptr;
    QLabel *m_devCaption = nullptr;
    QLabel *m_devValue = nullptr;
    QLabel *m_groupCaption = nullptr;
    QLabel *m_groupValue = nullptr;
    QWidget *m_chart = nullptr; // from the chart module; null without it
};

} // namespace vorlink
