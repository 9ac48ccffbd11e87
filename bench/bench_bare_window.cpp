// The reference of bench_startup: the least a Qt Widgets program does to show a window of the
// console's size.

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bench_bare_window"));
    window.resize(1440, 850);
    window.show();
    return app.exec();
}
