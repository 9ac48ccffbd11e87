// Takes the README's screenshots of the terminal list and the terminal detail screen, in English
// and in Chinese, on the simulated service with its demo data.
// Usage: terminals_screenshots OUTPUT_FOLDER   (under Xvfb or with QT_QPA_PLATFORM=offscreen)

#include "device_detail_page.h"
#include "device_list_page.h"
#include "terminals_fixture.h"
#include "toast.h"

#include <QApplication>
#include <QDir>
#include <QListView>

#include <cstdio>

using namespace vorlink;

namespace {

// Waits up to ten seconds for a current page with no graphics effect and no toast showing. On
// timeout it only warns and still grabs, so that screenshot may catch the fade or a toast. It
// returns false only when the PNG cannot be written, and prints each written path on stdout so a
// caller can collect them.
bool save(test::TerminalsFixture &f, const QString &folder, const QString &name)
{
    // The fade-in is over (the navigator drops the page's effect then), and any toast.
    if (!QTest::qWaitFor([&f] { return f.nav()->currentPage() && !f.nav()->currentPage()->graphicsEffect() && !Toast::current(); },
                         10000))
        std::fprintf(stderr, "terminals_screenshots: %s is still fading in or shows a toast\n", qPrintable(name));
    const QString path = QDir(folder).filePath(name);
    if (!f.app->window()->grab().save(path)) {
        std::fprintf(stderr, "terminals_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Signs in as the account for that language, then builds a fresh window at the main window's fixed
// size. It replaces the home screen with the terminal list rather than stacking the list on top.
// Returns false as soon as any step times out or fails.
bool shoot(test::TerminalsFixture &f, const QString &folder, const QString &lang, const QString &account)
{
    if (!f.signIn(account))
        return false;
    f.app = std::make_unique<MyApp>(test::services(), lang);
    f.app->window()->resize(MainWindow::kWidth, MainWindow::kHeight);
    f.app->window()->show();
    f.app->start(QStringLiteral("/home"));
    f.nav()->replace(QStringLiteral("/devicelist"));
    auto *list = f.current<DeviceListPage>();
    if (!list || !QTest::qWaitFor([list] { return list->model()->rowCount() > 0; }, 10000))
        return false;
    if (!save(f, folder, QStringLiteral("devices-%1.png").arg(lang)))
        return false;
    // Row 2 of the proxy is the third visible row, so the demo list must show at least three
    // terminals for this click to land on a row.
    const QRect row = list->listView()->visualRect(list->proxy()->index(2, 0));
    QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, row.center());
    if (!QTest::qWaitFor([&f] { return f.current<DeviceDetailPage>() && f.current<DeviceDetailPage>()->device(); }, 10000))
        return false;
    const bool ok = save(f, folder, QStringLiteral("device-detail-%1.png").arg(lang));
    // Closes the window so the next language starts from a fresh one. The early returns above
    // leave the window open, and main then stops.
    f.closeApp();
    return ok;
}

} // namespace

// Exits with 2 on a wrong argument count, and with 1 when the service does not start or any shot
// fails. The && skips the Chinese shots when the English ones fail.
int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: terminals_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The result of mkpath is not checked: a folder that cannot be made shows up later as a
    // "cannot write" error from save.
    QDir().mkpath(folder);
    test::TerminalsFixture f;
    if (!f.start()) {
        std::fprintf(stderr, "terminals_screenshots: the simulated service did not start\n");
        return 1;
    }
    const bool ok = shoot(f, folder, QStringLiteral("en"), QStringLiteral("demo@vorlink.test"))
        && shoot(f, folder, QStringLiteral("zh"), QStringLiteral("demo-zh@vorlink.test"));
    return ok ? 0 : 1;
}
