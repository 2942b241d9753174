#include <benchmark/benchmark.h>

#include <QApplication>

// The compiled-in assets live in the application's static library.
static void initAppAssets() { Q_INIT_RESOURCE(app_assets); }

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initAppAssets();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
