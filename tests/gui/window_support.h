#pragma once
// Seams for driving the real window in tests: dialog answers are queued,
// failure messages and beeps are recorded instead of shown.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QTest>
#include <deque>
#include <memory>
#include <optional>

#include "app/BildConvUnit.h"
#include "app/failure_display.h"
#include "app/file_dialog.h"
#include "support/temp_files.h"

struct DialogAnswer {
    std::optional<QString> path;  // nullopt: the user cancels
    int filterIndex = 1;
};

class WindowSeams {
public:
    WindowSeams() : previousDisplay_(failureDisplay()), previousBeep_(beepSeam())
    {
        TFileDialog::runner() = [this](TFileDialog& dialog, QWidget*) {
            offered.push_back(dialog.FileName);
            offeredFilter.push_back(dialog.FilterIndex);
            shownDialogs.push_back(dialog.Filter());
            if (answers.empty()) return false;
            DialogAnswer answer = answers.front();
            answers.pop_front();
            if (!answer.path) return false;
            dialog.FileName = *answer.path;
            dialog.FilterIndex = answer.filterIndex;
            return true;
        };
        failureDisplay() = [this](const QString& caption, const QString& text) {
            captions << caption;
            messages << text;
        };
        beepSeam() = [this] { ++beeps; };
    }
    ~WindowSeams()
    {
        TFileDialog::runner() = &TFileDialog::runQtDialog;
        failureDisplay() = previousDisplay_;
        beepSeam() = previousBeep_;
    }
    WindowSeams(const WindowSeams&) = delete;
    WindowSeams& operator=(const WindowSeams&) = delete;

    void choose(const QString& path, int filterIndex = 1) { answers.push_back({path, filterIndex}); }
    void cancel() { answers.push_back({std::nullopt, 1}); }

    std::deque<DialogAnswer> answers;
    QStringList offered;       // the FileName each dialog showed when it opened
    QList<int> offeredFilter;  // the FilterIndex each dialog showed
    QStringList shownDialogs;  // the Filter of each dialog shown, which tells them apart
    QStringList captions;
    QStringList messages;
    int beeps = 0;

private:
    FailureDisplay previousDisplay_;
    BeepSeam previousBeep_;
};

// The path of `name` in the test's folder, as the window takes paths.
inline QString pathIn(const TempDir& dir, const QString& name)
{
    return QString::fromStdString(dir.file(name.toStdString()));
}

// A picture file written through Qt into `dir`; returns its path.
inline QString writePicture(const TempDir& dir, const QString& name, const QImage& image)
{
    const QString path = pathIn(dir, name);
    image.save(path);
    return path;
}

inline QImage solidImage(int w, int h, QRgb color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A w x h grey picture: the left half of brightness `left`, the right half `right`.
inline QImage twoHalves(int w, int h, int left, int right)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(left, left, left));
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x) image.setPixel(x, y, qRgb(right, right, right));
    return image;
}

// The window under test with its seams and a folder for files; a test class
// opens it in init() and closes it in cleanup().
class WindowFixture {
protected:
    void openWindow()
    {
        seams = std::make_unique<WindowSeams>();
        form = std::make_unique<TMainForm>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void closeWindow()
    {
        form.reset();
        seams.reset();
    }

    TempDir dir;
    std::unique_ptr<WindowSeams> seams;
    std::unique_ptr<TMainForm> form;
};
