// The map pages of the simulated service run in a real web view (QtWebEngine): the six functions
// the console calls, in the exact script text it sends, keep markers by id, lines until clear().
#include "sim_service.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

using namespace Qt::StringLiterals;

class TestSimMapPage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<vorlink::sim::SimService> m_service;

    static QVariant eval(QWebEnginePage &page, const QString &script)
    {
        QVariant result;
        bool done = false;
        page.runJavaScript(script, [&](const QVariant &v) {
            result = v;
            done = true;
        });
        if (!QTest::qWaitFor([&done] { return done; }, 10000))
            qWarning("script did not finish: %s", qPrintable(script.left(80)));
        return result;
    }
    static QJsonObject state(QWebEnginePage &page)
    {
        return QJsonDocument::fromJson(eval(page, u"mapState()"_s).toString().toUtf8()).object();
    }
    static QJsonObject marker(const QJsonObject &st, qint64 id)
    {
        for (const auto v : st.value(u"markers"_s).toArray()) {
            if (v.toObject().value(u"id"_s).toInteger() == id)
                return v.toObject();
        }
        return {};
    }
    bool load(QWebEnginePage &page, const QString &path)
    {
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.load(QUrl(m_service->webOrigin() + path + u"?t="_s + QString::number(QDateTime::currentMSecsSinceEpoch())));
        return loaded.wait(30000) && loaded.first().first().toBool();
    }

