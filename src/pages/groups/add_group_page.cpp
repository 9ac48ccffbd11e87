/*
 * Builds the create-groups page: a name or prefix field, a read-only count changed by minus, plus
 * and preset buttons, and a submit button. Every count change goes through setCount, which clamps
 * the value and lowers the name's ideograph limit when more than one group is to be made. submit()
 * sends the name and count through the shared API, reloads the group list on success and then
 * leaves the page. build() fills in the translated texts.
 */
#include "add_group_page.h"

#include "assets.h"
#include "conv.h"
#include "group_list_model.h"
#include "manager.h"
#include "my_button.h"
#include "my_text_field.h"
#include "navigator.h"
#include "shell_routes.h"
#include "styling.h"
#include "theme.h"
#include "toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vorlink {

namespace {

QLabel *fieldLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    // Rich text, so build() can add the red required star as an HTML span; the translated caption
    // is HTML-escaped first, so the star is the only markup.
    label->setStyleSheet(QStringLiteral("font-size: 14px; color: rgba(0, 0, 0, 204);"));
    return label;
}

} // namespace

AddGroupPage::AddGroupPage(const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("AddGroupPage"));
    setShowBack(true);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("addGroupBody"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(10);

    m_nameLabel = fieldLabel(content);
    col->addWidget(m_nameLabel);
    MyTextField::Options nameOptions;
    // The field starts with a name, so an immediate submit passes the empty-name check.
    nameOptions.text = QStringLiteral("Group");
    nameOptions.width = MyTextField::kInfiniteWidth;
    nameOptions.maxLength = 24;
    // A limit of 8 matches what nameLimit() gives for the starting count of 1.
    nameOptions.limitedChineseWordsLength = 8;
    nameOptions.showCountTip = true;
    nameOptions.hasClear = true;
    nameOptions.fillColor = styling::BACKGROUD_COLOR;
    nameOptions.onSubmitted = [this](const QString &) { submit(); };
    m_name = new MyTextField(nameOptions, content);
    m_name->setObjectName(QStringLiteral("groupName"));
    col->addWidget(m_name);
    m_rules = styling::getDescptionTextStyle(QString(), 11);
    m_rules->setWordWrap(true);
    col->addWidget(m_rules);
    col->addSpacing(8);

    m_countLabel = fieldLabel(content);
    col->addWidget(m_countLabel);
    auto *countRow = new QHBoxLayout;
    countRow->setSpacing(8);
    MyTextField::Options countOptions;
    countOptions.text = QStringLiteral("1");
    countOptions.width = 120;
    countOptions.maxLength = 2;
    countOptions.isNumbericFormat = true;
    // Read-only: the count changes only through the buttons, and each of them goes through
    // setCount's clamp.
    countOptions.readOnly = true;
    countOptions.fillColor = styling::BACKGROUD_COLOR;
    m_count = new MyTextField(countOptions, content);
    m_count->setObjectName(QStringLiteral("groupCount"));
    countRow->addWidget(m_count);
    m_minus = new MyCircleButton(assetPixmap(QStringLiteral("images/dec.png"), QSize(24, 24)), 36, content);
    m_minus->setObjectName(QStringLiteral("groupCountMinus"));
    connect(m_minus, &MyCircleButton::clicked, this, [this] { minus(); });
    countRow->addWidget(m_minus);
    m_plus = new MyCircleButton(assetPixmap(QStringLiteral("images/add.png"), QSize(24, 24)), 36, content);
    m_plus->setObjectName(QStringLiteral("groupCountPlus"));
    connect(m_plus, &MyCircleButton::clicked, this, [this] { plus(); });
    countRow->addWidget(m_plus);
    // The presets jump straight to 1, 8 or 16 groups, still clamped by setCount.
    for (int preset : {1, 8, 16}) {
        MyButton *b = styling::getStyleButton1(QString::number(preset), [this, preset] { setCount(preset); });
        b->setObjectName(QStringLiteral("groupCount%1").arg(preset));
        m_presets.append(b);
        countRow->addWidget(b);
    }
    countRow->addStretch(1);
    col->addLayout(countRow);
    col->addSpacing(16);

    MyButtonOptions submitOptions;
    submitOptions.height = 44;
    m_submit = new MyButton(submitOptions, content);
    m_submit->setObjectName(QStringLiteral("groupSubmit"));
    connect(m_submit, &MyButton::clicked, this, [this] { submit(); });
    col->addWidget(m_submit);
    col->addStretch(1);
    setBody(content);
}

