// Icon files through the real window: the entry list, the captions, each
// choice decoded and converted at once, and the refusals with a beep.

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "app/BildConvUnit.h"
#include "app/picture_view.h"
#include "gui/window_support.h"
#include "support/icon_builder.h"

using namespace icon_builder;

namespace {
// The bytes go out through dir.file, which takes a std::string, while the window needs a QString,
// so the path handed back comes from pathIn for the same name.
QString writeBytes(const TempDir& dir, const QString& name, const Bytes& bytes)
{
    writeFile(dir.file(name.toStdString()), bytes);
    return pathIn(dir, name);
}

// Three entries: 16 x 16 at 8 bits (all palette entry 1, mid grey), 32 x 32 at
// 32 bits (black), 48 x 48 at 32 bits (white but for a dark top-left pixel).
Bytes threeEntries()
{
    // Each pixel holds the palette index 1, so the picture is an even 120 grey. That lies between
    // the first two threshold bars, 64 and 128, and so must convert to the grey level 85.
    BitmapData small(16, 16, 8);
    small.palette(1, 120, 120, 120);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) small.pixel(x, y, 1);
    // Nothing is drawn into this entry; it is there as a step between the first and the last,
    // which the key presses below have to pass.
    BitmapData medium(32, 32, 32);
    BitmapData large(48, 48, 32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) large.colour(x, y, 255, 255, 255);
    // Three different channel values make a swapped order visible: 10, 20 and 30 are 0x0A, 0x14
    // and 0x1E, read back below as 0x0A141E. All three lie under the first bar at 64, so this
    // pixel converts to black beside white neighbours.
    large.colour(0, 0, 10, 20, 30);
    return IconFile().add(bitmapEntry(small)).add(bitmapEntry(medium)).add(bitmapEntry(large)).bytes();
}
}  // namespace

