/*
 * Builds the settings screen as a scroll area of tappable rows, the talk-at-once row and a
 * sign-out button. Each row is kept by a string key together with its title and value labels, and
 * the key is how row(), rowValue(), build() and updateValues() find it. build() sets the
 * translated titles. updateValues() fills the name, language and version, and it runs again on
 * every account or language change. The rename runs as a coroutine, guarded by a busy flag and a
 * QPointer to the screen.
 */
#include "setting_page.h"

#include "assets.h"
#include "conv.h"
#include "deployment_settings.h"
#include "desktop.h"
#include "dialogs.h"
#include "language.h"
#include "my_button.h"
#include "navigation.h"
#include "navigator.h"
#include "plain_label.h"
#include "pressable.h"
#include "rounded_panel.h"
#include "talk_at_once_row.h"
#include "theme.h"
#include "toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace vorlink {

QUrl SettingPage::privacyPolicyUrl()
{
    // The deployment's web root with the policy page's file name appended.
    return QUrl(DeploymentSettings::current().webRoot() + QStringLiteral("/pp_vorlink.html"));
}

SettingPage::SettingPage(const Services &services, QWidget *parent) : BasePageWidgetState(parent), m_services(services)
{
    setObjectName(QStringLiteral("SettingPage"));
    m_body = new QScrollArea(this);
    // m_body is declared as a plain QWidget, so the cast gets back the scroll area just made.
    auto *scroll = static_cast<QScrollArea *>(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    QPalette white = scroll->palette();
    white.setColor(QPalette::Window, Qt::white);
    // Both the viewport and the inner widget fill with white, so no window colour shows around or
    // between the rows.
    scroll->viewport()->setPalette(white);
    scroll->viewport()->setAutoFillBackground(true);
    inner->setPalette(white);
    inner->setAutoFillBackground(true);
    scroll->setWidget(inner);
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(24);

    // Lambdas that reach members test this pointer first, so a tap that lands after the page is
    // destroyed does nothing.
    QPointer<SettingPage> self(this);
    // Row order here is the order on screen, because they are added to the column in list order
    // below.
    m_rows = {
        makeRow(QStringLiteral("change_pwd"), QStringLiteral("images/pwd.png"), true, [self] {
            if (Navigator *nav = Navigator::current())
                nav->open(QStringLiteral("/resetpwd"));
        }),
        makeRow(QStringLiteral("change_name"), QStringLiteral("images/about.png"), false, [self] {
            if (self)
                self->_modifyAccountName();
        }),
        makeRow(QStringLiteral("switchlang"), QStringLiteral("images/country.png"), true, [self] {
            if (self)
                self->_onSwitchLang();
        }),
        makeRow(QStringLiteral("privacy_policy"), QStringLiteral("images/pp.png"), true, [] {
            desktop::openLink(privacyPolicyUrl());
        }),
        makeRow(QStringLiteral("about"), QStringLiteral("images/about2.png"), false, {}),
        makeRow(QStringLiteral("ptt_settings"), QStringLiteral("images/ptt.png"), true, [] {
            if (Navigator *nav = Navigator::current())
                nav->open(QStringLiteral("/pttsettings"));
        }),
    };
    for (const Row &r : std::as_const(m_rows))
        col->addWidget(r.widget);
    col->addWidget(new TalkAtOnceRow(inner));
    // Adds 40 pixels of spacer on top of the layout's 24-pixel spacing, which opens a larger gap
    // above the sign-out button.
    col->addSpacing(64 - 24);
    m_logout = new MyButton({.height = 44}, inner);
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    connect(m_logout, &QAbstractButton::clicked, this, &SettingPage::_logout);
    col->addWidget(m_logout);
    col->addStretch(1);
    setShowBack(true);
    setBody(m_body);

    // The values follow the account and the language in place, whether the screen is shown or not.
    AccountState *account = m_services.account;
    // These connections use `this` as context, so they end when the page is destroyed.
    connect(account, &AccountState::nameChanged, this, [this] { updateValues(); });
    connect(account, &AccountState::appVersionChanged, this, [this] { updateValues(); });
    connect(UiLanguage::instance(), &UiLanguage::changed, this, [this] { updateValues(); });
}

void SettingPage::updateValues()
{
    AccountState *account = m_services.account;
    for (Row &r : m_rows) {
        // Only three keys carry a value; every other row keeps an empty value label. The language
        // is shown as its upper-cased code, for example "en" becomes "EN".
        if (r.key == QLatin1String("change_name"))
            r.value->setText(account->name());
        else if (r.key == QLatin1String("switchlang"))
            r.value->setText(UiLanguage::code().toUpper());
        else if (r.key == QLatin1String("about"))
            r.value->setText(account->appVersion());
    }
}

SettingPage::Row SettingPage::makeRow(const QString &key, const QString &icon, bool arrow, std::function<void()> action)
{
    Row r;
    r.key = key;
    // A white row with rounded corners and a thin outline (white on white), pressed look and tap
    // from the control kit.
    auto *outline = new RoundedPanel(6, Qt::transparent);
    outline->setBorderColor(theme::subtleBorder);
    auto *w = new MyClickable(outline, Qt::white, theme::pressed);
    w->setRadius(6);
    // A row given no action, such as "about", gets neither the pointing cursor nor a tap handler,
    // so it stays inert.
    if (action) {
        w->setCursor(Qt::PointingHandCursor);
        w->setOnTap(std::move(action));
    }
    w->setObjectName(QStringLiteral("settingRow"));
    w->setProperty("key", key);
    w->setFixedHeight(52);
    auto *h = new QHBoxLayout(outline);
    h->setContentsMargins(16, 0, 12, 0);
    auto *image = new PlainLabel(outline);
    // The icon is tinted with the primary colour and rendered at the screen's device pixel ratio,
    // so it stays sharp at 20×20 logical pixels.
    image->setPixmap(assetPixmap(icon, QSize(20, 20), theme::primary, devicePixelRatioF()));
    h->addWidget(image);
    h->addSpacing(8);
    r.title = new PlainLabel(outline);
    QFont tf = r.title->font();
    tf.setPixelSize(16);
    r.title->setFont(tf);
    // The title takes the stretch, which pushes the value and the arrow to the right edge.
    h->addWidget(r.title, 1);
    r.value = new PlainLabel(outline);
    r.value->setObjectName(QStringLiteral("value"));
    QFont vf = r.value->font();
    vf.setPixelSize(12);
    r.value->setFont(vf);
    r.value->setStyleSheet(QStringLiteral("color: rgba(0,0,0,0.54);"));
    h->addWidget(r.value);
    if (arrow) {
        auto *a = new PlainLabel(outline);
        a->setPixmap(assetPixmap(QStringLiteral("images/arrow_right.png"), QSize(20, 20), QColor(0, 0, 0, 97), devicePixelRatioF()));
        h->addWidget(a);
    }
    r.widget = w;
    return r;
}

QWidget *SettingPage::row(const QString &key) const
{
    // Linear lookup by key; an unknown key gives nullptr.
    for (const Row &r : m_rows)
        if (r.key == key)
            return r.widget;
    return nullptr;
}

QLabel *SettingPage::rowValue(const QString &key) const
{
    for (const Row &r : m_rows)
        if (r.key == key)
            return r.value;
    return nullptr;
}

void SettingPage::build()
{
    //% "Settings"
    setTitle(qtTrId("setting"));
    // Titles are read from qtTrId each time build() runs, so calling it again picks up the current
    // translation. A key missing from the map would get an empty title from QMap::value.
    const QMap<QString, QString> titles = {
        //% "Change Password"
        {QStringLiteral("change_pwd"), qtTrId("change_pwd")},
        //% "Edit Account Name"
        {QStringLiteral("change_name"), qtTrId("change_name")},
        //% "Switch Language"
        {QStringLiteral("switchlang"), qtTrId("switchlang")},
        //% "Privacy Policy"
        {QStringLiteral("privacy_policy"), qtTrId("privacy_policy")},
        //% "About"
        {QStringLiteral("about"), qtTrId("about")},
        {QStringLiteral("ptt_settings"), qtTrId("ptt_settings")},
    };
    for (Row &r : m_rows)
        r.title->setText(titles.value(r.key));
    updateValues();
    //% "Log out"
    m_logout->setTitle(qtTrId("logout"));
}

QCoro::Task<void> SettingPage::_modifyAccountName()
{
    // A second tap while the dialog or the request is still open is ignored.
    if (m_busy)
        co_return;
    m_busy = true;
    QPointer<SettingPage> self(this);
    // Copied by value so that the request can still be sent through the services after the
    // co_await.
    const Services services = m_services; // this screen may go while the dialog is open
    InputDialogOptions options;
    options.maxLength = 24;
    options.value = services.account->name();
    // After each suspension the page may be gone; the QPointer check ends the coroutine without
    // touching members.
    const std::optional<QString> name = co_await Dialogs::showInputDialog(this, QString(), options);
    if (!self)
        co_return;
    // A cancelled dialog (no value) or an empty name clears the busy flag and sends nothing.
    if (!name || name->isEmpty()) {
        m_busy = false;
        co_return;
    }
    const ApiAnswer answer = co_await services.api->modifyAccountName(*name);
    if (!self)
        co_return;
    m_busy = false;
    // A confirmed rename reaches the account, and from there the menu and this screen.
    if (!answer.ok())
        co_return;
    Toast::show(answer.msg);
}

QCoro::Task<void> SettingPage::_onSwitchLang()
{
    // A new language reaches every screen as a language change; nothing else to do here.
    co_await Dialogs::toSwitchLang(this);
}

void SettingPage::_logout()
{
    // The account is signed out first, even when no navigation host is registered to return to the
    // sign-in screen.
    m_services.account->signOut();
    if (NavigationHost *host = NavigationHost::current())
        host->replaceAll(QStringLiteral("/login"));
}

} // namespace vorlink
