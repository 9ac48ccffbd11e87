#include "messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <memory>
#include <vector>

namespace vorlink {

namespace {

// Each entry carries its English text for lupdate, so that regenerating the tables from the
// sources keeps every key, also those of screens not written yet.
const char *const kIds[] = {
    //% "VorLink"
    QT_TRID_NOOP("appTitle"),
    //% "Log in"
    QT_TRID_NOOP("login"),
    //% "Log out"
    QT_TRID_NOOP("logout"),
    //% "Sign up"
    QT_TRID_NOOP("signup"),
    //% "Submit"
    QT_TRID_NOOP("submit"),
    //% "Email"
    QT_TRID_NOOP("email"),
    //% "Password"
    QT_TRID_NOOP("password"),
    //% "Name"
    QT_TRID_NOOP("nickname"),
    //% "Forgot password"
    QT_TRID_NOOP("forget_pwd"),
    //% "Create new account"
    QT_TRID_NOOP("create_new_acct"),
    //% "Reset Password"
    QT_TRID_NOOP("reset_pwd"),
    //% "We will send an e-mail to your mailbox; follow it to activate the new password."
    QT_TRID_NOOP("will_send_mail"),
    //% "Reset"
    QT_TRID_NOOP("reset"),
    //% "Pls wait..."
    QT_TRID_NOOP("plswait"),
    //% "Email send succeed. Pls check your email and activate new password."
    QT_TRID_NOOP("check_email"),
    //% "Change Password"
    QT_TRID_NOOP("change_pwd"),
    //% "Edit Account Name"
    QT_TRID_NOOP("change_name"),
    //% "Privacy Policy"
    QT_TRID_NOOP("privacy_policy"),
    //% "About"
    QT_TRID_NOOP("about"),
    //% "Management"
    QT_TRID_NOOP("management"),
    //% "Settings"
    QT_TRID_NOOP("setting"),
    //% "OK"
    QT_TRID_NOOP("ok"),
    //% "Cancel"
    QT_TRID_NOOP("cancel"),
    //% "Confirm"
    QT_TRID_NOOP("confirm"),
    //% "OR"
    QT_TRID_NOOP("or"),
    //% "Account is not valid email address."
    QT_TRID_NOOP("is_not_email"),
    //% "Pls input your email and password."
    QT_TRID_NOOP("input_email_pwd"),
    //% "'Pls input your email first."
    QT_TRID_NOOP("input_email_first"),
    //% "Create Groups"
    QT_TRID_NOOP("create_group"),
    //% "Add Devices"
    QT_TRID_NOOP("add_device"),
    //% "My Devices"
    QT_TRID_NOOP("mydevice"),
    //% "My Groups"
    QT_TRID_NOOP("mygroup"),
    //% "Task Messages"
    QT_TRID_NOOP("taskmsg"),
    //% "GPS Location"
    QT_TRID_NOOP("gpsloc"),
    //% "GPS Track"
    QT_TRID_NOOP("gpstrack"),
    //% "Record Playback"
    QT_TRID_NOOP("recplay"),
    //% "Devices"
    QT_TRID_NOOP("device_list"),
    //% "Group Members"
    QT_TRID_NOOP("group_member"),
    //% "Google Map"
    QT_TRID_NOOP("gmap"),
    //% "Name"
    QT_TRID_NOOP("name"),
    //% "Poc"
    QT_TRID_NOOP("poc"),
    //% " "
    QT_TRID_NOOP("space"),
    //% "Device"
    QT_TRID_NOOP("device"),
    //% "Group name or prefix:"
    QT_TRID_NOOP("gname_or_prefix"),
    //% "Group name"
    QT_TRID_NOOP("gname"),
    //% "Create multiple groups with prefixes as names, the naming rules are: prefix1, prefix2..."
    QT_TRID_NOOP("gname_rules"),
    //% "Number of groups created:"
    QT_TRID_NOOP("num_of_create"),
    //% "Invalid group name"
    QT_TRID_NOOP("invalid_gname"),
    //% "Select groups to join"
    QT_TRID_NOOP("sel_group_2_join"),
    //% "Select devices"
    QT_TRID_NOOP("sel_device"),
    //% "Only one device can be selected."
    QT_TRID_NOOP("sel_one_device"),
    //% "Select date"
    QT_TRID_NOOP("sel_date"),
    //% "Select groups"
    QT_TRID_NOOP("sel_group"),
    //% "Join to groups"
    QT_TRID_NOOP("join_group"),
    //% "Delete"
    QT_TRID_NOOP("delete"),
    //% "Restart"
    QT_TRID_NOOP("restart"),
    //% "Power Off"
    QT_TRID_NOOP("poweroff"),
    //% "Turn on the device and wait until [Device not registered] appears, then scan the QR code to add the device."
    QT_TRID_NOOP("add_dev_msg1"),
    //% "The QR code is valid for 10 minutes."
    QT_TRID_NOOP("add_dev_msg2"),
    //% "If message [Device is not turned on] appears, Pls restart the device."
    QT_TRID_NOOP("add_dev_msg3"),
    //% "Scan to Add"
    QT_TRID_NOOP("scan2add"),
    //% "Invalid device QRcode."
    QT_TRID_NOOP("errqrcode"),
    //% "Groups"
    QT_TRID_NOOP("glist"),
    //% "Invitation Code"
    QT_TRID_NOOP("icode"),
    //% "Verify Invitation Code"
    QT_TRID_NOOP("vicode"),
    //% "Select All"
    QT_TRID_NOOP("selall"),
    //% "Select None"
    QT_TRID_NOOP("selnone"),
    //% "Only one group can be selected."
    QT_TRID_NOOP("selone"),
    //% "Input Code"
    QT_TRID_NOOP("input_code"),
    //% "Scan QR Code"
    QT_TRID_NOOP("scan_qr"),
    //% "Edit device permissions"
    QT_TRID_NOOP("editprivil"),
    //% "Broadcasting"
    QT_TRID_NOOP("broadcast"),
    //% "Next Page"
    QT_TRID_NOOP("next_page"),
    //% "No device selected"
    QT_TRID_NOOP("no_dev_sel"),
    //% "Edit Name"
    QT_TRID_NOOP("change_gname"),
    //% "Permissions Setting"
    QT_TRID_NOOP("privil_setting"),
    //% "Remove Devices"
    QT_TRID_NOOP("del_device"),
    //% "Dismiss Group"
    QT_TRID_NOOP("del_group"),
    //% "Device Reminder"
    QT_TRID_NOOP("dev_remind"),
    //% "Other's"
    QT_TRID_NOOP("not_my_dev"),
    //% "High TX Priority"
    QT_TRID_NOOP("high_poc"),
    //% "No Listening"
    QT_TRID_NOOP("no_listen"),
    //% "Mute"
    QT_TRID_NOOP("mute"),
    //% "Record"
    QT_TRID_NOOP("record"),
    //% "Use the invitation code to invite devices of other accounts to join this group. The invitation code is valid for 10 minutes."
    QT_TRID_NOOP("gen_icode_p1"),
    //% "Send reminder instructions to all devices in this group (except sharing members). \nWhen the device is unmuted, a sound prompt will appear."
    QT_TRID_NOOP("gen_icode_p2"),
    //% "Are you sure you want to dismiss this group?"
    QT_TRID_NOOP("gen_icode_p3"),
    //% "Re-confirm to dismiss this group?"
    QT_TRID_NOOP("gen_icode_p4"),
    //% "Are you sure you want to remove the selected device from this group?"
    QT_TRID_NOOP("gen_icode_p5"),
    //% "This permission is not enabled or has expired"
    QT_TRID_NOOP("gen_icode_p6"),
    //% "Pls select a device first"
    QT_TRID_NOOP("sel_device_first"),
    //% "Please select the country or region to use. If there is no corresponding country, please select the region to which you belong."
    QT_TRID_NOOP("sel_country"),
    //% "Country or region"
    QT_TRID_NOOP("country_or_region"),
    //% "GMT:"
    QT_TRID_NOOP("timezone"),
    //% "Email is invalid."
    QT_TRID_NOOP("reg_p1"),
    //% "Pls fill in the password."
    QT_TRID_NOOP("reg_p2"),
    //% "Passwords not matched."
    QT_TRID_NOOP("reg_p3"),
    //% "Password length is invalid."
    QT_TRID_NOOP("reg_p4"),
    //% "Pls fill the nickname."
    QT_TRID_NOOP("reg_p5"),
    //% "Pls select the country or region"
    QT_TRID_NOOP("reg_p6"),
    //% "Pls select the time zone"
    QT_TRID_NOOP("reg_p7"),
    //% "Pls fill the IMEI"
    QT_TRID_NOOP("reg_p8"),
    //% "Start time"
    QT_TRID_NOOP("start_time"),
    //% "Period"
    QT_TRID_NOOP("val_period"),
    //% "Immediately"
    QT_TRID_NOOP("immediately"),
    //% "minutes"
    QT_TRID_NOOP("minutes"),
    //% "Send"
    QT_TRID_NOOP("send"),
    //% "History Messages"
    QT_TRID_NOOP("history_msg"),
    //% "Created Time"
    QT_TRID_NOOP("create_time"),
    //% "Ended Time"
    QT_TRID_NOOP("end_time"),
    //% "Click to copy"
    QT_TRID_NOOP("click2copy"),
    //% "Status"
    QT_TRID_NOOP("status"),
    //% "Deliver"
    QT_TRID_NOOP("deliver"),
    //% "Confirmed"
    QT_TRID_NOOP("confirmed"),
    //% "Message content, 2 ~ 100 characters."
    QT_TRID_NOOP("task_msg_p1"),
    //% "1. During the effective time, if the device is not online or has not confirmed that it has been read, it will be resent every 10 minutes."
    QT_TRID_NOOP("task_msg_p2"),
    //% "2. Due to system scheduling reasons, the message may arrive 1 to 2 minutes late."
    QT_TRID_NOOP("task_msg_p3"),
    //% "The message content must be at least 2 words'"
    QT_TRID_NOOP("task_msg_p4"),
    //% "Message Detail"
    QT_TRID_NOOP("task_msg_p5"),
    //% "Download audio data failed."
    QT_TRID_NOOP("playback_p1"),
    //% "Speaker"
    QT_TRID_NOOP("speaker"),
    //% "Downloading..."
    QT_TRID_NOOP("download"),
    //% "Generating audio data..."
    QT_TRID_NOOP("gen_amr_data"),
    //% "Loading..."
    QT_TRID_NOOP("loading"),
    //% "Empty"
    QT_TRID_NOOP("empty"),
    //% "Failed"
    QT_TRID_NOOP("failed"),
    //% "Loading finished"
    QT_TRID_NOOP("load_success"),
    //% "Unknown error"
    QT_TRID_NOOP("unknown_err"),
    //% "Newtwork error, errcode"
    QT_TRID_NOOP("network_err"),
    //% "Failed to find an installed WebView2 Runtime or non-stable Microsoft Edge installation."
    QT_TRID_NOOP("wv2_error"),
    //% "Error"
    QT_TRID_NOOP("error"),
    //% "Need to re-login"
    QT_TRID_NOOP("need_relogin"),
    //% "Switch Language"
    QT_TRID_NOOP("switchlang"),
    //% "Load record data..."
    QT_TRID_NOOP("loadrec"),
    //% "This function pls use APP."
    QT_TRID_NOOP("useapp"),
    //% "Expiration Date"
    QT_TRID_NOOP("expdate"),
    //% "Registration Date"
    QT_TRID_NOOP("regdate"),
    //% "Cell Location"
    QT_TRID_NOOP("cellloc"),
    //% "Home"
    QT_TRID_NOOP("homepage"),
    //% "Original password:"
    QT_TRID_NOOP("setpwd_1"),
    //% "New passowrd:"
    QT_TRID_NOOP("setpwd_2"),
    //% "Password confirmed:"
    QT_TRID_NOOP("setpwd_3"),
    //% "6~16 letters and numbers"
    QT_TRID_NOOP("setpwd_4"),
    //% "Valid"
    QT_TRID_NOOP("valid"),
    //% "Invalid"
    QT_TRID_NOOP("invalid"),
    //% "Device Count"
    QT_TRID_NOOP("dev_count"),
    //% "Group Count"
    QT_TRID_NOOP("group_count"),
    //% "Device Status"
    QT_TRID_NOOP("dev_online"),
    //% "A new version has been released"
    QT_TRID_NOOP("new_version_released"),
    //% "Device Details"
    QT_TRID_NOOP("dev_detail"),
    //% "Clipboard copied"
    QT_TRID_NOOP("clip_copy"),
    //% "Input the IMEI"
    QT_TRID_NOOP("fill_imei"),
    //% "Online"
    QT_TRID_NOOP("online"),
    //% "Offline"
    QT_TRID_NOOP("offline"),
    //% "Checking windows WebView2 environment..."
    QT_TRID_NOOP("check_webview2"),
    //% "Download"
    QT_TRID_NOOP("go2download"),
    //% "Goto Microsoft Website"
    QT_TRID_NOOP("go2ms"),
    //% "Pls input original password."
    QT_TRID_NOOP("mp_p1"),
    //% "New password not matched."
    QT_TRID_NOOP("mp_p2"),
    //% "New password must be 6~16 letters and numbers."
    QT_TRID_NOOP("mp_p3"),
    //% "Are you sure to delete this device?"
    QT_TRID_NOOP("del_dev_confirm"),
    //% "all information of the device will be clear."
    QT_TRID_NOOP("del_dev_exinfo"),
    //% "Are you sure to send"
    QT_TRID_NOOP("send_dev_cmd1"),
    //% "command to this device?"
    QT_TRID_NOOP("send_dev_cmd2"),
    //% "Loading GPS data..."
    QT_TRID_NOOP("load_gps_data"),
    //% "Empty GPS data。"
    QT_TRID_NOOP("no_gps_data"),
    //% "Pls select device and date."
    QT_TRID_NOOP("sel_dev_and_date"),
    //% "Data Card Renewal"
    QT_TRID_NOOP("card_renew"),
    //% "Talk"
    QT_TRID_NOOP("poc_permission1"),
    //% "Listen"
    QT_TRID_NOOP("poc_permission2"),
    //% "High Priority"
    QT_TRID_NOOP("poc_permission3"),
    //% "Broadcast"
    QT_TRID_NOOP("poc_permission4"),
    //% "Broadcast Mode"
    QT_TRID_NOOP("poc_gb_mode"),
    //% "P2P Mode"
    QT_TRID_NOOP("poc_p2p_mode"),
    //% "Normal Mode"
    QT_TRID_NOOP("poc_normal_mode"),
    //% "Speaking..."
    QT_TRID_NOOP("poc_speaking"),
    //% "Console"
    QT_TRID_NOOP("console"),
    //% "Login..."
    QT_TRID_NOOP("poc_logining"),
    //% "Switch Group"
    QT_TRID_NOOP("poc_switch_group"),
    //% "Record permission must be enabled."
    QT_TRID_NOOP("poc_need_rec_permission"),
    //% "Lasted group"
    QT_TRID_NOOP("poc_last_login"),
};

// One language's texts: the main table, then the tables of texts that screens add beyond it
// (translations/<area>_<locale>.ts, compiled under :/i18n). They are asked as one translator so
// that a language switch sends a single LanguageChange. The compiled tables leave out empty
// texts, which a lookup would show as the key itself; the few keys whose text is empty on
// purpose are answered here.
class TableTranslator : public QTranslator {
public:
    explicit TableTranslator(const QString &table, QObject *parent = nullptr) : QTranslator(parent)
    {
        if (table == QLatin1String("zh_CN"))
            m_empty = {QByteArrayLiteral("space")};
        const QDir dir(QStringLiteral(":/i18n"));
        const QString suffix = QLatin1Char('_') + table + QStringLiteral(".qm");
        for (const QString &file : dir.entryList({QLatin1Char('*') + suffix}, QDir::Files, QDir::Name)) {
            if (file.startsWith(QLatin1String("vorlink_")))
                continue;
            auto area = std::make_unique<QTranslator>();
            if (area->load(dir.filePath(file)))
                m_areas.push_back(std::move(area));
        }
    }

    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        if (!text.isNull())
            return text;
        for (const auto &area : m_areas) {
            text = area->translate(context, sourceText, disambiguation, n);
            if (!text.isNull())
                return text;
        }
        if (!context && sourceText && m_empty.contains(QByteArray(sourceText)))
            return QStringLiteral("");
        return text;
    }

