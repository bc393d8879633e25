// The window driven for real under the offscreen platform: start state, layout,
// loading through the dialog seam, failures, conversion and both outputs.

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QtTest>

#include "app/BildConvUnit.h"
#include "app/picture_view.h"
#include "convert/grey.h"
#include "gui/window_support.h"
#include "input/decode.h"
#include "input/fit.h"
#include "output/bmp_writer.h"
#include "output/include_writer.h"

// Drives the form by clicks, keys and resizing, with the dialogs and messages answered and
// recorded by the seams object, and compares controls, captions and bitmaps afterwards. A load
// goes from the chosen name through decoding to the view and the fit bitmap; the grey bitmap stays
// empty until a conversion. Failure tests first load a good picture, since only then can they tell
// what is kept and what has already been replaced. QObject must stay the first base class, as moc
// demands.
class MainWindowTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void startState()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Dorvi Bilderkonverter"));
        // The panel with the bars stays hidden until the grey button is clicked.
        QVERIFY(!form->ConvPanel->isVisible());
        // The chooser is visible though its list is empty; it is the load of an ordinary picture
        // that hides it.
        QVERIFY(form->IconSelBox->isVisible());
        QCOMPARE(form->IconSelBox->title(), QStringLiteral("enthaltene Icons"));
        QCOMPARE(form->IconSelCombo->count(), 0);
        QCOMPARE(form->IconSelCombo->currentText(), QString());
        QCOMPARE(form->Bilderrrahmen->title(), QString());
        QCOMPARE(form->ZielBox->title(), QStringLiteral("4 Graustufen"));
        QVERIFY(form->TheImage->image().isNull());
        QVERIFY(form->ZielImage->image().isNull());
        for (QLabel* panel : form->StabarPanels) QCOMPARE(panel->text(), QString());
        // The three bars cut the brightness range into four parts, one for each grey level of the
        // result.
        QCOMPARE(form->E1->value(), 64);
        QCOMPARE(form->E2->value(), 128);
        QCOMPARE(form->E3->value(), 192);
        // These two names stand in until a load sets them, so they can be read before any file was
        // chosen.
        QCOMPARE(form->sourceName(), std::string("nofile"));
        QCOMPARE(form->baseName(), std::string("mypicture"));
        // Before the first load the source is a null pointer, whereas the grey and fit bitmaps
        // exist and have a width of 0. Code that reads the source has to check the pointer.
        QVERIFY(!form->srcBitmap());
        QCOMPARE(form->greyBitmap().width(), 0);
        QCOMPARE(form->fitBitmap().width(), 0);
        QCOMPARE(form->LadeButton->text(), QStringLiteral("Bild Laden"));
        QCOMPARE(form->grButton->text(), QStringLiteral("Grau-Konverter"));
        QCOMPARE(form->StoreButton->text(), QStringLiteral("Bild speichern"));
        // The caption has two blanks after the C, and the comparison is exact.
        QCOMPARE(form->CButton->text(), QStringLiteral("C  erzeugen (.inc)"));
    }

    void layout_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry");
        // Positions are relative to the parent control. At the starting size the panel ends at the
        // window's right edge, 571 + 101 = 672, and on top of the status bar at 448. It has this
        // geometry even while hidden.
        QTest::newRow("ConvPanel") << "ConvPanel" << QRect(571, 0, 101, 448);
        QTest::newRow("E1") << "E1" << QRect(16, 24, 17, 417);
        QTest::newRow("E2") << "E2" << QRect(40, 24, 17, 417);
        QTest::newRow("E3") << "E3" << QRect(64, 24, 17, 417);
        QTest::newRow("Bilderrrahmen") << "Bilderrrahmen" << QRect(8, 8, 273, 393);
        QTest::newRow("TheImage") << "TheImage" << QRect(8, 16, 256, 320);
        QTest::newRow("IconSelBox") << "IconSelBox" << QRect(2, 344, 269, 47);
        QTest::newRow("IconSelCombo") << "IconSelCombo" << QRect(8, 16, 257, 21);
        // 448 + 25 = 473, the window's full height.
        QTest::newRow("Stabar") << "Stabar" << QRect(0, 448, 672, 25);
        QTest::newRow("ZielBox") << "ZielBox" << QRect(289, 8, 273, 345);
        QTest::newRow("ZielImage") << "ZielImage" << QRect(8, 16, 256, 320);
        QTest::newRow("LadeButton") << "LadeButton" << QRect(288, 360, 129, 25);
        QTest::newRow("grButton") << "grButton" << QRect(432, 360, 129, 25);
        QTest::newRow("StoreButton") << "StoreButton" << QRect(288, 400, 129, 25);
        QTest::newRow("CButton") << "CButton" << QRect(432, 400, 129, 25);
        // The status bar's panels, edge to edge: 150, 250 and the rest.
        QTest::newRow("status panel 0") << "panel 0" << QRect(0, 2, 150, 23);
        QTest::newRow("status panel 1") << "panel 1" << QRect(150, 2, 250, 23);
        QTest::newRow("status panel 2") << "panel 2" << QRect(400, 2, 272, 23);
    }
    void layout()
    {
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        // The rows name their control by text because the window does not exist yet when the table
        // is built in a fixed form. A name without an entry here would give a null pointer at the
        // comparison, so a new row needs a new entry too.
        const QMap<QString, QWidget*> controls{{"ConvPanel", form->ConvPanel},
                                               {"E1", form->E1},
                                               {"E2", form->E2},
                                               {"E3", form->E3},
                                               {"Bilderrrahmen", form->Bilderrrahmen},
                                               {"TheImage", form->TheImage},
                                               {"IconSelBox", form->IconSelBox},
                                               {"IconSelCombo", form->IconSelCombo},
                                               {"Stabar", form->Stabar},
                                               {"ZielBox", form->ZielBox},
                                               {"ZielImage", form->ZielImage},
                                               {"LadeButton", form->LadeButton},
                                               {"grButton", form->grButton},
                                               {"StoreButton", form->StoreButton},
                                               {"CButton", form->CButton},
                                               {"panel 0", form->StabarPanels[0]},
                                               {"panel 1", form->StabarPanels[1]},
                                               {"panel 2", form->StabarPanels[2]}};
        QCOMPARE(controls.value(control)->geometry(), geometry);
    }

    void sizeLimitsAndResizing()
    {
        QCOMPARE(form->size(), QSize(672, 473));
        // The starting size is also the smallest one; the largest allows 20 pixels more in width
        // and 100 more in height.
        QCOMPARE(form->minimumSize(), QSize(672, 473));
        QCOMPARE(form->maximumSize(), QSize(692, 573));
        // A size far beyond the limit is cut to the maximum, not refused.
        form->resize(2000, 2000);
        QCOMPARE(form->size(), QSize(692, 573));
        // Only the threshold panel and the status bar follow the window.
        QCOMPARE(form->ConvPanel->geometry(), QRect(591, 0, 101, 548));
        // The bar moves down by the 100 pixels gained and widens by 20. Its last panel takes up
        // the whole gain in width, from 272 to 292, while the other two keep theirs.
        QCOMPARE(form->Stabar->geometry(), QRect(0, 548, 692, 25));
        QCOMPARE(form->StabarPanels[2]->geometry(), QRect(400, 2, 292, 23));
        QCOMPARE(form->ZielBox->geometry(), QRect(289, 8, 273, 345));
        QCOMPARE(form->CButton->geometry(), QRect(432, 400, 129, 25));
        // The bars inside the panel keep their height of 417 even though the panel itself grows.
        QCOMPARE(form->E1->geometry(), QRect(16, 24, 17, 417));
        // The way back shows that the lower limit holds as well, after the window had been
        // enlarged.
        form->resize(10, 10);
        QCOMPARE(form->size(), QSize(672, 473));
    }

    void tabOrderRunsThroughBarsComboAndButtons()
    {
        form->grButton->click();  // shows the bars, which then take focus too
        QList<QWidget*> expected{form->E1,         form->E2,       form->E3,          form->IconSelCombo,
                                 form->LadeButton, form->grButton, form->StoreButton, form->CButton};
        // The walk starts on the first expected control, which is why the loop begins at index 1.
        form->E1->setFocus();
        QWidget* current = form->E1;
        for (int i = 1; i < expected.size(); ++i) {
            current = current->nextInFocusChain();
            // The focus chain runs through all widgets, also labels and frames. Those that Tab
            // would not stop at are passed over: no tab focus, not visible, or handing their focus
            // to another widget. The chain is a ring, so the search comes to an end at the latest
            // when it is back at a control that qualifies.
            while (!(current->focusPolicy() & Qt::TabFocus) || !current->isVisible() ||
                   current->focusProxy() != nullptr)
                current = current->nextInFocusChain();
            QCOMPARE(current, expected[i]);
        }
    }

    void dialogsCarryTheirFilters()
    {
        // The order matters: the filter numbers used with the seam count from 1 in this list, so 2
        // means the icons and 3 all files.
        QCOMPARE(form->OpenDialog.qtFilters(),
                 QStringList({"Bilder (*.bmp *.jpg *.png *.tif)", "Icons (*.ico)", "alles (*.*)"}));
        QCOMPARE(form->BildSaveDialog.qtFilters(), QStringList({"BMP Datei (*.bmp)", "sonstig (*.*)"}));
        QCOMPARE(form->CSaveDialog.qtFilters(), QStringList({"Include Files (*.inc)", "other (*.*)"}));
        // Opening adds no extension to a typed name, while both saving dialogs have one of their
        // own.
        QCOMPARE(form->OpenDialog.DefaultExt(), QString());
        QCOMPARE(form->BildSaveDialog.DefaultExt(), QStringLiteral("bmp"));
        QCOMPARE(form->CSaveDialog.DefaultExt(), QStringLiteral("inc"));
    }

    void typingIntoTheEmptyComboChangesNothing()
    {
        QTest::keyClicks(form->IconSelCombo, "48x48");
        // Return after the text must not turn it into an entry or start a decoding, even though it
        // looks like an entry's size.
        QTest::keyClick(form->IconSelCombo, Qt::Key_Return);
        QVERIFY(!form->srcBitmap());
        QCOMPARE(form->StabarPanels[2]->text(), QString());
        QCOMPARE(seams->messages, QStringList());
    }

    void loadShowsAndFitsThePicture()
    {
        // The name has two dots on purpose: the base name ends at the first one, so "cat" is
        // expected below and not "cat.small".
        const QString path = writePicture(dir, "cat.small.png", twoHalves(640, 480, 100, 200));
        seams->choose(path);
        QTest::mouseClick(form->LadeButton, Qt::LeftButton);
        QCOMPARE(seams->messages, QStringList());
        QCOMPARE(form->Bilderrrahmen->title(), path + " 640x480");
        // The view is 256 x 320. The width decides here: 256 / 640 = 0.4, and 480 x 0.4 = 192.
        QCOMPARE(form->TheImage->drawnPictureSize(), QSize(256, 192));
        // The view holds the picture at its drawn size only, not a second full copy.
        QCOMPARE(form->TheImage->pictureSize(), QSize(640, 480));
        QCOMPARE(form->TheImage->image().size(), QSize(256, 192));
        // Opposite corners lie deep inside the two even halves, so scaling cannot mix their
        // colours.
        QCOMPARE(form->TheImage->image().pixel(0, 0), qRgb(100, 100, 100));
        QCOMPARE(form->TheImage->image().pixel(255, 191), qRgb(200, 200, 200));
        // The fit bitmap has a smaller frame of 128 x 160: 128 / 640 = 0.2, and 480 x 0.2 = 96.
        QCOMPARE(form->fitBitmap().width(), 128);
        QCOMPARE(form->fitBitmap().height(), 96);
        QCOMPARE(form->baseName(), std::string("cat"));
        QCOMPARE(form->sourceName(), path.toStdString());
        QVERIFY(!form->IconSelBox->isVisible());
        // A load does not convert.
        QCOMPARE(form->greyBitmap().width(), 0);
        QVERIFY(form->ZielImage->image().isNull());
    }

    void cancelChangesNothing()
    {
        // A cancelled dialog must leave even the chooser and the source name as they were at the
        // start.
        seams->cancel();
        QTest::mouseClick(form->LadeButton, Qt::LeftButton);
        QVERIFY(form->IconSelBox->isVisible());
        QCOMPARE(form->sourceName(), std::string("nofile"));
        QCOMPARE(form->fitBitmap().width(), 0);
    }

    void openDialogRemembersConfirmedNameAndFilter()
    {
        const QString path = writePicture(dir, "a.png", solidImage(4, 4, qRgb(1, 2, 3)));
        seams->choose(path, 3);
        form->LadeButton->click();
        // Cancelling twice is needed: the second dialog shows that the confirmed name was kept,
        // the third that a cancel in between did not overwrite it.
        seams->cancel();
        form->LadeButton->click();
        seams->cancel();
        form->LadeButton->click();
        // The seam records what each dialog was opened with: first no name and filter 1, then
        // twice the confirmed path and filter 3.
        QCOMPARE(seams->offered, QStringList({QString(), path, path}));
        QCOMPARE(seams->offeredFilter, QList<int>({1, 3, 3}));
    }

    void failedLoadShowsOneMessageAndKeepsThePreviousPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");         // a folder of that name instead of a file
        QTest::addColumn<QByteArray>("content");  // empty: no file at all
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << "missing.png" << false << QByteArray() << "File not found.";
        QTest::newRow("not a picture")
            << "notes.png" << false << QByteArray("just some text\n") << "Cannot read picture file";
        QTest::newRow("truncated png")
            << "cut.png" << false << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)
            << "Cannot read picture file";
        QTest::newRow("directory") << "folder" << true << QByteArray() << "Cannot open file";
    }
    void failedLoadShowsOneMessageAndKeepsThePreviousPicture()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        // At 20 x 10 this picture is smaller than the fit frame and keeps its size there, so the
        // fit bitmap's width tells a completed load (20) from a failed one (128).
        const QString good = writePicture(dir, "good.png", solidImage(20, 10, qRgb(9, 9, 9)));
        seams->choose(good);
        form->LadeButton->click();
        const QString bad = pathIn(dir, name);
        if (folder) QVERIFY(QDir().mkdir(bad));
        // The block also closes the file: QFile writes out its buffer when it goes out of scope,
        // before the window reads it.
        if (!content.isEmpty()) {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        seams->choose(bad);
        form->LadeButton->click();
        QCOMPARE(seams->messages.size(), 1);
        // Only the start is compared, because the path and the cause that may follow differ from
        // row to row.
        QVERIFY2(seams->messages[0].startsWith(message), qPrintable(seams->messages[0]));
        QVERIFY(seams->messages[0].endsWith('.'));
        // A cause can bring its own full stop; the message must then not end in two.
        QVERIFY(!seams->messages[0].endsWith(".."));
        QCOMPARE(seams->captions[0], QStringLiteral("Dorvi Bilderkonverter"));
        // Steps before the decoding took effect; the previous picture stays.
        QCOMPARE(form->sourceName(), bad.toStdString());
        QCOMPARE(form->Bilderrrahmen->title(), good + " 20x10");
        QCOMPARE(form->srcBitmap()->width(), 20);
        // The fit bitmap has already been set to the full 128 x 160 before decoding fails,
        // although the source and the frame's title still belong to the good picture.
        QCOMPARE(form->fitBitmap().width(), 128);
        QCOMPARE(form->fitBitmap().height(), 160);
        // The window goes on working.
        seams->choose(good);
        form->LadeButton->click();
        // Loading the same file again brings back the fitted size, so the failure left nothing
        // behind that blocks a later load.
        QCOMPARE(form->fitBitmap().width(), 20);
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
