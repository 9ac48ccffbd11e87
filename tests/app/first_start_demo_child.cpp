// Not a test: a stand-in for a console that has started the demo and then dies. It starts the
// demo's service (the vorlink-sim named on the command line), prints "sim <pid>" once it is ready
// and waits to be killed; tst_first_start kills it and looks for the service.
// Usage: first_start_demo_child VORLINK_SIM

#include "first_start.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: first_start_demo_child VORLINK_SIM\n");
        return 2;
    }
    vorlink::DemoService demo(QString::fromLocal8Bit(argv[1]));
    QObject::connect(&demo, &vorlink::DemoService::ready, &app, [&demo] {
        std::printf("sim %lld\n", static_cast<long long>(demo.processId()));
        std::fflush(stdout);
    });
    QObject::connect(&demo, &vorlink::DemoService::failed, &app, [](const QString &error) {
        std::fprintf(stderr, "first_start_demo_child: %s\n", qPrintable(error));
        QCoreApplication::exit(1);
    });
    demo.start();
    return app.exec();
}
