// Names that come from the service — an account's, a terminal's, a group's, a shared group's title
// chosen by another account — and the service's messages are shown exactly as they are written,
// whatever they look like: "Team<A>" shows as "Team<A>", not as "Team" with a tag swallowed.
// End to end against the simulated service: the names are set through the web API, the screens
// read them back from it.
#include "base_page.h"
#include "group_list_page.h"
#include "member_list_with_share_page.h"
#include "my_button.h"
#include "terminals_fixture.h"

#include <QJsonObject>
#include <QLabel>
#include <QTest>

using namespace vorlink;
using namespace Qt::StringLiterals;

class TestPlainNames : public QObject {
    Q_OBJECT

private:
    test::TerminalsFixture f;

    static QJsonObject get(const QString &method, const ApiParams &params)
    {
        Manager *m = test::services().transport;
        return QCoro::waitFor(m->getURL(m->GET_API_URL(method, params)));
    }

    // The labels of the window that show `name`: at least one, and each one shows it as plain text.
    // Any label that shows outside text must never be left to guess the format of its text.
    bool shownPlain(const QString &name, const char *where)
    {
        QList<QLabel *> showing;
        const bool found = QTest::qWaitFor([&] {
            showing.clear();
            for (QLabel *l : f.app->window()->findChildren<QLabel *>()) {
                if (l->isVisible() && l->text().contains(name))
                    showing.append(l);
            }
            return !showing.isEmpty();
        }, 10000);
        if (!found) {
            qWarning("%s: no label shows the name", where);
            return false;
        }
        for (QLabel *l : std::as_const(showing)) {
            if (l->textFormat() != Qt::PlainText) {
                qWarning("%s: label %s shows \"%s\" as format %d", where, qPrintable(l->objectName()), qPrintable(l->text()),
                         int(l->textFormat()));
                return false;
            }
        }
        return true;
    }

    template<typename Page>
    Page *open(const QString &route)
    {
        f.nav()->open(route);
        Page *page = nullptr;
        if (!QTest::qWaitFor([&] { return (page = f.current<Page>()) != nullptr; }, 5000))
            return nullptr;
        return page;
    }

private slots:
    void initTestCase() { QVERIFY(f.start()); }

    void cleanup() { f.closeApp(); }

    void namesShowAsWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("tag-like") << u"Team<A>"_s;
        QTest::newRow("bold markup") << u"<b>x</b>"_s;
        QTest::newRow("entity") << u"a &amp; b"_s;
        QTest::newRow("picture markup") << u"<img src=x>"_s;
    }
    void namesShowAsWritten()
    {
        QFETCH(QString, name);
        QVERIFY(f.signIn(u"demo@vorlink.test"_s));
        const qint64 uid = f.scalar(u"SELECT uid FROM devices WHERE account_id = ? ORDER BY uid LIMIT 1"_s, {f.accountId()}).toLongLong();
        const QString imei = f.scalar(u"SELECT imei FROM devices WHERE uid = ?"_s, {uid}).toString();
        const qint64 gid = f.scalar(u"SELECT id FROM talk_groups WHERE account_id = ? ORDER BY id LIMIT 1"_s, {f.accountId()}).toLongLong();
        QVERIFY(uid > 0 && gid > 0 && !imei.isEmpty());
        QCOMPARE(get(u"modifyAccountName"_s, {{u"name"_s, name}}).value(u"ret"_s).toInt(), 0);
        QCOMPARE(get(u"modifyDeviceName"_s, {{u"id"_s, uid}, {u"name"_s, name}}).value(u"ret"_s).toInt(), 0);
        QCOMPARE(get(u"modifyGroupName"_s, {{u"id"_s, gid}, {u"name"_s, name}}).value(u"ret"_s).toInt(), 0);
        const QString code = get(u"genGroupInvitationCode"_s, {{u"gid"_s, gid}}).value(u"code"_s).toString();
        QCOMPARE(code.size(), 8);
        // The account's name as the next sign-in brings it.
        QVERIFY(f.signIn(u"demo@vorlink.test"_s));
        QCOMPARE(test::services().transport->account()->name(), name);

        f.openApp();
        // The frame's menu: the account's name.
        f.nav()->replace(u"/home"_s);
        QVERIFY(shownPlain(name, "menu"));
        // The terminal's detail.
        QVERIFY(open<BasePageWidgetState>(routeName(u"/devdetail"_s, {{u"iccid"_s, imei}})));
        QVERIFY(shownPlain(name, "terminal detail"));
        // The group's members: the group's name is the title.
        auto *members = open<BasePageWidgetState>(routeName(u"/member"_s, {{u"gid"_s, QString::number(gid)}, {u"gname"_s, name}}));
        QVERIFY(members);
        QTRY_COMPARE(members->titleLabel()->text(), name);
        QVERIFY(shownPlain(name, "group members"));
        // A message of the service.
        Toast::show(name);
        QVERIFY(shownPlain(name, "toast"));
        f.closeApp();

        // Another account opens the group through its invitation code: the title is the name
        // the owner chose.
        QVERIFY(f.signIn(u"demo-share@vorlink.test"_s));
        f.openApp();
        auto *list = open<GroupListPage>(u"/grouplist"_s);
        QVERIFY(list);
        QTest::mouseClick(list->verifyButton(), Qt::LeftButton);
        QVERIFY(f.answerInput(code));
        MemberListWithSharePage *shared = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((shared = f.current<MemberListWithSharePage>()) != nullptr, 10000);
        QTRY_COMPARE(shared->titleLabel()->text(), name);
        QVERIFY(shownPlain(name, "shared group"));
    }

    // Whatever a screen shows, none of its labels is left to guess whether its text is markup.
    void noLabelGuessesItsFormat_data()
    {
        QTest::addColumn<QString>("route");
        const QStringList routes{u"/home"_s, u"/devicelist"_s, u"/grouplist"_s, u"/addgroup"_s, u"/adddevice"_s, u"/datacardrenew"_s,
                                 u"/sendmsg"_s, u"/msghistory"_s, u"/recordlist"_s, u"/setting"_s};
        for (const QString &r : routes)
            QTest::newRow(qPrintable(r)) << r;
    }
    void noLabelGuessesItsFormat()
    {
        QFETCH(QString, route);
        QVERIFY(f.signIn(u"demo@vorlink.test"_s));
        f.openApp();
        f.nav()->open(route);
        QTRY_COMPARE(f.nav()->currentRouteName(), route);
        Toast::show(u"<b>x</b>"_s);
        QStringList guessing;
        for (QLabel *l : f.app->window()->findChildren<QLabel *>()) {
            if (l->textFormat() == Qt::AutoText)
                guessing.append(l->objectName() + u": "_s + l->text());
        }
        QVERIFY2(guessing.isEmpty(), qPrintable(guessing.join(u'\n')));
    }
};

QTEST_MAIN(TestPlainNames)
#include "tst_plain_names.moc"