private slots:
    void initTestCase()
    {
        vorlink::sim::SimConfig config;
        config.httpPort = 0;
        config.talkTcpPort = 0;
        config.talkUdpPort = 0;
        config.dbPath = u":memory:"_s;
        config.seedDemo = false;
        m_service = std::make_unique<vorlink::sim::SimService>(config);
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
    }

    void functions_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("overseas") << u"/gmap.html"_s;
        QTest::newRow("Chinese") << u"/amap.html"_s;
    }
    void functions()
    {
        QFETCH(QString, path);
        QWebEnginePage page;
        QVERIFY(load(page, path));
        for (const char *fn : {"center", "addMarker", "addSpecialMarker", "delMarker", "polyline", "clear"})
            QCOMPARE(eval(page, u"typeof "_s + QLatin1StringView(fn)).toString(), u"function"_s);

        eval(page, u"center(22.5, 114.0)"_s);
        QJsonObject st = state(page);
        QCOMPARE(st.value(u"center"_s).toObject().value(u"lat"_s).toDouble(), 22.5);
        QCOMPARE(st.value(u"center"_s).toObject().value(u"lng"_s).toDouble(), 114.0);

        eval(page, u"addMarker(4021, 22.5, 114.05, '2023-11-15 06:13:20', false)"_s);
        eval(page, u"addSpecialMarker(10000016, 22.6, 114.1, 'O\\'Brien @ 2024-05-01 10:00', 'marker_red.png')"_s);
        eval(page, u"addSpecialMarker(1700000000, 22.7, 114.2, '2024-05-01 08:00:00', 'start.png')"_s);
        st = state(page);
        QCOMPARE(st.value(u"markers"_s).toArray().size(), 3);
        QCOMPARE(marker(st, 4021).value(u"title"_s).toString(), u"2023-11-15 06:13:20"_s);
        QCOMPARE(marker(st, 4021).value(u"special"_s).toBool(), false);
        QCOMPARE(marker(st, 10000016).value(u"title"_s).toString(), u"O'Brien @ 2024-05-01 10:00"_s);
        QCOMPARE(marker(st, 10000016).value(u"icon"_s).toString(), u"marker_red.png"_s);
        QCOMPARE(marker(st, 1700000000).value(u"icon"_s).toString(), u"start.png"_s);
        for (const qint64 id : {4021LL, 10000016LL, 1700000000LL})
            QVERIFY(marker(st, id).value(u"drawn"_s).toBool());
        // The page has the three icons of the console and no other: a marker with another one is
        // kept but not drawn, as a page without that image would do.
        eval(page, u"addSpecialMarker(77, 22.8, 114.3, 'grey', 'marker_grey.png')"_s);
        QCOMPARE(marker(state(page), 77).value(u"drawn"_s).toBool(), false);
        eval(page, u"delMarker(77)"_s);

        // Removing and adding again under the same id keeps one marker, at the new place.
        eval(page, u"delMarker(10000016)"_s);
        eval(page, u"addSpecialMarker(10000016, 22.65, 114.15, 'moved', 'marker_red.png')"_s);
        eval(page, u"addSpecialMarker(1700000000, 22.7, 114.2, '2024-05-01 08:00:00', 'end.png')"_s);   // the end replaces the start
        eval(page, u"delMarker(424242)"_s);                                                            // nothing there: nothing happens
        st = state(page);
        QCOMPARE(st.value(u"markers"_s).toArray().size(), 3);
        QCOMPARE(marker(st, 10000016).value(u"lat"_s).toDouble(), 22.65);
        QCOMPARE(marker(st, 10000016).value(u"title"_s).toString(), u"moved"_s);
        QCOMPARE(marker(st, 1700000000).value(u"icon"_s).toString(), u"end.png"_s);

        eval(page, u"polyline([{lat:22.5,lng:114.0},{lat:22.6,lng:114.1},])"_s);
        eval(page, u"polyline([])"_s);
        st = state(page);
        QCOMPARE(st.value(u"lines"_s).toArray(), (QJsonArray{2, 0}));

        // Names with a backslash or line breaks arrive as one string.
        eval(page, u"addMarker(5, 1.0, 2.0, 'a\\\\b\\r\\nc', false)"_s);
        QCOMPARE(marker(state(page), 5).value(u"title"_s).toString(), u"a\\b\r\nc"_s);

        eval(page, u"clear()"_s);
        st = state(page);
        QCOMPARE(st.value(u"markers"_s).toArray().size(), 0);
        QCOMPARE(st.value(u"lines"_s).toArray().size(), 0);
        QCOMPARE(st.value(u"provider"_s).toString(), path == u"/amap.html"_s ? u"amap"_s : u"gmap"_s);
    }

    void drawsOnAPlainBackground()
    {
        // Shown in a window: a plain background without tiles, and the red marker where it was put.
        QWebEngineView view;
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(load(*view.page(), u"/gmap.html"_s));
        eval(*view.page(), u"center(22.5, 114.0)"_s);
        eval(*view.page(), u"addSpecialMarker(1, 22.5, 114.0, 'here', 'marker_red.png')"_s);
        const QString probe = u"(function(){var c=document.getElementById('map');var r=window.devicePixelRatio||1;"
                              "var d=c.getContext('2d').getImageData(Math.round(%1*r),Math.round(%2*r),1,1).data;"
                              "return d[0]+','+d[1]+','+d[2];})()"_s;
        QStringList pin, corner;
        // Until the pin is drawn; the checks below say what is wrong if it never is.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                const QString w = eval(*view.page(), u"String(document.getElementById('map').clientWidth/2)"_s).toString();
                const QString h = eval(*view.page(), u"String(document.getElementById('map').clientHeight/2 - 14)"_s).toString();
                pin = eval(*view.page(), probe.arg(w, h)).toString().split(u',');
                corner = eval(*view.page(), probe.arg(u"7"_s, u"11"_s)).toString().split(u',');
                return pin.size() == 3 && pin[0].toInt() >= 180;
            },
            10000));
        QCOMPARE(pin.size(), 3);
        QVERIFY2(pin[0].toInt() > 180 && pin[1].toInt() < 120 && pin[2].toInt() < 120, qPrintable(pin.join(u',')));
        QCOMPARE(corner, (QStringList{u"238"_s, u"241"_s, u"244"_s}));
    }

    void manyMarkers()
    {
        // A day's track: a marker on every fourth of some thousands of fixes, in one script.
        QWebEnginePage page;
        QVERIFY(load(page, u"/gmap.html"_s));
        QString script;
        QString points;
        for (int i = 0; i < 4000; ++i) {
            const double lat = 51.5 + i * 0.0001, lng = -0.12 + i * 0.0001;
            if (i % 4 == 0)
                script += u"addMarker(%1, %2, %3, 'fix %1', false);"_s.arg(1700000000 + i).arg(lat).arg(lng);
            points += u"{lat:%1,lng:%2},"_s.arg(lat).arg(lng);
        }
        script += u"polyline(["_s + points + u"]);center(51.6, -0.02)"_s;
        eval(page, script);
        const QJsonObject st = state(page);
        QCOMPARE(st.value(u"markers"_s).toArray().size(), 1000);
        QCOMPARE(st.value(u"lines"_s).toArray(), (QJsonArray{4000}));
    }
};

int main(int argc, char *argv[])
{
    // The web engine's sandbox cannot run as root (CI runs as root).
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestSimMapPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sim_map_page.moc"
