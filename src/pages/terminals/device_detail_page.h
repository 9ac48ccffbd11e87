#pragma once
// DeviceDetailPage ("/devdetail?iccid=..."): one terminal's identities, name, status,
// registration date and service expiry dates, with its commands: join groups, delete, restart,
// power off. A deletion closes the screen at once with {"uid", "action": "del", "param": null};
// after a rename the back arrow hands back {"uid", "action": "name", "param": name} and the
// rename is also announced by the terminals service (Terminals::renamed).
// Thread: UI thread. Every request re-checks the screen after it completes.

#include "navigator.h"
#include "records.h"
#include "services.h"
#include "something_detail_page.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace vorlink {

class DeviceDetailPage : public SomethingDetailPage {
    Q_OBJECT
public:
    static constexpr int kLoadDelayMs = 200;

    DeviceDetailPage(const RouteSettings &route, const Services &services, QWidget *parent = nullptr);

    QString iccid() const { return m_iccid; }
    const std::optional<POC_DEVICE> &device() const { return m_device; }

    // The rows for a terminal as of `today` (YYYY-MM-DD): an expiry date before today is red.
    static QList<TEMP_LIST_ELEMENT> rowsFor(const POC_DEVICE &device, const QString &today);

    QCoro::Task<void> load();
    QCoro::Task<void> rename();
    QCoro::Task<void> deleteDevice();
    // "RESET" or "SHUTDOWN".
    QCoro::Task<void> sendCommand(QString cmd);
    void joinGroups();

    QWidget *commandButton(const QString &name) const;

protected:
    QWidget *buildBottomBar() override;
    void build() override;
    bool showBottomBar() const override { return m_device.has_value() && loadState() == DL::SUCCESS; }

private:
    void retranslateCommands();

    const Services m_services;
    QString m_iccid;
    std::optional<POC_DEVICE> m_device;
    QPointer<QWidget> m_bar;
};

} // namespace vorlink
