// The navigator, the route table and the error screen.

#include "error_page.h"
#include "navigation.h"
#include "navigator.h"
#include "routers.h"
#include "shell_routes.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace vorlink;

namespace {

// A screen that shows its own route name, for checking what the navigator built.
class NamedPage : public QWidget {
public:
    // The object name is only the path, without the query, while settings keeps the whole parsed
    // route for checks on parameters.
    explicit NamedPage(const RouteSettings &s) : settings(s) { setObjectName(s.path); }
    RouteSettings settings;
};

// Records each replaceAll request instead of changing screens, and offers no overlay widget.
class RecordingNavigation : public NavigationHost {
public:
    void replaceAll(const QString &route) override { routes.append(route); }
    QWidget *overlay() const override { return nullptr; }
    QStringList routes;
};

// Each call of the returned resolver adds one to *built, so tests can count how many screens the
// navigator actually built.
Navigator::Resolver testResolver(int *built)
{
    return [built](const RouteSettings &s) -> QWidget * {
        ++*built;
        return new NamedPage(s);
    };
}

} // namespace

class TestNavigation : public QObject {
    Q_OBJECT
private slots:
    void routeNamesCarryParameters();
    void parameters_data();
    void parameters();
    void pushReplaceAndBack();
    void backHandsResultBelow();
    void replacedScreenCompletesWithoutResult();
    void sameRouteDoesNothing();
    void newScreenFadesIn();
    void routeTable();
    void unknownRouteShowsErrorScreen();
    void pluggedScreenIsBuilt();
    void shellRoutes();
};

void TestNavigation::routeNamesCarryParameters()
{
    // Parameters are joined in the order given, after a single "?" and separated by "&".
    QCOMPARE(routeName(QStringLiteral("/member"), {{QStringLiteral("gid"), QStringLiteral("12")}, {QStringLiteral("gname"), QStringLiteral("A")}}),
             QStringLiteral("/member?gid=12&gname=A"));
    QCOMPARE(routeName(QStringLiteral("/home")), QStringLiteral("/home"));
    // Texts with query characters come back unchanged.
    const QString tricky = QStringLiteral("a&b=c #d+e 组");
    const QString name = routeName(QStringLiteral("/member"), {{QStringLiteral("gname"), tricky}});
    QCOMPARE(parseRoute(name).param(QStringLiteral("gname")), tricky);
    QCOMPARE(parseRoute(name).path, QStringLiteral("/member"));
}

void TestNavigation::parameters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("gid");
    QTest::addColumn<bool>("selMode");
    QTest::addColumn<bool>("selAll");
    // intParam gives 0 when the key is missing or not a whole number, so "12a" yields 0 while "-3"
    // yields -3.
    QTest::newRow("gid 12") << "/member?gid=12&gname=A" << 12 << false << true;
    QTest::newRow("gid missing") << "/member?gname=A" << 0 << false << true;
    QTest::newRow("gid not a number") << "/member?gid=12a" << 0 << false << true;
    QTest::newRow("negative") << "/member?gid=-3" << -3 << false << true;
    QTest::newRow("no query") << "/devicelist" << 0 << false << true;
    // boolParam only honours the literal words "true" and "false". "1" and "yes" fall back to the
    // defaults, false for selMode and true for selAll.
    QTest::newRow("booleans") << "/grouplist?selMode=true&selAll=false" << 0 << true << false;
    QTest::newRow("boolean not true/false") << "/grouplist?selMode=1&selAll=yes" << 0 << false << true;
}

void TestNavigation::parameters()
{
    QFETCH(QString, name);
    QFETCH(int, gid);
    QFETCH(bool, selMode);
    QFETCH(bool, selAll);
    const RouteSettings s = parseRoute(name);
    QCOMPARE(s.intParam(QStringLiteral("gid")), gid);
    QCOMPARE(s.boolParam(QStringLiteral("selMode"), false), selMode);
    QCOMPARE(s.boolParam(QStringLiteral("selAll"), true), selAll);
}