    bool isEmpty() const override { return QTranslator::isEmpty() && m_areas.empty(); }

private:
    QList<QByteArray> m_empty;
    std::vector<std::unique_ptr<QTranslator>> m_areas;
};

QPointer<QTranslator> g_translator;

QString languageOf(const QString &table)
{
    return table.left(2);
}

} // namespace

const QStringList &Messages::ids()
{
    static const QStringList list = [] {
        QStringList l;
        for (const char *id : kIds)
            l.append(QString::fromLatin1(id));
        return l;
    }();
    return list;
}

QMap<QString, QMap<QString, QString>> Messages::keys()
{
    QMap<QString, QMap<QString, QString>> result;
    for (const QString &table : {QStringLiteral("en_US"), QStringLiteral("zh_CN")}) {
        TableTranslator translator(table);
        QMap<QString, QString> texts;
        if (translator.load(QStringLiteral(":/i18n/vorlink_") + table + QStringLiteral(".qm"))) {
            for (const QString &id : ids()) {
                const QString text = translator.translate(nullptr, id.toLatin1().constData(), nullptr, -1);
                if (!text.isNull())
                    texts.insert(id, text);
            }
        }
        result.insert(table, texts);
    }
    return result;
}

QString Messages::tableFor(const QString &languageCode)
{
    if (languageCode.startsWith(QLatin1String("zh"), Qt::CaseInsensitive))
        return QStringLiteral("zh_CN");
    return QStringLiteral("en_US");
}

QString Messages::startLanguage(const QString &savedLang, const QLocale &systemLocale)
{
    const QString code = savedLang.trimmed().isEmpty() ? systemLocale.name() : savedLang.trimmed();
    return languageOf(tableFor(code));
}

void Messages::setLanguage(const QString &languageCode)
{
    const QString table = tableFor(languageCode);
    auto *translator = new TableTranslator(table, QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/i18n/vorlink_") + table + QStringLiteral(".qm"))) {
        delete translator;
        translator = nullptr;
    }
    if (g_translator) {
        QCoreApplication::removeTranslator(g_translator);
        delete g_translator;
    }
    g_translator = translator;
    QLocale::setDefault(QLocale(table));
    if (translator)
        QCoreApplication::installTranslator(translator);
}

QString Messages::currentLanguage()
{
    return languageOf(tableFor(QLocale().name()));
}

} // namespace vorlink