int AddGroupPage::count() const
{
    return Conv::intVal(m_count->text());
}

void AddGroupPage::setCount(int count)
{
    // Clamps the value into 1..kMaxCount, e.g. minus at 1 asks for 0 and the count stays 1; the
    // name limit is then recomputed for the new count.
    m_count->setText(QString::number(std::clamp(count, 1, kMaxCount)));
    m_name->setLimitedChineseWordsLength(nameLimit());
}

void AddGroupPage::minus()
{
    setCount(count() - 1);
}

void AddGroupPage::plus()
{
    setCount(count() + 1);
}

int AddGroupPage::nameLimit() const
{
    // One group allows 8 ideographs in the name, and any other count allows 6, e.g. a count of 8
    // gives 6.
    return m_count->text() == QStringLiteral("1") ? 8 : 6;
}

QCoro::Task<bool> AddGroupPage::submit()
{
    // While a submit is running, further Enter presses or clicks return false without sending a
    // second request.
    if (m_submitting)
        co_return false;
    const QString name = m_name->text().trimmed();
    // Only the surrounding spaces are trimmed, so a name of spaces alone is refused before any
    // request is sent.
    if (name.isEmpty()) {
        //% "Invalid group name"
        Toast::show(qtTrId("invalid_gname"));
        co_return false;
    }
    m_submitting = true;
    m_submit->setEnabled(false);
    //% "Pls wait..."
    Toast::show(qtTrId("plswait"), 20);
    QPointer<AddGroupPage> self(this);
    const Services services = m_services; // this screen may go while the requests run
    const ApiAnswer answer = co_await services.api->addGroup(name, m_count->text());
    // If the page was destroyed during the request, none of its members may be touched, and the
    // result counts as not done.
    if (!self)
        co_return false;
    Toast::show(answer.msg);
    if (!answer.ok()) {
        // On failure the button is enabled again, so the user can retry.
        m_submitting = false;
        m_submit->setEnabled(true);
        co_return false;
    }
    // The shared group list is reloaded before the page leaves.
    co_await services.groups->reload();
    // If the page is gone after the reload, the groups were still created, so the result is true.
    if (!self)
        co_return true;
    // Back to the screen that opened this one with 1; opened from the menu there is none, and
    // the menu's screens go home.
    if (Navigator *nav = Navigator::current(); nav && nav->currentPage() == this) {
        if (nav->depth() > 1)
            nav->pop(1);
        else
            shell::gotoHome();
    }
    co_return true;
}

void AddGroupPage::build()
{
    //% "Create Groups"
    setTitle(qtTrId("create_group"));
    //% "Group name or prefix:"
    m_nameLabel->setText(qtTrId("gname_or_prefix").toHtmlEscaped() + QStringLiteral(" <span style=\"color:#E53935\">*</span>"));
    //% "Group name"
    m_name->lineEdit()->setPlaceholderText(qtTrId("gname"));
    //% "Create multiple groups with prefixes as names, the naming rules are: prefix1, prefix2..."
    m_rules->setText(qtTrId("gname_rules"));
    //% "Number of groups created:"
    m_countLabel->setText(qtTrId("num_of_create").toHtmlEscaped());
    //% "Submit"
    m_submit->setTitle(qtTrId("submit"));
}

} // namespace vorlink
