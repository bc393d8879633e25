// The pixel probe's arithmetic, the views' drawn sizes, real mouse movements
// over both views, and files dropped on the window.

#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include "app/BildConvUnit.h"
#include "app/picture_view.h"
#include "app/pixel_probe.h"
#include "gui/window_support.h"
#include "input/decode.h"
#include "input/source_view.h"

// Checks how a mouse position over a view turns into a picture pixel and a status text, how large
// a picture is drawn, and what dropped files do. The first three tests call free functions with
// tables of hand-worked values; the later ones drive the window through its buttons and through
// events sent by sendMove and drop. The chosen path has to be set before the load button is
// clicked, and the window tests share the form and the recorded messages that the fixture
// provides.
class ProbeAndDropTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around every test function and every data row, so the table
    // tests open the window too.
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void probedPoint_data()
    {
        QTest::addColumn<int>("srcWidth");
        QTest::addColumn<QPoint>("mouse");
        QTest::addColumn<QPoint>("probed");
        // The factor is the picture's width over 256, here 640 / 256 = 2.5, and exact halves go to
        // the even neighbour: 2.5 to 2, but 7.5 to 8.
        QTest::newRow("factor 2.5 at (1,1): 2.5 goes to 2") << 640 << QPoint(1, 1) << QPoint(2, 2);
        QTest::newRow("factor 2.5 at (3,3): 7.5 goes to 8") << 640 << QPoint(3, 3) << QPoint(8, 8);
        QTest::newRow("factor 2.5 at (100,50)") << 640 << QPoint(100, 50) << QPoint(250, 125);
        // 100 / 256 = 0.390625 gives 12.5 and 37.5, which go to 12 and 38; a plain round-half-up
        // would give 13 for the first.
        QTest::newRow("factor 0.390625, both halfway") << 100 << QPoint(32, 96) << QPoint(12, 38);
        QTest::newRow("narrow picture: width alone decides") << 100 << QPoint(40, 160) << QPoint(16, 62);
        // The point is not clamped to the picture: row 200 * 2.5 = 500 comes back as it is, and so
        // do negative results.
        QTest::newRow("below the shown picture") << 640 << QPoint(10, 200) << QPoint(25, 500);
        QTest::newRow("held outside: negative") << 640 << QPoint(-3, -1) << QPoint(-8, -2);
    }
    void probedPoint()
    {
        QFETCH(int, srcWidth);
        QFETCH(QPoint, mouse);
        QFETCH(QPoint, probed);
        const ProbePoint p = probePoint(mouse.x(), mouse.y(), srcWidth);
        QCOMPARE(QPoint(p.column, p.row), probed);
    }

    // The text names the mouse position in the view, while the colour comes from the scaled pixel:
    // 100/50 reads pixel (250,125). Positions that map outside the 640 x 480 picture read white.
    void probeText_data()
    {
        QTest::addColumn<QPoint>("mouse");
        QTest::addColumn<QString>("text");
        QTest::newRow("pure red pixel") << QPoint(100, 50) << "100/50 R:255 G:0 B:0";
        QTest::newRow("other colour") << QPoint(0, 0) << "0/0 R:1 G:2 B:3";
        QTest::newRow("outside reads white") << QPoint(10, 200) << "10/200 R:255 G:255 B:255";
        QTest::newRow("negative as it comes") << QPoint(-5, 7) << "-5/7 R:255 G:255 B:255";
    }
    void probeText()
    {
        QFETCH(QPoint, mouse);
        QFETCH(QString, text);
        Picture picture(640, 480, rgb(1, 2, 3));
        picture.setPixel(250, 125, rgb(255, 0, 0));
        // The leading :: is needed because the test slot of the same name hides the free function.
        QCOMPARE(::probeText(sourceViews(picture), mouse.x(), mouse.y()), text);
    }

    void drawnSize_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("drawn");
        QTest::newRow("640x480") << QSize(640, 480) << QSize(256, 192);
        QTest::newRow("480x640") << QSize(480, 640) << QSize(240, 320);
        // The tighter side sets the scale: 330 * 256 / 300 = 281.6, and the fraction is dropped,
        // not rounded.
        QTest::newRow("300x330") << QSize(300, 330) << QSize(256, 281);
        QTest::newRow("128x160 fills the view") << QSize(128, 160) << QSize(256, 320);
        // Exact arithmetic gives 320 * 3 / 5 = 192; the expected 191 pins the cut of a value that
        // falls just short of it, so reordering the calculation can change this row.
        QTest::newRow("3x5 cut toward zero") << QSize(3, 5) << QSize(191, 320);
        QTest::newRow("1x1") << QSize(1, 1) << QSize(256, 256);
        QTest::newRow("100x400") << QSize(100, 400) << QSize(80, 320);
        QTest::newRow("a side of 0 shows nothing") << QSize(0, 5) << QSize(0, 0);
    }
    void drawnSize()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, drawn);
        QCOMPARE(::drawnSize(picture.width(), picture.height(), 256, 320), drawn);
    }

    void mouseMovesOverBothViewsReportTheLoadedPicture()
    {
        QTest::mouseMove(form->TheImage, QPoint(5, 5));
        QCOMPARE(form->StabarPanels[0]->text(), QString());  // nothing before the first load

        // At a width of 640 the factor is 2.5, so the mouse at (100,50) hits exactly the one red
        // pixel.
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(qRgb(0, 0, 255));
        image.setPixel(250, 125, qRgb(255, 0, 0));
        seams->choose(writePicture(dir, "red.png", image));
        form->LadeButton->click();
        form->grButton->click();

        sendMove(form->TheImage, QPoint(100, 50));
        QCOMPARE(form->StabarPanels[0]->text(), QStringLiteral("100/50 R:255 G:0 B:0"));
        // Over the grey result the probe still reads the loaded picture.
        sendMove(form->ZielImage, QPoint(10, 10));
        QCOMPARE(form->StabarPanels[0]->text(), QStringLiteral("10/10 R:0 G:0 B:255"));
        // Row 200 maps to 500, below the 480 rows of the picture, hence white.
        sendMove(form->ZielImage, QPoint(10, 200));
        QCOMPARE(form->StabarPanels[0]->text(), QStringLiteral("10/200 R:255 G:255 B:255"));
        QCOMPARE(form->StabarPanels[1]->text(), QString());
    }

    // The page reads its probe text off the colours it keeps with the views;
    // the window reads the loaded picture. Both say the same at every point.
    void windowAndPageProbeTextsAgree()
    {
        QImage image(300, 200, QImage::Format_RGB32);
        // Each row has its own green value and neighbouring columns differ in red, so a probe that
        // is off by one pixel changes the text.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y, (x * y) % 251));
        const QString path = writePicture(dir, "pattern.png", image);
        seams->choose(path);
        form->LadeButton->click();
        const SourceViews page = sourceViews(DecodePictureFile(path.toStdString()));
        // The factor is 300 / 256, so (255,169) lands on (299,198) near the far corner, and
        // (200,300) lands below the picture, where both sides must agree on the outside colour.
        for (const QPoint at :
             {QPoint(0, 0), QPoint(1, 1), QPoint(127, 99), QPoint(255, 169), QPoint(200, 300)}) {
            sendMove(form->TheImage, at);
            QCOMPARE(form->StabarPanels[0]->text(),
                     QString::fromStdString(::probeText(at.x(), at.y(), page.probe.pixel(at.x(), at.y()))));
        }
    }

    void droppedFileLoadsLikeTheOpenDialog()
    {
        const QString first = writePicture(dir, "first.png", solidImage(30, 20, qRgb(9, 9, 9)));
        const QString second = writePicture(dir, "second.png", solidImage(5, 5, qRgb(9, 9, 9)));
        // Of several dropped files the first is the one loaded.
        drop({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
        QCOMPARE(form->Bilderrrahmen->title(), first + " 30x20");
        QCOMPARE(form->sourceName(), first.toStdString());

        // A URL that is not a local file leaves the loaded picture in place.
        drop({QUrl("https://example.com/picture.png")});
        QCOMPARE(form->sourceName(), first.toStdString());

        drop({QUrl::fromLocalFile(pathIn(dir, "missing.png"))});
        // Comparing the whole list also shows that the earlier drops reported nothing.
        QCOMPARE(seams->messages, QStringList{"File not found."});
    }

private:
    static void sendMove(QWidget* view, QPoint at)
    {
        // sendEvent delivers the move before it returns, so callers can read the status panel
        // straight away; no button is held.
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }

    void drop(const QList<QUrl>& urls)
    {
        // Both events only point to this data, so it must outlive the two sendEvent calls.
        QMimeData data;
        data.setUrls(urls);
        const QPointF at(100, 100);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        // As in a real drag, a window that refuses the enter event never gets the drop.
        if (!enter.isAccepted()) return;
        QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &dropEvent);
    }
};

// Supplies a main with the QApplication that widgets need; the moc file is included after it
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(ProbeAndDropTest)
#include "probe_and_drop_test.moc"
