// The grey converter button, the live threshold bars and both outputs,
// driven through the real window.

#include <QFile>
#include <QFrame>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "app/BildConvUnit.h"
#include "app/picture_view.h"
#include "convert/grey.h"
#include "gui/window_support.h"
#include "input/decode.h"
#include "input/fit.h"
#include "output/bmp_writer.h"
#include "output/include_writer.h"

namespace {
// Drives the real window: a test queues a path with seams->choose, clicks a button that would open
// a dialog, then checks the grey bitmap, the shown image or the written file. The queued path must
// come before the click that uses it. Offered names and error messages are collected in seams.
// readAll gives empty bytes when a file cannot be opened, so a missing output fails the comparison
// with the expected content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// 40 x 20: the left half brightness 100, the right half 192, right at the
// boundary of the first bar's start threshold (191).
QImage twoHalves()
{
    // The leading :: is needed: the function of the same name in this namespace would hide the
    // shared helper with four arguments.
    return ::twoHalves(40, 20, 100, 192);
}
}  // namespace

// QObject has to stay the first base class, as moc requires.
class ConvertOutputWindowTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    // QtTest runs init before and cleanup after each test function and each data row, so no loaded
    // picture or bar position carries over.
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void converterButtonBeforeAnyLoadOnlyShowsTheBars()
    {
        QTest::mouseClick(form->grButton, Qt::LeftButton);
        QVERIFY(form->ConvPanel->isVisible());
        QVERIFY(form->E1->isVisible());
        QVERIFY(form->ZielImage->image().isNull());
        QCOMPARE(form->greyBitmap().width(), 0);
    }

    void converterButtonConvertsAndBarsReconvertAtOnce()
    {
        seams->choose(writePicture(dir, "halves.png", twoHalves()));
        form->LadeButton->click();
        QTest::mouseClick(form->grButton, Qt::LeftButton);
        QCOMPARE(form->greyBitmap().width(), 40);
        QCOMPARE(form->greyBitmap().height(), 20);
        // Each threshold a pixel exceeds adds 85: brightness 100 passes one and gives 85, 192
        // passes all three and gives 255.
        QCOMPARE(form->greyBitmap().pixel(0, 0), greyColor(85));
        QCOMPARE(form->greyBitmap().pixel(39, 0), greyColor(255));
        QCOMPARE(form->ZielImage->image().pixel(255, 0), qRgb(255, 255, 255));

        // One step up raises the first threshold to 192: the right half drops a level.
        form->E1->setFocus();
        QTest::keyClick(form->E1, Qt::Key_Up);
        // A bar's threshold is 255 minus its value, so 63 means 192. The comparison is strict: 192
        // no longer passes and falls from 255 to 170.
        QCOMPARE(form->E1->value(), 63);
        QCOMPARE(form->greyBitmap().pixel(39, 0), greyColor(170));
        QCOMPARE(form->ZielImage->image().pixel(255, 0), qRgb(170, 170, 170));

        // Dragging the third bar's thumb to the top converts on the way; threshold 255 passes nothing.
        const QPoint thumb(8, 24 + (417 - 34) * 192 / 255);
        // The press must land on the thumb: 383 * 192 / 255 is 288 in integers, plus 24 gives y =
        // 312 for the start value 192.
        QTest::mousePress(form->E3, Qt::LeftButton, {}, thumb);
        QTest::mouseMove(form->E3, QPoint(8, 40));
        // Far above the bar the value must stop at its minimum 0, which is threshold 255.
        QTest::mouseMove(form->E3, QPoint(8, -200));
        QTest::mouseRelease(form->E3, Qt::LeftButton, {}, QPoint(8, -200));
        QCOMPARE(form->E3->value(), 0);
        QCOMPARE(form->greyBitmap().pixel(0, 0), greyColor(0));
    }

    void loadLeavesTheResultUntilTheNextConversion()
    {
        seams->choose(writePicture(dir, "halves.png", twoHalves()));
        form->LadeButton->click();
        form->grButton->click();
        const Picture before = form->greyBitmap();
        const QImage shown = form->ZielImage->image();
        // Differs in size and colour from the first picture, so any early refresh of the result
        // would show.
        seams->choose(writePicture(dir, "black.png", solidImage(7, 3, qRgb(0, 0, 0))));
        form->LadeButton->click();
        QCOMPARE(form->greyBitmap(), before);
        QCOMPARE(form->ZielImage->image(), shown);
        form->grButton->click();
        QCOMPARE(form->greyBitmap().width(), 7);
    }

    void outputsThroughTheDialogsEqualTheCoreOutput()
    {
        const QString source = writePicture(dir, "logo.small.png", twoHalves());
        seams->choose(source);
        form->LadeButton->click();
        form->grButton->click();

        const QString inc = pathIn(dir, "chosen");
        seams->choose(inc + ".inc");
        form->CButton->click();
        // The offered name keeps only what precedes the first dot: logo.small.png gives logo.inc.
        QCOMPARE(seams->offered.last(), QStringLiteral("logo.inc"));

        const QString bmp = pathIn(dir, "grey");
        seams->choose(bmp + ".bmp");
        form->StoreButton->click();
        QCOMPARE(seams->offered.last(), QString());  // never preset
        QCOMPARE(seams->messages, QStringList());

        // The same pipeline through the core alone.
        const Picture src = DecodePictureFile(source.toStdString());
        Picture fit;
        GreyPicture grey;
        FitPicture(src, fit);
        // The default Thresholds must match the bars' start positions; changing only one of them
        // breaks the comparisons below.
        quantizeToGrey(fit, grey, Thresholds{});
        // The array takes its name from the chosen output file, the opening comment from the
        // loaded picture's path.
        const std::string text = includeText(grey, source.toStdString(), "chosen");
        QCOMPARE(readAll(inc + ".inc"), QByteArray::fromStdString(text));
        const std::vector<unsigned char> bytes = bmpBytes(grey);
        // The length is passed explicitly because bitmap data contains zero bytes, at which a
        // plain C string would end.
        QCOMPARE(readAll(bmp + ".bmp"), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<qsizetype>(bytes.size())));
    }

    void outputsBeforeAnyLoad()
    {
        seams->choose(pathIn(dir, "mypicture.inc"));
        form->CButton->click();
        // With no picture to name it after, the window offers this fixed name, which here equals
        // the chosen one.
        QCOMPARE(seams->offered.last(), QStringLiteral("mypicture.inc"));
        const QByteArray text = readAll(pathIn(dir, "mypicture.inc"));
        QVERIFY(text.startsWith("/*  Picture from nofile  */\r\nconst char mypicture[] = \r\n"));
        QCOMPARE(text.count("\r\n"), 9);

        // The old content proves that the file is really emptied: storing without a picture leaves
        // 0 bytes and reports nothing.
        QFile existing(pathIn(dir, "old.bmp"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("previous content");
        existing.close();
        seams->choose(pathIn(dir, "old.bmp"));
        form->StoreButton->click();
        QCOMPARE(QFileInfo(pathIn(dir, "old.bmp")).size(), 0);
        QCOMPARE(seams->messages, QStringList());
    }

    // QtTest calls this first and runs the test once per row. Column names and types must match
    // the QFETCH lines. The rows rely on Linux: /dev/full opens normally but fails each write for
    // lack of space, and a folder such as /tmp cannot be opened for writing.
    void writeFailuresReachTheFailureDisplay_data()
    {
        QTest::addColumn<bool>("include");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("include on a full disk") << true << "/dev/full"
                                                << "Disk full.";
        QTest::newRow("include in a missing folder") << true << "/nonexistent-dorvi/x.inc"
                                                     << "Invalid filename.";
        QTest::newRow("include over a folder") << true << "/tmp"
                                               << "File access denied.";
        QTest::newRow("bmp on a full disk") << false << "/dev/full"
                                            << "Stream write error.";
        QTest::newRow("bmp in a missing folder") << false << "/nonexistent-dorvi/x.bmp"
                                                 << "Cannot create file /nonexistent-dorvi/x.bmp.";
    }
    void writeFailuresReachTheFailureDisplay()
    {
        QFETCH(bool, include);
        QFETCH(QString, path);
        QFETCH(QString, message);
        seams->choose(writePicture(dir, "halves.png", twoHalves()));
        form->LadeButton->click();
        form->grButton->click();
        // Queued only now, since the earlier choice was for the load.
        seams->choose(path);
        (include ? form->CButton : form->StoreButton)->click();
        // Comparing whole lists also checks that the failure is shown exactly once.
        QCOMPARE(seams->messages, QStringList{message});
        QCOMPARE(seams->captions, QStringList{"Dorvi Bilderkonverter"});
        // The window goes on working.
        form->E2->setValue(100);
        // Moving the second bar converts again, so a bitmap of full width shows the picture
        // survived the failed write.
        QCOMPARE(form->greyBitmap().width(), 40);
    }
};

// The .moc include must follow the class, because a Q_OBJECT class defined in a .cpp file gets its
// generated code that way.
QTEST_MAIN(ConvertOutputWindowTest)
#include "convert_output_window_test.moc"
