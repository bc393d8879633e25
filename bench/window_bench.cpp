// The window's whole reaction to one threshold-bar step, offscreen: moving E1
// runs the handler (grey conversion of the fitted picture and the new picture
// into ZielImage); the second benchmark adds painting the view, as the next
// frame on screen would. BM_OpenPhoto opens a photo named from outside.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QScrollBar>

#include <cstdint>
#include <memory>
#include <random>

#include "app/BildConvUnit.h"
#include "app/picture_view.h"
#include "support/temp_files.h"

namespace {

// A 640 x 800 noise photo, fitted by the window to the full 128 x 160 frame.
QString writeSourcePicture(const TempDir& dir)
{
    QImage image(640, 800, QImage::Format_RGB32);
    std::mt19937 random(4);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) row[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    const QString path = QString::fromStdString(dir.file("source.png"));
    image.save(path);
    return path;
}

struct Window {
    TempDir dir;
    TMainForm form;
    Window()
    {
        form.show();
        form.openFile(writeSourcePicture(dir));
        form.grButtonClick();
        QApplication::processEvents();
    }
};

// Made on first use and ended in main before the QApplication: a window
// that outlives the application crashes at exit.
std::unique_ptr<Window> sharedWindow;

Window& window()
{
    if (!sharedWindow) sharedWindow = std::make_unique<Window>();
    return *sharedWindow;
}

// Alternates between two positions so that every step changes the value and
// the handler runs.
void BM_ThresholdStep(benchmark::State& state)
{
    TMainForm& form = window().form;
    if (form.fitBitmap().width() != 128 || form.fitBitmap().height() != 160) {
        state.SkipWithError("picture not loaded");
        return;
    }
    int value = form.E1->value();
    for (auto _ : state) {
        value = value == 100 ? 101 : 100;
        form.E1->setValue(value);
        benchmark::DoNotOptimize(form.greyBitmap().row(0));
    }
}
BENCHMARK(BM_ThresholdStep);

void BM_ThresholdStepAndPaint(benchmark::State& state)
{
    TMainForm& form = window().form;
    int value = form.E1->value();
    for (auto _ : state) {
        value = value == 100 ? 101 : 100;
        form.E1->setValue(value);
        form.ZielImage->repaint();
    }
}
BENCHMARK(BM_ThresholdStepAndPaint);

// Opening a photo as the load button does (decode, fit, show): the picture
// DORVI_BENCH_PHOTO names, else the sample photo. bench/compare.sh names its
// 24-megapixel JPEG there and holds the time against djpeg's.
void BM_OpenPhoto(benchmark::State& state)
{
    QString photo = qEnvironmentVariable("DORVI_BENCH_PHOTO");
    if (photo.isEmpty()) photo = QStringLiteral(DORVI_SAMPLES_DIR "/gradient.jpg");
    TMainForm form;
    form.show();
    for (auto _ : state) {
        form.openFile(photo);
        QApplication::processEvents();
        benchmark::DoNotOptimize(form.fitBitmap().row(0));
    }
}
BENCHMARK(BM_OpenPhoto)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedWindow.reset();
    return 0;
}
