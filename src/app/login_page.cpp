#include "login_page.h"

#include "assets.h"
#include "centred_column.h"
#include "conv.h"
#include "dialogs.h"
#include "first_frame.h"
#include "first_start.h"
#include "digest.h"
#include "group_list_model.h"
#include "manager.h"
#include "my_button.h"
#include "my_text_field.h"
#include "navigator.h"
#include "plain_label.h"
#include "records.h"
#include "settings.h"
#include "settings_store.h"
#include "theme.h"
#include "toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <chrono>
#include <QUrl>
#include <QVBoxLayout>

namespace vorlink {

namespace {

const QString kUserKey = QStringLiteral("1_username");
const QString kPwdKey = QStringLiteral("1_password");
const QString kAccountsKey = QStringLiteral("history_accounts_1");

QLabel *linkLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setObjectName(name);
    label->setCursor(Qt::PointingHandCursor);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

} // namespace

LoginPage::LoginPage(const Services &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("LoginPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 16, 0);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    m_switchLang = linkLabel(this, QStringLiteral("switchLangLink"));
    connect(m_switchLang, &QLabel::linkActivated, this, [this] { switchLanguage(); });
    top->addWidget(m_switchLang);
    outer->addLayout(top);

    auto *col = addCentredColumn(outer, 1);
    auto *column = col->parentWidget();
    col->setContentsMargins(0, 40, 0, 40);
    col->setSpacing(20);
    auto *logo = bigLogo(column, devicePixelRatioF());
    col->addWidget(logo, 0, Qt::AlignHCenter);
    col->addSpacing(12);

    auto fieldRow = [&](const QString &icon, MyTextField *field) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *image = new PlainLabel(column);
        image->setPixmap(assetPixmap(icon, QSize(24, 24), {}, devicePixelRatioF()));
        row->addWidget(image);
        row->addWidget(field, 1);
        col->addLayout(row);
    };
    m_email = new MyTextField({.width = MyTextField::kInfiniteWidth,
                               .maxLength = 32,
                               .isEmailFormat = true,
                               .limitedChineseWordsLength = 16,
                               .showCountTip = true,
                               .hasClear = true},
                              column);
    m_email->setObjectName(QStringLiteral("emailField"));
    fieldRow(QStringLiteral("images/about.png"), m_email);
    m_password = new MyTextField({.width = MyTextField::kInfiniteWidth, .maxLength = 32, .hasClear = true, .obscureText = true},
                                 column);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setOnSubmitted([this](const QString &) { _login(); });
    m_password->setOnChanged([this](const QString &) { m_passwordTouched = true; });
    fieldRow(QStringLiteral("images/pwd.png"), m_password);
    // On the demo's simulated service the demo account is shown (its password only as text here:
    // it is typed like any other, so that nothing stores it).
    m_demoHint = new PlainLabel(column);
    m_demoHint->setObjectName(QStringLiteral("demoAccountHint"));
    m_demoHint->setAlignment(Qt::AlignHCenter);
    m_demoHint->setWordWrap(true);
    {
        QPalette hintPal = m_demoHint->palette();
        hintPal.setColor(QPalette::WindowText, theme::rowSubtitle);
        m_demoHint->setPalette(hintPal);
    }
    m_demoHint->setVisible(first_start::isDemo(DeploymentSettings::current()));
    col->addWidget(m_demoHint);

    m_login = new MyButton({.height = 44}, column);
    m_login->setObjectName(QStringLiteral("loginButton"));
    connect(m_login, &QAbstractButton::clicked, this, [this] { _login(); });
    col->addWidget(m_login);

    auto *links = new QHBoxLayout;
    m_forget = linkLabel(column, QStringLiteral("forgetLink"));
    connect(m_forget, &QLabel::linkActivated, this, [] {
        if (Navigator *nav = Navigator::current())
            nav->open(QStringLiteral("/forgetpwd"));
    });
    m_create = linkLabel(column, QStringLiteral("createLink"));
    connect(m_create, &QLabel::linkActivated, this, [] {
        if (Navigator *nav = Navigator::current())
            nav->open(QStringLiteral("/reg"));
    });
    links->addWidget(m_forget);
    links->addStretch(1);
    links->addWidget(m_create);
    col->addLayout(links);
    col->addStretch(1);

    retranslate();
    _load();
}

void LoginPage::retranslate()
{
    //% "Switch Language"
    m_switchLang->setText(theme::linkHtml(qtTrId("switchlang")));
    //% "Email"
    m_email->lineEdit()->setPlaceholderText(qtTrId("email"));
    //% "Password"
    m_password->lineEdit()->setPlaceholderText(qtTrId("password"));
    //% "Log in"
    m_login->setTitle(qtTrId("login"));
    //% "Forgot password"
    m_forget->setText(theme::linkHtml(qtTrId("forget_pwd") + QLatin1Char('?')));
    //% "Create new account"
    m_create->setText(theme::linkHtml(qtTrId("create_new_acct")));
    //% "Demo account: %1, password: %2"
    m_demoHint->setText(qtTrId("login_demo_hint")
                            .arg(QLatin1String(first_start::kDemoEmail), QLatin1String(first_start::kDemoPassword)));
}

void LoginPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

QCoro::Task<void> LoginPage::switchLanguage()
{
    QPointer<LoginPage> self(this);
    co_await Dialogs::toSwitchLang(this);
    if (self)
        retranslate();
}

QCoro::Task<void> LoginPage::_load()
{
    // The e-mail comes from the settings file at once; the digest from the keychain, which may
    // take seconds (a keyring prompt) or never answer (its job then times out).
    m_email->setText(SettingsStore::read(kUserKey).value_or(QString()));
    // A stored e-mail stays: the stored digest that may come with it is that account's. A digest
    // found without its e-mail is not the demo account's, so it is not offered for it.
    if (m_email->text().isEmpty() && first_start::isDemo(DeploymentSettings::current())) {
        m_email->setText(QLatin1String(first_start::kDemoEmail));
        m_offerStoredDigest = false;
    }
    // Ready to sign in without the mouse, once the navigator has put the screen in its window.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_email->text().isEmpty())
                m_email->lineEdit()->setFocus();
            else
                m_password->lineEdit()->setFocus();
        },
        Qt::QueuedConnection);
    m_loaded = true;
    emit loaded();

    // The keychain (its library, the session bus, perhaps a keyring daemon starting) is asked
    // once the window has drawn the screen, so that the screen does not wait for it.
    afterFirstFrame(this, [this] { readStoredDigest(); });
    co_return;
}

