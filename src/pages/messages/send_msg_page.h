#pragma once
// "/sendmsg": compose a task message, choose its terminals and groups with the two pickers, start
// it at once or at a chosen minute, give its validity in minutes, and send it. A view over
// SendMsgForm; a refused send leaves every field as it was, a successful one closes the screen.
// Thread: UI thread.

#include "base_page.h"
#include "send_msg_form.h"
#include "services.h"

#include <QCoro/QCoroTask>

class QLabel;
class QWidget;

namespace vorlink {

class FlowLayout;
class HyperlinkText;
class MyButton;
class MyCheckBox;
class MyClickable;
class MyTextField;
struct RouteSettings;

class SendMsgPage : public BasePageWidgetState {
    Q_OBJECT
public:
    SendMsgPage(const RouteSettings &route, const Services &services, QWidget *parent = nullptr);

    SendMsgForm *form() const { return m_form; }
    MyTextField *messageField() const { return m_message; }
    MyTextField *validityField() const { return m_validity; }
    MyCheckBox *immediatelyBox() const { return m_immediately; }
    QLabel *startLabel() const { return m_startLabel; }
    MyButton *sendButton() const { return m_send; }
    MyButton *devicesButton() const { return m_selDevices; }
    MyButton *groupsButton() const { return m_selGroups; }
    HyperlinkText *historyLink() const { return m_history; }
    // The chips' texts in order: terminals, then groups.
    QStringList chipTexts() const;
    // Taps the chip at `index` of chipTexts(), which removes it.
    void tapChip(int index);
    // What the pickers hand back goes here: the chosen terminals and groups, shown as chips.
    void setRecipients(const QList<SIMPLE_DEVICE> &devices, const QList<GROUP> &groups);

    // The button actions, also for tests.
    QCoro::Task<void> chooseDevices();
    QCoro::Task<void> chooseGroups();
    QCoro::Task<void> chooseStart();
    QCoro::Task<void> submit();

protected:
    void build() override;

private:
    void refreshChips();
    void refreshStart();
    void takeFields();

    SendMsgForm *m_form;
    MyButton *m_selDevices = nullptr;
    MyButton *m_selGroups = nullptr;
    QLabel *m_or = nullptr;
    QWidget *m_chips = nullptr;
    FlowLayout *m_chipLayout = nullptr;
    QList<MyClickable *> m_chipWidgets;
    MyTextField *m_message = nullptr;
    QLabel *m_startTitle = nullptr;
    MyClickable *m_startBox = nullptr;
    QLabel *m_startLabel = nullptr;
    MyCheckBox *m_immediately = nullptr;
    QLabel *m_periodTitle = nullptr;
    MyTextField *m_validity = nullptr;
    QLabel *m_minutes = nullptr;
    QLabel *m_p2 = nullptr;
    QLabel *m_p3 = nullptr;
    MyButton *m_send = nullptr;
    HyperlinkText *m_history = nullptr;
};

} // namespace vorlink
