// The program's SVG pictures are drawn without Qt's SVG icon plug-in: the sign-in screen shows
// without mapping it, and every picture is the one that plug-in draws, at every size, aspect,
// pixel ratio and mode.
#include "assets.h"
#include "mapped_libraries.h"
#include "routers.h"
#include "settings_store.h"
#include "sim_session.h"

#include <QIcon>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vorlink;

namespace {

// The SVG plug-in libraries mapped into this process, matched by these file-name fragments. An
// empty list means neither plug-in has been loaded so far.
QStringList svgPlugins()
{
    return test::mappedLibraries({"/libqsvgicon", "/imageformats/libqsvg"});
}

} // namespace

class TestAssets : public QObject {
    Q_OBJECT

private slots:
    // First: the slots below load Qt's plug-in to compare with it.
    void signInScreenWithoutSvgPlugin()
    {
        // One temporary folder holds both the settings file and the deployment file that the
        // simulated service writes, so nothing lands in the user's own folders.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The path is set before the service, the Manager and the app start, so everything they
        // store goes to the temporary file.
        SettingsStore::setFilePath(dir.filePath(u"settings.ini"_s));
        DeploymentSettings deployment;
        QString error;
        std::unique_ptr<sim::SimService> service = test::startSim(dir.path(), &deployment, &error);
        QVERIFY2(service, qPrintable(error));
        // Made current before the app starts, so the sign-in screen works against the service
        // started just above.
        DeploymentSettings::setCurrent(deployment);
        Manager::init();
        std::unique_ptr<MyApp> app = test::startApp(u"en"_s, u"/login"_s);
        QVERIFY(QTest::qWaitForWindowExposed(app->window()));
        QVERIFY(qobject_cast<LoginPage *>(app->navigator()->currentPage()));
        // Drawn, logo and all.
        const QImage shown = app->window()->grab().toImage();
        QVERIFY(!shown.isNull());
        // This is the check that matters: after a whole window has been drawn, including its SVG
        // logo, neither plug-in is mapped.
        QCOMPARE(svgPlugins(), QStringList());
        // The app is released before the service it was using.
        app.reset();
        service.reset();
    }

    // Names end in .png, yet sameAsQtSvgEngine requires assetPath to give an .svg path, so each
    // row also checks that mapping. The mode travels as an int and is cast back to QIcon::Mode.
    void sameAsQtSvgEngine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<int>("mode");
        QTest::newRow("square") << u"images/logo.png"_s << QSize(24, 24) << 1.0 << int(QIcon::Normal);
        QTest::newRow("wider picture, square box") << u"images/flag_cn.png"_s << QSize(24, 24) << 1.0 << int(QIcon::Normal);
        QTest::newRow("square picture, wide box") << u"images/arrow_back.png"_s << QSize(40, 22) << 1.0 << int(QIcon::Normal);
        QTest::newRow("4:3 picture") << u"images/new.png"_s << QSize(36, 36) << 1.0 << int(QIcon::Normal);
        // At ratio 2 a 24 x 24 request gives a pixmap of 48 x 48 device pixels on both sides.
        QTest::newRow("pixel ratio 2") << u"images/ptt.png"_s << QSize(24, 24) << 2.0 << int(QIcon::Normal);
        // 30 x 1.5 gives 45 device pixels a side, for a picture that is wider than it is tall.
        QTest::newRow("pixel ratio 1.5, wide") << u"images/flag_cn.png"_s << QSize(30, 30) << 1.5 << int(QIcon::Normal);
        QTest::newRow("disabled") << u"images/star.png"_s << QSize(24, 24) << 1.0 << int(QIcon::Disabled);
        QTest::newRow("selected") << u"images/gear.png"_s << QSize(24, 24) << 1.0 << int(QIcon::Selected);
        QTest::newRow("larger than drawn") << u"images/speak.png"_s << QSize(200, 200) << 1.0 << int(QIcon::Normal);
    }

    void sameAsQtSvgEngine()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(qreal, dpr);
        QFETCH(int, mode);
        const QString path = assetPath(name);
        QVERIFY2(path.endsWith(u".svg"_s), qPrintable(path));
        const QIcon ours = assetIcon(name);
        // Building a QIcon from an .svg path is what loads Qt's plug-in, which is why this slot
        // must run after the first one.
        const QIcon qts(path);
        QVERIFY(!ours.isNull());
        QCOMPARE(ours.actualSize(size, QIcon::Mode(mode)), qts.actualSize(size, QIcon::Mode(mode)));
        // Twice: the second comes from the cache.
        for (int round = 0; round < 2; ++round) {
            const QPixmap a = ours.pixmap(size, dpr, QIcon::Mode(mode));
            const QPixmap b = qts.pixmap(size, dpr, QIcon::Mode(mode));
            QCOMPARE(a.size(), b.size());
            QCOMPARE(a.devicePixelRatio(), b.devicePixelRatio());
            // Both images are converted to one format first, so only pixels are compared and not
            // how each engine stores them.
            QCOMPARE(a.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     b.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        // Painted into a box, as buttons and labels do.
        QImage boxA(QSize(48, 48) * dpr, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set on the image, painting uses logical coordinates: the box is 48
        // logical pixels, or 72 device pixels at a ratio of 1.5.
        boxA.setDevicePixelRatio(dpr);
        boxA.fill(Qt::white);
        QImage boxB = boxA;
        {
            QPainter p(&boxA);
            // The size is capped at 44 x 44 from (2, 3), so the rectangle ends at (46, 47) inside
            // the 48 x 48 box. The 200 x 200 row is therefore centred into 44 x 44.
            ours.paint(&p, QRect(QPoint(2, 3), size.boundedTo(QSize(44, 44))), Qt::AlignCenter, QIcon::Mode(mode));
        }
        {
            QPainter p(&boxB);
            qts.paint(&p, QRect(QPoint(2, 3), size.boundedTo(QSize(44, 44))), Qt::AlignCenter, QIcon::Mode(mode));
        }
        // Compared only after both painters have gone out of scope, which ends their painting.
        QCOMPARE(boxA, boxB);
    }

    void missingPicture()
    {
        // An unknown name gives a null icon and a null pixmap, not a failure.
        QVERIFY(assetIcon(u"images/no_such_picture.png"_s).isNull());
        QVERIFY(assetPixmap(u"images/no_such_picture.png"_s, QSize(24, 24)).isNull());
    }
};

// QTEST_MAIN creates the QApplication that windows, pixmaps and icons need.
QTEST_MAIN(TestAssets)
#include "tst_assets.moc"