QCoro::Task<void> LoginPage::readStoredDigest()
{
    QPointer<LoginPage> self(this);
    const std::optional<QString> pwd = co_await settings::getConfig(kPwdKey);
    if (!self)
        co_return;
    // The placeholder stands for the stored digest; it is not the password. Whatever the user
    // typed meanwhile stays.
    if (m_offerStoredDigest && pwd && !pwd->isEmpty() && !m_passwordTouched && m_password->text().isEmpty()) {
        _savedPwd = *pwd;
        m_password->setText(_savedPwd.size() == 32 ? _savedPwd.left(16) : _savedPwd);
    }
    m_keychainAnswered = true;
    emit keychainAnswered();
}

QCoro::Task<void> LoginPage::save2List(QString email, QString digest, QString name)
{
    const std::optional<QString> stored = co_await settings::getConfig(kAccountsKey);
    QString text = stored.value_or(QString());
    if (text.trimmed().isEmpty())
        text = QStringLiteral("[]");
    const QJsonArray old = QJsonDocument::fromJson(text.toUtf8()).array();
    QJsonArray list;
    list.append(ACCOUNT{email, digest, name}.toJson());
    for (const QJsonValue &v : old) {
        const std::optional<ACCOUNT> account = ACCOUNT::fromJson(v.toObject());
        if (account && account->username != email)
            list.append(account->toJson());
    }
    co_await settings::setConfig(kAccountsKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

QCoro::Task<void> LoginPage::remember(QString email, QString digest, QString name)
{
    // The e-mail and the account list go to the settings file before the first suspension; the
    // digest goes to the keychain, within its job's time-out.
    co_await settings::setConfig(kUserKey, email);
    co_await save2List(email, digest, name);
    co_await settings::setConfig(kPwdKey, digest);
}

QCoro::Task<void> LoginPage::_login()
{
    if (m_busy)
        co_return; // one sign-in at a time
    const QString e = m_email->text().trimmed();
    const QString p = m_password->text().trimmed();
    if (e.size() < 5 || p.isEmpty()) {
        //% "Pls input your email and password."
        Toast::show(qtTrId("input_email_pwd"), Toast::kDefaultSeconds, 0.0);
        co_return;
    }
    // The unchanged placeholder sends the stored digest; anything typed is hashed.
    const QString d = (_savedPwd.size() == 32 && p == _savedPwd.left(16)) ? _savedPwd : digest::Md5(p);
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
    // Shown for the whole wait (the sign-in, then the group list, each within the request time
    // limit), so that the screen never looks idle while it cannot take another attempt.
    const double waitSeconds = 2.0 * std::chrono::duration<double>(Manager::requestTimeout()).count() + 1.0;
    //% "Pls wait..."
    Toast::show(qtTrId("plswait"), waitSeconds, 0.0);
    m_busy = true;

    QPointer<LoginPage> self(this);
    const Services services = m_services; // this screen may go while the requests run
    const ApiReply<AccountInfo> answer = co_await services.api->login(e, d);
    if (!self)
        co_return;
    if (!answer.ok()) {
        m_busy = false;
        Toast::show(answer.msg, Toast::kDefaultSeconds, 0.0);
        co_return;
    }
    // Written in the background: the keychain may keep the digest's write waiting on a prompt.
    remember(e, d, answer.body.value(QLatin1String("name")).toString());
    services.account->signIn(answer.value);
    co_await services.groups->reload();
    Toast::hide();
    if (!self)
        co_return;
    m_busy = false;
    if (Navigator *nav = Navigator::current())
        nav->replace(QStringLiteral("/home"));
}

} // namespace vorlink
