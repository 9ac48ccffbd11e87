#pragma once
// AddGroupPage ("/addgroup"): creates one talk group, or a numbered series of 1 to 16 (the server
// names a series prefix1, prefix2, ...). The name is limited to 8 ideographs (16 units) while the
// count is 1 and to 6 otherwise; a change of the count cuts the name to its new limit. On
// success it reloads the shared group list and goes back with the integer 1.
// Thread: UI thread.

#include "base_page.h"
#include "services.h"

#include <QCoro/QCoroTask>

class QLabel;

namespace vorlink {

class MyButton;
class MyCircleButton;
class MyTextField;

class AddGroupPage : public BasePageWidgetState {
    Q_OBJECT
public:
    static constexpr int kMaxCount = 16;

    explicit AddGroupPage(const Services &services, QWidget *parent = nullptr);

    // The count as the field reads it (an unreadable text counts as 0).
    int count() const;
    void setCount(int count);
    void minus();
    void plus();
    // The name's limit in ideographs for the present count.
    int nameLimit() const;
    // "Submit": true when the groups were created (the screen then goes back with 1).
    QCoro::Task<bool> submit();

    MyTextField *nameField() const { return m_name; }
    MyTextField *countField() const { return m_count; }
    MyCircleButton *minusButton() const { return m_minus; }
    MyCircleButton *plusButton() const { return m_plus; }
    MyButton *submitButton() const { return m_submit; }

protected:
    void build() override;

private:
    const Services m_services;
    MyTextField *m_name = nullptr;
    MyTextField *m_count = nullptr;
    MyCircleButton *m_minus = nullptr;
    MyCircleButton *m_plus = nullptr;
    QList<MyButton *> m_presets;
    MyButton *m_submit = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_rules = nullptr;
    QLabel *m_countLabel = nullptr;
    bool m_submitting = false;
};

} // namespace vorlink