// Writes small icon files, picks them through the dialog seam and reads the results off the form's
// controls and bitmaps. QTest calls init and cleanup around each test function and each data row,
// so no test relies on a window state left by another. Within a test the order counts:
// seams->choose sets the answer first, then the click on LadeButton opens the dialog and loads.
class IconWindowTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void entriesAreListedAndTheLastIsShownAndConverted()
    {
        // The upper-case ending checks that an icon file is recognised whatever the case of its
        // extension.
        const QString path = writeBytes(dir, "three.ICO", threeEntries());
        seams->choose(path, 2);
        // Filling the list raises no change: each entry would be decoded and
        // converted on its way, once per entry of a file of thousands.
        QSignalSpy changes(form->IconSelCombo, &QComboBox::currentIndexChanged);
        form->LadeButton->click();
        QCOMPARE(changes.count(), 0);
        QCOMPARE(seams->messages, QStringList());
        QVERIFY(form->IconSelBox->isVisible());
        QCOMPARE(form->IconSelCombo->count(), 3);
        QCOMPARE(form->IconSelCombo->itemText(0), QStringLiteral("16x16 colors 8 bit"));
        QCOMPARE(form->IconSelCombo->itemText(1), QStringLiteral("32x32 colors 32 bit"));
        QCOMPARE(form->IconSelCombo->itemText(2), QStringLiteral("48x48 colors 32 bit"));
        // The last entry is chosen after a load, not the first, and the captions and the picture
        // below all follow from it.
        QCOMPARE(form->IconSelCombo->currentIndex(), 2);
        QCOMPARE(form->windowTitle(), path + " 48x48 colors 32 bit");
        // For an icon the frame shows the file name alone, while the window's caption carries the
        // whole path.
        QCOMPARE(form->Bilderrrahmen->title(), QStringLiteral("three.ICO 48x48 colors 32 bit"));
        QVERIFY(form->StabarPanels[2]->text().startsWith("Size: 48x48 ab Buf["));
        QCOMPARE(form->srcBitmap()->width(), 48);
        QCOMPARE(form->srcBitmap()->pixel(0, 0), TColor{0x0A141E});
        QCOMPARE(form->TheImage->pictureSize(), QSize(48, 48));
        QCOMPARE(form->fitBitmap().width(), 48);
        // An icon converts at once, also while the bars are still hidden.
        QVERIFY(!form->ConvPanel->isVisible());
        QCOMPARE(form->greyBitmap().width(), 48);
        // At 48 x 48 the picture keeps its size in the fit bitmap, so source pixels stay in place:
        // (0, 0) is the dark one and (1, 0) is already white.
        QCOMPARE(form->greyBitmap().pixel(0, 0), greyColor(0));
        QCOMPARE(form->greyBitmap().pixel(1, 0), greyColor(255));
    }

    void laterChoiceDecodesAgainAndKeepsBothCaptions()
    {
        const QString path = writeBytes(dir, "three.ico", threeEntries());
        seams->choose(path);
        form->LadeButton->click();
        form->IconSelCombo->setFocus();
        // Real key presses move the choice from 2 over 1 to 0, so the change signal takes the same
        // way as for a user, and the 32 x 32 entry is decoded in between.
        QTest::keyClick(form->IconSelCombo, Qt::Key_Up);
        QTest::keyClick(form->IconSelCombo, Qt::Key_Up);
        QCOMPARE(form->IconSelCombo->currentIndex(), 0);
        QCOMPARE(form->StabarPanels[2]->text().left(17), QStringLiteral("Size: 16x16 ab Bu"));
        QCOMPARE(form->srcBitmap()->width(), 16);
        QCOMPARE(form->srcBitmap()->pixel(3, 3), rgb(120, 120, 120));
        // The bars still stand at 64, 128 and 192, and 120 falls into the second of the four
        // ranges.
        QCOMPARE(form->greyBitmap().pixel(3, 3), greyColor(85));
        // Both captions still name the entry shown at load time, although the 16 x 16 one is now
        // in the view; only the status panel follows the choice.
        QCOMPARE(form->windowTitle(), path + " 48x48 colors 32 bit");
        QCOMPARE(form->Bilderrrahmen->title(), QStringLiteral("three.ico 48x48 colors 32 bit"));

        // A picture load afterwards keeps the window's caption and hides the chooser.
        seams->choose(writePicture(dir, "p.png", solidImage(3, 3, qRgb(1, 1, 1))));
        form->LadeButton->click();
        QCOMPARE(form->windowTitle(), path + " 48x48 colors 32 bit");
        QVERIFY(!form->IconSelBox->isVisible());
        QCOMPARE(form->IconSelCombo->count(), 0);
    }

    void refusalsBeepAndKeepThePreviousPicture_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The length is given because the array holds zero bytes, at which a plain string would
        // end. The last two bytes are the entry count.
        QTest::newRow("count of 0") << QByteArray("\0\0\1\0\0\0", 6);
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("3 bytes") << QByteArray("\0\0\1", 3);
        // 524288 bytes are 512 KiB, so this file is one byte above that.
        QTest::newRow("524289 bytes") << QByteArray(524289, '\1');
    }
    void refusalsBeepAndKeepThePreviousPicture()
    {
        QFETCH(QByteArray, content);
        // A picture is loaded first, so that there is something to keep and the chooser is hidden
        // before the refusal.
        seams->choose(writePicture(dir, "p.png", solidImage(3, 3, qRgb(1, 1, 1))));
        form->LadeButton->click();
        const QString path = pathIn(dir, "bad.ico");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing writes out what QFile still buffers; without it the window could read a shorter
        // file than the row describes.
        file.close();
        seams->choose(path);
        form->LadeButton->click();
        QCOMPARE(seams->beeps, 1);
        QCOMPARE(seams->messages, QStringList());
        // The chooser comes back with an empty list, although the picture load had hidden it.
        QVERIFY(form->IconSelBox->isVisible());
        QCOMPARE(form->IconSelCombo->count(), 0);
        QCOMPARE(form->srcBitmap()->width(), 3);
        QCOMPARE(form->windowTitle(), QStringLiteral("Dorvi Bilderkonverter"));
        // The source stays 3 wide, but the fit bitmap is expected at its full width of 128: it no
        // longer holds the fitted previous picture.
        QCOMPARE(form->fitBitmap().width(), 128);
    }

    void missingIconFileShowsTheFileError()
    {
        seams->choose(pathIn(dir, "none.ico"));
        form->LadeButton->click();
        // A file that cannot be found is reported in words and without a beep, unlike a file that
        // is there but refused.
        QCOMPARE(seams->messages, QStringList{"File not found."});
        QCOMPARE(seams->beeps, 0);
        QVERIFY(form->IconSelBox->isVisible());
    }

    void theSampleIconsLoad()
    {
        for (const char* name : {"dorvi.ico", "depths.ico"}) {
            seams->choose(QStringLiteral(DORVI_SOURCE_DIR "/samples/") + name);
            form->LadeButton->click();
            QCOMPARE(seams->messages, QStringList());
            // More than one entry is needed for the loop: the load leaves the last one chosen, so
            // going to 0 and then upwards makes each step a real change that decodes and converts.
            QVERIFY(form->IconSelCombo->count() > 1);
            for (int i = 0; i < form->IconSelCombo->count(); ++i) {
                form->IconSelCombo->setCurrentIndex(i);
                QVERIFY(!form->greyBitmap().empty());
            }
        }
    }
};

QTEST_MAIN(IconWindowTest)
#include "icon_window_test.moc"