void TestNavigation::pushReplaceAndBack()
{
    int built = 0;
    Navigator nav(testResolver(&built));
    // A zero fade makes every screen change finish at once, so no test waits for an animation.
    nav.setFadeDuration(0);
    nav.replaceAll(QStringLiteral("/"));
    nav.open(QStringLiteral("/home"));
    nav.open(QStringLiteral("/grouplist?selMode=true"));
    QCOMPARE(nav.routeNames(), (QStringList{QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/grouplist?selMode=true")}));
    QCOMPARE(nav.currentPage()->objectName(), QStringLiteral("/grouplist"));
    QCOMPARE(nav.currentWidget(), nav.currentPage());
    // The full route name, query included, is kept on the page as the "routeName" property.
    QCOMPARE(nav.currentPage()->property("routeName").toString(), QStringLiteral("/grouplist?selMode=true"));

    // replace swaps only the top screen; the screens below keep their order.
    nav.replace(QStringLiteral("/devicelist"));
    QCOMPARE(nav.routeNames(), (QStringList{QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/devicelist")}));
    nav.pop();
    QCOMPARE(nav.currentRouteName(), QStringLiteral("/home"));
    QCOMPARE(nav.currentWidget()->objectName(), QStringLiteral("/home"));

    // QPointer turns null once the widget is deleted. QTRY allows that deletion to happen later,
    // from the event loop.
    QPointer<QWidget> below = nav.currentPage();
    nav.replaceAll(QStringLiteral("/login"));
    QCOMPARE(nav.routeNames(), QStringList{QStringLiteral("/login")});
    QTRY_VERIFY(!below); // removed screens go away
    // The last screen stays: there is nothing to go back to.
    nav.pop();
    QCOMPARE(nav.routeNames(), QStringList{QStringLiteral("/login")});
    QCOMPARE(nav.count(), 1);
}

void TestNavigation::backHandsResultBelow()
{
    int built = 0;
    Navigator nav(testResolver(&built));
    nav.setFadeDuration(0);
    nav.replaceAll(QStringLiteral("/home"));
    QVariant result;
    bool finished = false;
    // The coroutine runs until co_await, then waits until the pushed screen leaves. The value
    // passed to pop becomes its result.
    auto waiter = [&]() -> QCoro::Task<void> {
        result = co_await nav.push(QStringLiteral("/grouplist?selMode=true&selOne=true"));
        finished = true;
    };
    waiter();
    QCOMPARE(nav.currentRouteName(), QStringLiteral("/grouplist?selMode=true&selOne=true"));
    QVERIFY(!finished);
    nav.pop(QVariantList{7, 8});
    // Resuming the waiting coroutine may be queued, so this waits for it rather than checking at
    // once.
    QTRY_VERIFY(finished);
    QCOMPARE(result, QVariant(QVariantList{7, 8}));
    QCOMPARE(nav.currentRouteName(), QStringLiteral("/home"));
}

void TestNavigation::replacedScreenCompletesWithoutResult()
{
    int built = 0;
    Navigator nav(testResolver(&built));
    nav.setFadeDuration(0);
    nav.replaceAll(QStringLiteral("/home"));
    bool finished = false;
    // Starting from a string shows that the invalid value afterwards was written by the push, not
    // left unset.
    QVariant result = QStringLiteral("unset");
    auto waiter = [&]() -> QCoro::Task<void> {
        result = co_await nav.push(QStringLiteral("/devicelist"));
        finished = true;
    };
    waiter();
    // A session end replaces every screen: the waiting caller resumes, without a result.
    nav.replaceAll(QStringLiteral("/login"));
    QTRY_VERIFY(finished);
    QVERIFY(!result.isValid());
}

void TestNavigation::sameRouteDoesNothing()
{
    int built = 0;
    Navigator nav(testResolver(&built));
    nav.setFadeDuration(0);
    nav.replaceAll(QStringLiteral("/home"));
    QWidget *home = nav.currentPage();
    // Opening or replacing with the route already on top builds nothing and keeps the same page.
    QCOMPARE(built, 1);
    nav.open(QStringLiteral("/home"));
    nav.replace(QStringLiteral("/home"));
    QCOMPARE(built, 1);
    QCOMPARE(nav.depth(), 1);
    QCOMPARE(nav.currentPage(), home);
    bool finished = false;
    auto waiter = [&]() -> QCoro::Task<void> {
        const QVariant r = co_await nav.push(QStringLiteral("/home"));
        finished = !r.isValid();
    };
    waiter();
    // Pushing the current route completes at once with an invalid value, before the coroutine
    // would otherwise suspend.
    QVERIFY(finished); // at once
    // A different query is a different name.
    nav.open(QStringLiteral("/home?x=1"));
    QCOMPARE(nav.depth(), 2);
}

void TestNavigation::newScreenFadesIn()
{
    int built = 0;
    Navigator nav(testResolver(&built));
    // The default fade lasts 300 ms. It is left on here so the opacity effect can be seen.
    QCOMPARE(nav.fadeDuration(), 300);
    nav.resize(200, 200);
    nav.show();
    nav.replaceAll(QStringLiteral("/home"));
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(nav.currentPage()->graphicsEffect());
    QVERIFY(effect);
    QVERIFY(effect->opacity() < 0.5);
    QPointer<QWidget> page = nav.currentPage();
    // Fully shown, the effect is dropped.
    QTRY_VERIFY_WITH_TIMEOUT(page && !page->graphicsEffect(), 3000);
}

void TestNavigation::routeTable()
{
    const auto &routes = Routers::instance().routes();
    // Getting 29 entries both before and after removeDuplicates shows every route name is unique.
    QCOMPARE(routes.size(), 29);
    QStringList names;
    for (const auto &r : routes)
        names.append(r.name);
    names.removeDuplicates();
    QCOMPARE(names.size(), 29);
    for (const char *n : {"/", "/login", "/reg", "/mytab", "/home", "/cellloc", "/gps", "/track", "/recordlist", "/playback",
                          "/addgroup", "/adddevice", "/grouplist", "/devicelist", "/devdetail", "/member", "/sendmsg",
                          "/msghistory", "/msghistorydetail", "/updateDevGroup", "/membershare", "/resetpwd", "/forgetpwd",
                          "/setting", "/nowebview2", "/datacardrenew", "/poc", "/pttsettings", "/firststart"})
        QVERIFY2(Routers::instance().isKnown(QString::fromLatin1(n)), n);
    // An error screen exists, but "/error" is not a route anyone can open.
    QVERIFY(!Routers::instance().isKnown(QStringLiteral("/error")));
    // setBuilder refuses names that are not in the route table and reports it by returning false.
    QVERIFY(!Routers::instance().setBuilder(QStringLiteral("/nosuch"), [](const RouteSettings &) { return new QWidget; }));
}

void TestNavigation::unknownRouteShowsErrorScreen()
{
    // The real route table resolves the pages here, so an unknown path goes to the ErrorPage.
    Navigator nav(Routers::instance().resolver());
    nav.setFadeDuration(0);
    nav.resize(800, 600);
    nav.show();
    nav.replaceAll(QStringLiteral("/grouplist"));
    nav.open(QStringLiteral("/no/such/screen?x=1"));
    auto *error = qobject_cast<ErrorPage *>(nav.currentPage());
    QVERIFY(error);
    QCOMPARE(error->findChild<QLabel *>(QStringLiteral("errorText"))->text(), QStringLiteral("无效的页面"));
    QCOMPARE(error->findChild<QLabel *>(QStringLiteral("errorText"))->font().pixelSize(), 48);
    QVERIFY(error->backLink()->text().contains(QStringLiteral("返回")));
    // Its link replaces it with the home screen; what was below stays.
    emit error->backLink()->linkActivated(QStringLiteral("home"));
    // Only the error screen is replaced by "/home"; "/grouplist" below it stays in place.
    QCOMPARE(nav.routeNames(), (QStringList{QStringLiteral("/grouplist"), QStringLiteral("/home")}));
}

void TestNavigation::pluggedScreenIsBuilt()
{
    Routers &r = Routers::instance();
    // "/membershare" is a screen of a later part: until one is plugged in it is the error screen.
    QVERIFY(!r.hasScreen(QStringLiteral("/membershare")));
    // build hands the new widget to the caller, which deletes it.
    QWidget *before = r.build(parseRoute(QStringLiteral("/membershare?gid=4")));
    QVERIFY(qobject_cast<ErrorPage *>(before));
    delete before;
    int gid = -1;
    // The builder gets the parsed route. Only "gid" is read, so extra parameters such as token are
    // ignored.
    QVERIFY(r.setBuilder(QStringLiteral("/membershare"), [&gid](const RouteSettings &s) {
        gid = s.intParam(QStringLiteral("gid"));
        return new QLabel(QStringLiteral("share"));
    }));
    QWidget *after = r.build(parseRoute(QStringLiteral("/membershare?gid=4&token=t")));
    QVERIFY(qobject_cast<QLabel *>(after));
    QCOMPARE(gid, 4);
    delete after;
    // Routers is a single shared instance, so the empty builder puts the error screen back for any
    // later test.
    r.setBuilder(QStringLiteral("/membershare"), {});
}

void TestNavigation::shellRoutes()
{
    // Segments are joined with "/" and end up with exactly one leading slash; an empty list gives
    // an empty string.
    QCOMPARE(shell::genRouter({QStringLiteral("home")}), QStringLiteral("/home"));
    QCOMPARE(shell::genRouter({QStringLiteral("/home")}), QStringLiteral("/home"));
    QCOMPARE(shell::genRouter({QStringLiteral("home"), QStringLiteral("/devices")}), QStringLiteral("/home/devices"));
    QCOMPARE(shell::genRouter({}), QString());

    // The current host is global state, so it is saved here and put back at the end.
    NavigationHost *before = NavigationHost::current();
    {
        RecordingNavigation host;
        NavigationHost::setCurrent(&host);
        shell::gotoHome();
        QCOMPARE(host.routes, QStringList{QStringLiteral("/home")});
    }
    // A host that went away is no longer asked.
    QCOMPARE(NavigationHost::current(), nullptr);
    // Called with no host set; the test only needs this call to return normally.
    shell::gotoHome();
    NavigationHost::setCurrent(before);
}

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
