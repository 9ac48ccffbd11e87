// The menu entry and the AppStream metainfo as the desktop's own validators read them, the
// screenshots the metainfo names, and the PNG icons the build renders from the logo.

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

struct Run {
    int exitCode = -1;
    QString output; // standard output and error together, as a user sees them
};

Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    if (!process.waitForStarted()) {
        result.output = QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
        return result;
    }
    process.waitForFinished(120000);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// What appstreamcli notes beyond "Validation was successful", less the one note that cannot go:
// pedantic mode wants an application id in small letters, and ours (the names of the installed
// files, what desktops remember) has a capital.
QStringList appstreamIssues(const QString &output)
{
    static const QString accepted = QStringLiteral("P: org.vorlink.Desktop:3: cid-contains-uppercase-letter org.vorlink.Desktop");
    QStringList issues;
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.size() > 2 && trimmed.at(1) == QLatin1Char(':') && trimmed != accepted)
            issues.append(trimmed);
    }
    return issues;
}

} // namespace

class TestDesktopFiles : public QObject {
    Q_OBJECT

private slots:
    void desktopEntryValidates();
    void metainfoValidates();
    void installedTreeHoldsTogether();
    void metainfoScreenshotsArePublished();
    void iconIsDrawnAtEachSize_data();
    void iconIsDrawnAtEachSize();
};

void TestDesktopFiles::desktopEntryValidates()
{
    // Silent when the entry is right: its errors, warnings and hints all print something.
    const Run result = run(QStringLiteral("desktop-file-validate"), {QStringLiteral(DESKTOP_ENTRY)});
    QVERIFY2(result.exitCode == 0 && result.output.trimmed().isEmpty(), qPrintable(result.output));
    QCOMPARE(QFileInfo(QStringLiteral(DESKTOP_ENTRY)).fileName(), QStringLiteral("org.vorlink.Desktop.desktop"));
}

void TestDesktopFiles::metainfoValidates()
{
    const Run result = run(QStringLiteral("appstreamcli"),
                           {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
                            QStringLiteral(METAINFO)});
    QVERIFY2(result.exitCode == 0, qPrintable(result.output));
    QVERIFY2(appstreamIssues(result.output).isEmpty(), qPrintable(result.output));
    QVERIFY2(result.output.contains(QStringLiteral("Validation was successful")), qPrintable(result.output));
}

void TestDesktopFiles::installedTreeHoldsTogether()
{
    // The component as the package gets it, installed on its own into a scratch root.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), root.path());
    const Run install = run(QStringLiteral(CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(BUILD_DIR), QStringLiteral("--component"),
                             QStringLiteral("desktop"), QStringLiteral("--prefix"), QStringLiteral("/usr")},
                            env);
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));

    QStringList files;
    for (QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files.append(QDir(root.path()).relativeFilePath(it.next()));
    files.sort();
    QStringList expected = {QStringLiteral("usr/share/applications/org.vorlink.Desktop.desktop"),
                            QStringLiteral("usr/share/icons/hicolor/scalable/apps/org.vorlink.Desktop.svg"),
                            QStringLiteral("usr/share/man/man1/vorlink-sim.1.gz"),
                            QStringLiteral("usr/share/man/man1/vorlink-talk.1.gz"),
                            QStringLiteral("usr/share/man/man1/vorlink.1.gz"),
                            QStringLiteral("usr/share/metainfo/org.vorlink.Desktop.metainfo.xml")};
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        expected.append(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/org.vorlink.Desktop.png").arg(size));
    expected.sort();
    QCOMPARE(files, expected);

    // The metainfo read beside the desktop entry it launches and the icons it names.
    const Run tree = run(QStringLiteral("appstreamcli"),
                         {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"), root.path()});
    QVERIFY2(tree.exitCode == 0, qPrintable(tree.output));
    QVERIFY2(appstreamIssues(tree.output).isEmpty(), qPrintable(tree.output));
    QVERIFY2(tree.output.contains(QStringLiteral("Validation was successful")), qPrintable(tree.output));
}

void TestDesktopFiles::metainfoScreenshotsArePublished()
{
    QFile file(QStringLiteral(METAINFO));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList images;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("image"))
            images.append(xml.readElementText());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    // Software centres load them from the web; the README says they are published from
    // docs/screenshots under the same names.
    const QStringList expected = {QStringLiteral("https://vorlink.test/screenshots/signin-en.png"),
                                  QStringLiteral("https://vorlink.test/screenshots/home-en.png"),
                                  QStringLiteral("https://vorlink.test/screenshots/talk-talking.png"),
                                  QStringLiteral("https://vorlink.test/screenshots/groups-en.png"),
                                  QStringLiteral("https://vorlink.test/screenshots/devices-en.png")};
    QCOMPARE(images, expected);
    for (const QString &image : images) {
        const QString name = QUrl(image).fileName();
        const QImage picture(QStringLiteral(SCREENSHOT_DIR "/") + name);
        QVERIFY2(!picture.isNull(), qPrintable(name + QStringLiteral(" is not in docs/screenshots")));
        // Software centres show screenshots at 16:9 or so and at least 620 pixels wide.
        QVERIFY2(picture.width() >= 620 && picture.width() > picture.height(), qPrintable(name));
    }
}

void TestDesktopFiles::iconIsDrawnAtEachSize_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        QTest::addRow("%dx%d", size, size) << size;
}

void TestDesktopFiles::iconIsDrawnAtEachSize()
{
    QFETCH(int, size);
    const QString path = QStringLiteral(ICON_DIR "/%1x%1/apps/" VORLINK_APP_ID ".png").arg(size);
    const QImage icon(path);
    QVERIFY2(!icon.isNull(), qPrintable(path));
    QCOMPARE(icon.size(), QSize(size, size));
    QVERIFY(icon.hasAlphaChannel());

    // Sampled where the 64-unit logo is one colour at every size: outside the rounded square,
    // on the blue beside the microphone, and on the microphone's white body.
    const auto at = [&](int x, int y) { return icon.pixel(x * size / 64, y * size / 64); };
    QCOMPARE(qAlpha(at(0, 0)), 0);
    QCOMPARE(at(10, 32), qRgba(0x1E, 0x6F, 0xE0, 0xFF));
    QCOMPARE(at(32, 22), qRgba(0xFF, 0xFF, 0xFF, 0xFF));
}

QTEST_GUILESS_MAIN(TestDesktopFiles)
#include "tst_desktop_files.moc"
