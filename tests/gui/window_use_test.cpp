// The window as a user meets it: fonts whose texts fit the layout, captions
// and status texts that do not fit shortened in their middle and shown whole
// as tooltips, frame lines above the pictures, dialog filters
// where "*.*" is every file, Enter and Return on a focused button, the focus
// mark of a threshold bar, where the frame stands, message boxes wide enough
// for their title, and a file opened as if chosen in the open dialog.

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include "app/BildConvUnit.h"
#include "app/picture_view.h"
#include "gui/window_support.h"
#include "support/icon_builder.h"

namespace {
// Tooltips are compared as the reader sees them: markup is dropped and entities such as &amp; turn
// back into their characters.
QString plainText(const QString& toolTip)
{
    return QTextDocumentFragment::fromHtml(toolTip).toPlainText();
}

// The width a QLabel leaves for left-aligned text: its contents less the
// indent, which for a framed label with no indent set is half an "x".
int roomOf(const QLabel* label)
{
    const int indent =
        label->indent() >= 0 ? label->indent() : label->fontMetrics().horizontalAdvance(u'x') / 2;
    return label->contentsRect().width() - indent;
}

// Reads the names from the list inside Qt's own widget dialog, found by its object name; a dialog
// without that list gives an empty result. Only rows below the view's root index count, which is
// the folder being shown. The model fills in the background, so a caller has to wait for the rows
// it expects.
QStringList listedNames(QFileDialog& box)
{
    auto* view = box.findChild<QListView*>(QStringLiteral("listView"));
    if (!view) return {};
    QStringList names;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
        names << model->index(row, 0, view->rootIndex()).data().toString();
    return names;
}

// Opening for writing is enough to create an empty file. A QVERIFY that fails here leaves only
// this helper, though the test is still marked as failed.
void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}
}  // namespace

// Each test drives the real window through its public controls, while the seams answer the dialogs
// and record the messages. Qt calls init() and cleanup() around every data row, so a row starts
// with a new window, no queued answers and empty records.
class WindowUseTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void textsFitTheLayoutAtTheWindowsFonts_data()
    {
        QTest::addColumn<QString>("desktopFont");
        QTest::newRow("the desktop's font") << QString();
        // Wide digits: the status bar's font must give way to fit the probe.
        QTest::newRow("a wide desktop font") << QStringLiteral("DejaVu Sans Mono");
    }
    void textsFitTheLayoutAtTheWindowsFonts()
    {
        QFETCH(QString, desktopFont);
        const QFont before = QApplication::font();
        // The application font is shared by the whole process. The guard puts it back even when a
        // failed check or a skip leaves the test early, so later tests do not run with the wide
        // font.
        const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
        if (!desktopFont.isEmpty()) {
            if (!QFontDatabase::families().contains(desktopFont)) QSKIP("font not installed");
            QApplication::setFont(QFont(desktopFont, 10));
            // init() has already built a window under the old font, so it is built again for the
            // new font to count from the start.
            closeWindow();
            openWindow();
        }
        // The window and its controls keep 8 points although the desktop font set above has 10.
        for (QWidget* control :
             std::initializer_list<QWidget*>{form.get(), form->Bilderrrahmen, form->IconSelCombo,
                                             form->LadeButton, form->CButton, form->ZielBox})
            QCOMPARE(control->font().pointSize(), 8);

        // The widest probe text over a view: its last column and row, white.
        const QString path = writePicture(dir, "white.png", solidImage(640, 800, qRgb(255, 255, 255)));
        seams->choose(path);
        form->LadeButton->click();
        // The probe reports the position in the view, not in the picture: the point 255,319 reads
        // as 255/319 although the picture measures 640 x 800.
        sendMove(form->TheImage, QPoint(255, 319));
        QLabel* probe = form->StabarPanels[0];
        QCOMPARE(probe->text(), QStringLiteral("255/319 R:255 G:255 B:255"));
        QVERIFY2(probe->fontMetrics().horizontalAdvance(probe->text()) <= roomOf(probe),
                 qPrintable(QStringLiteral("%1 > %2")
                                .arg(probe->fontMetrics().horizontalAdvance(probe->text()))
                                .arg(roomOf(probe))));
        // An empty tooltip is the sign that the text was shown whole.
        QCOMPARE(probe->toolTip(), QString());

        // Held outside the view while dragging, the text can grow past the panel.
        sendMove(form->TheImage, QPoint(-10000, -10000));
        // The coordinates are reported as they are, without being clamped to the view, while the
        // colour stays the white of the picture.
        QCOMPARE(probe->text(), QStringLiteral("-10000/-10000 R:255 G:255 B:255"));
        QCOMPARE(plainText(probe->toolTip()), probe->text());
    }

    void longCaptionKeepsItsFileNameAndSize_data()
    {
        QTest::addColumn<int>("pathLength");
        QTest::addColumn<bool>("elided");
        QTest::newRow("short relative path, whole") << 0 << false;
        QTest::newRow("60-character path") << 60 << true;
        QTest::newRow("200-character path") << 200 << true;
    }
    void longCaptionKeepsItsFileNameAndSize()
    {
        QFETCH(int, pathLength);
        QFETCH(bool, elided);
        // An empty name gives the folder with its trailing separator, which is cut off because the
        // code below adds its own.
        QString folder = pathIn(dir, QString()).chopped(1);
        const QString home = QDir::currentPath();
        // The working folder belongs to the process too, so it is restored on every way out of the
        // test, including a failed check.
        const auto back = qScopeGuard([&] { QDir::setCurrent(home); });
        if (pathLength == 0) {
            // A name as given on the command line, relative to the working folder.
            QDir::setCurrent(folder);
            folder = QStringLiteral(".");
        } else {
            // Pads the folder so that the whole path has exactly the wanted length. With a
            // temporary folder of 20 characters and a length of 60, the fill is 60 - 20 - 16 - 1 =
            // 23: 16 for the slash and file name, 1 for the slash before the padding.
            const qsizetype fill = pathLength - folder.size() - int(std::strlen("/ramp128x160.png")) - 1;
            // A temporary folder of 43 characters or more leaves nothing to fill for the
            // 60-character row, and the test stops here instead of building a path of another
            // length.
            QVERIFY(fill > 0);
            folder += u'/' + QString(fill, u'f');
            QVERIFY(QDir().mkpath(folder));
        }
        const QString path = folder + QStringLiteral("/ramp128x160.png");
        if (pathLength > 0) QCOMPARE(path.size(), pathLength);
        QVERIFY(solidImage(128, 160, qRgb(0, 0, 0)).save(path));
        seams->choose(path);
        form->LadeButton->click();

        CaptionBox* box = form->Bilderrrahmen;
        const QString whole = path + QStringLiteral(" 128x160");
        // Both the caption and the title keep the full text; only shownCaption() tells what was
        // shortened for drawing.
        QCOMPARE(box->caption(), whole);
        QCOMPARE(box->title(), whole);
        const QString shown = box->shownCaption();
        // The caption as drawn lies inside the box, as far from its right
        // edge as from its left, and is as wide as its text.
        const QRect label = box->captionRect();
        QVERIFY2(label.right() < box->width() - label.left(), qPrintable(shown));
        QVERIFY(label.width() >= box->fontMetrics().horizontalAdvance(shown));
        if (!elided) {
            QCOMPARE(shown, whole);
            QCOMPARE(box->toolTip(), QString());
            return;
        }
        // The file name and the size have to survive whole, so the ellipsis can only stand in the
        // folders before them.
        QVERIFY2(shown.endsWith(QStringLiteral("/ramp128x160.png 128x160")), qPrintable(shown));
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QCOMPARE(plainText(box->toolTip()), whole);
    }

    void captionGivesWayFromTheMiddle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("room");  // a text as wide as the room
        QTest::addColumn<QString>("keptEnd");
        QTest::addColumn<QString>("keptStart");
        QTest::newRow("fits: unchanged") << "/a/b.png"
                                         << "1x1"
                                         << "/a/b.png 1x1"
                                         << "/a/b.png 1x1"
                                         << "/a/b.png 1x1";
        // The room is given as a sample text, so the row holds for whatever font is in use. Here
        // everything between "/h" and "/beach.png 640x480" may be dropped.
        QTest::newRow("folders give way, the file name stays")
            << "/home/someone/pictures/holidays/2026/beach.png"
            << "640x480"
            << "/home/pic/beach.png 640x480"
            << "/beach.png 640x480"
            << "/h";
        QTest::newRow("a file name too long gives way in its middle")
            << "/p/a-very-long-file-name-for-one-picture.png"
            << "640x480"
            << "/p/a-very-long-f 640x480"
            << ".png 640x480"
            << "/p";
        QTest::newRow("icon entry: the detail stays whole") << "an-icon-file-with-a-long-name.ico"
                                                            << "48x48 colors 32 bit"
                                                            << "an-icon 48x48 colors 32 bit"
                                                            << " 48x48 colors 32 bit"
                                                            << "an";
    }
    void captionGivesWayFromTheMiddle()
    {
        QFETCH(QString, name);
        QFETCH(QString, detail);
        QFETCH(QString, room);
        QFETCH(QString, keptEnd);
        QFETCH(QString, keptStart);
        // The same metrics measure the room and the result, which makes the comparison independent
        // of the font's real widths.
        const QFontMetrics metrics(form->font());
        const int width = metrics.horizontalAdvance(room);
        const QString shown = fitCaption(name, detail, metrics, width);
        // Only the width and the two ends are checked, since the exact place of the cut depends on
        // the font's letter widths.
        QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
        QVERIFY2(shown.endsWith(keptEnd), qPrintable(shown));
        QVERIFY2(shown.startsWith(keptStart), qPrintable(shown));
    }

    void ampersandInACaptionShowsAsItselfAndIsNoShortcut()
    {
        const QString path = writePicture(dir, "salt&pepper.png", solidImage(4, 4, qRgb(0, 0, 0)));
        seams->choose(path);
        form->LadeButton->click();
        QCOMPARE(form->Bilderrrahmen->caption(), path + QStringLiteral(" 4x4"));
        // QGroupBox reads a single ampersand in its title as a shortcut mark, so the title carries
        // it doubled, while caption() returns the name as it is.
        QCOMPARE(form->Bilderrrahmen->title(), pathIn(dir, QStringLiteral("salt&&pepper.png 4x4")));
    }

    void captionToolTipOnlyOverTheCaption()
    {
        // A folder name of 120 characters makes the caption too long for the box, which is what
        // gives the box a tooltip at all.
        const QString folder = pathIn(dir, QString(120, u'f'));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/tip.png");
        QVERIFY(solidImage(8, 8, qRgb(0, 0, 0)).save(path));
        seams->choose(path);
        form->LadeButton->click();
        CaptionBox* box = form->Bilderrrahmen;
        QVERIFY(!box->toolTip().isEmpty());

        const QPoint overPicture = form->TheImage->geometry().center();
        // The event goes straight to the box with a position over the picture. The box has a
        // tooltip text, yet it must not show it there.
        QHelpEvent away(QEvent::ToolTip, overPicture, box->mapToGlobal(overPicture));
        QApplication::sendEvent(box, &away);
        QVERIFY(!QToolTip::isVisible());

        const QPoint overCaption = box->captionRect().center();
        QHelpEvent over(QEvent::ToolTip, overCaption, box->mapToGlobal(overCaption));
        QApplication::sendEvent(box, &over);
        // The check is repeated for a while, so the tip may take a moment to appear.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(plainText(QToolTip::text()), path + QStringLiteral(" 8x8"));
        // The tip belongs to the application rather than to this window, so it is told to go
        // before the next test.
        QToolTip::hideText();
    }

    void longStatusTextGivesWayInItsMiddle_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<int>("iconSide");  // 0: the probe, dragged far outside the view
        QTest::addColumn<QString>("whole");
        QTest::addColumn<QString>("keptStart");
        QTest::addColumn<QString>("keptEnd");
        QTest::newRow("probe outside the view") << 0 << 0 << "-10000/-10000 R:255 G:255 B:255"
                                                << "-"
                                                << "B:255";
        // The length follows from the icon built below: 40 bytes of header, 48 x 48 x 4 = 9216 of
        // colours and 48 mask rows of 8 bytes, 384, make 9640. The 22 is where the image data
        // begins, after a 6-byte header and one 16-byte directory entry.
        QTest::newRow("icon entry of 48 pixels")
            << 2 << 48 << "Size: 48x48 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 9640"
            << "Size: 48x48 "
            << " Bitcnt: 32 len= 9640";
        // The same sum for 256 pixels: 40 + 262144 + 256 mask rows of 32 bytes, 8192, make 270376.
        QTest::newRow("icon entry of 256 pixels")
            << 2 << 256 << "Size: 256x256 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 270376"
            << "Size: 256x256 "
            << " Bitcnt: 32 len= 270376";
    }
    void longStatusTextGivesWayInItsMiddle()
    {
        QFETCH(int, panel);
        QFETCH(int, iconSide);
        QFETCH(QString, whole);
        QFETCH(QString, keptStart);
        QFETCH(QString, keptEnd);
        if (iconSide == 0) {
            seams->choose(writePicture(dir, "white.png", solidImage(64, 64, qRgb(255, 255, 255))));
            form->LadeButton->click();
            sendMove(form->TheImage, QPoint(-10000, -10000));
        } else {
            icon_builder::BitmapData entry(iconSide, iconSide, 32);
            const icon_builder::Bytes bytes =
                icon_builder::IconFile().add(icon_builder::bitmapEntry(entry)).bytes();
            const QString path = pathIn(dir, QStringLiteral("one.ico"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
            // Closing writes out what QFile still buffers; the window reads the file while this
            // object is alive and could otherwise find it incomplete.
            file.close();
            seams->choose(path, 2);
            form->LadeButton->click();
        }
        StatusPanel* label = form->StabarPanels[panel];
        QCOMPARE(label->text(), whole);
        // text() and the tooltip both hold the full status text, and shownText() is the shortened
        // form that is drawn.
        QCOMPARE(plainText(label->toolTip()), whole);
        const QString shown = label->shownText();
        QVERIFY2(label->fontMetrics().horizontalAdvance(shown) <= roomOf(label), qPrintable(shown));
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(shown.startsWith(keptStart), qPrintable(shown));
        QVERIFY2(shown.endsWith(keptEnd), qPrintable(shown));
    }

    void frameLinesLieAboveThePictures()
    {
        // Column 200 lies under both views and right of "4 Graustufen"; the
        // picture frame's caption is empty before a load.
        for (QGroupBox* box : {static_cast<QGroupBox*>(form->Bilderrrahmen), form->ZielBox}) {
            const QImage drawn = box->grab().toImage();
            // The pixel halfway down the same column serves as the reference colour; every row
            // among the top 40 that differs from it counts as part of a line.
            const QRgb background = drawn.pixel(200, drawn.height() / 2);
            QList<int> lineRows;
            for (int y = 0; y < 40; ++y)
                if (drawn.pixel(200, y) != background) lineRows << y;
            QVERIFY2(!lineRows.isEmpty(), qPrintable(box->objectName()));
            // The rows were collected from top to bottom, so the last one is the lowest; if it
            // lies above row 16, all the others do too.
            QVERIFY2(lineRows.constLast() < 16,
                     qPrintable(QStringLiteral("line rows up to %1").arg(lineRows.constLast())));
        }
    }

    void filterEntriesShowTheirTextsAndStarDotStarListsEveryFile_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<QStringList>("listed");
        // The names stand in the order that names.sort() gives below, capitals before small
        // letters. A new name must go into its sorted place, and into the list of files that the
        // test creates.
        const QStringList all{"A.PNG", "README", "b.ico",  "bild",  "c.txt", "d.bmp",
                              "e.inc", "f.JPEG", "g.webp", "h.gif", "i.TIFF"};
        // Every picture the decoders read, in any letter case.
        QTest::newRow("open: Bilder")
            << "open" << 1 << QStringList{"A.PNG", "d.bmp", "f.JPEG", "g.webp", "h.gif", "i.TIFF"};
        QTest::newRow("open: Icons") << "open" << 2 << QStringList{"b.ico"};
        QTest::newRow("open: alles") << "open" << 3 << all;
        QTest::newRow("picture save: BMP Datei") << "bmp" << 1 << QStringList{"d.bmp"};
        QTest::newRow("picture save: sonstig") << "bmp" << 2 << all;
        QTest::newRow("include save: Include Files") << "inc" << 1 << QStringList{"e.inc"};
        QTest::newRow("include save: other") << "inc" << 2 << all;
    }
    void filterEntriesShowTheirTextsAndStarDotStarListsEveryFile()
    {
        QFETCH(QString, dialog);
        QFETCH(int, filterIndex);
        QFETCH(QStringList, listed);
        // A folder of its own, so that nothing but the files created here can appear in the list.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const char* name : {"A.PNG", "README", "b.ico", "bild", "c.txt", "d.bmp", "e.inc", "f.JPEG",
                                 "g.webp", "h.gif", "i.TIFF"})
            touch(folder.filePath(QString::fromLatin1(name)));
        // This is a reference, so the filter index is changed in the window's own dialog; the next
        // row has a new window and does not see it.
        TFileDialog& chosen = dialog == "open"  ? form->OpenDialog
                              : dialog == "bmp" ? form->BildSaveDialog
                                                : form->CSaveDialog;
        chosen.FilterIndex = filterIndex;
        QFileDialog box;
        // The widget dialog, whose list can be read; native dialogs take the
        // same filter strings.
        box.setOption(QFileDialog::DontUseNativeDialog, true);
        chosen.setUp(box);
        // The folder is set after setUp(), so the list shows this folder whatever the dialog's own
        // settings led to.
        box.setDirectory(folder.path());
        box.show();
        auto* types = box.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QStringList shownTypes;
        for (int i = 0; i < types->count(); ++i) shownTypes << types->itemText(i);
        QCOMPARE(shownTypes, chosen.qtFilters());
        // Filter indexes count from 1 and combo rows from 0, so entry 3 is row 2.
        QCOMPARE(types->currentIndex(), filterIndex - 1);
        // What the dialog hands back names the entry, so the dialog keeps it.
        QCOMPARE(chosen.filterIndexOf(box.selectedNameFilter()), filterIndex);
        // Waits until the dialog has read the folder and applied the filter; the names are
        // compared only once their number is right.
        QTRY_COMPARE(listedNames(box).size(), listed.size());
        QStringList names = listedNames(box);
        // The view sorts by its own rules, so the names are put into the order of the expected
        // list.
        names.sort();
        QCOMPARE(names, listed);
    }

    void dialogReturnsAFileWithoutADotChosenUnderAlles()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        touch(folder.filePath(QStringLiteral("README")));
        // A copy, so the window's own dialog keeps its name and filter.
        TFileDialog chosen = form->OpenDialog;
        chosen.FilterIndex = 3;
        chosen.FileName = folder.filePath(QStringLiteral("README"));
        QTimer poll;
        // runQtDialog() does not return until the dialog is closed, so the answer has to come from
        // a timer that fires inside the dialog's own event loop. The timer must be running before
        // the call, or the test would hang.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs, with its checks on the chosen name.
            if (box && box->isVisible()) static_cast<QDialog*>(box)->accept();  // as the Open button does
        });
        poll.start(10);
        // Called directly because the seams have replaced the runner, and this test is about the
        // real dialog.
        const bool confirmed = TFileDialog::runQtDialog(chosen, form.get());
        poll.stop();
        QVERIFY(confirmed);
        QCOMPARE(chosen.FileName, folder.filePath(QStringLiteral("README")));
        QCOMPARE(chosen.FilterIndex, 3);
    }

    void fileIsTakenByTheFirstEntryThatListsIt_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("filterIndex");
        QTest::newRow("picture, any letter case") << "open"
                                                  << "/p/PHOTO.Jpg" << 1;
        QTest::newRow("icon") << "open"
                              << "/p/a.ico" << 2;
        QTest::newRow("no dot") << "open"
                                << "/p/README" << 3;
        // WebP counts as a picture although the filter's visible text leaves it out, so the first
        // entry takes it instead of the one for all files.
        QTest::newRow("picture the text does not name") << "open"
                                                        << "/p/a.WebP" << 1;
        QTest::newRow("other extension") << "open"
                                         << "/p/a.txt" << 3;
        QTest::newRow("include file") << "inc"
                                      << "/p/a.inc" << 1;
        QTest::newRow("include dialog, other") << "inc"
                                               << "/p/a.h" << 2;
    }
    void fileIsTakenByTheFirstEntryThatListsIt()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, path);
        QFETCH(int, filterIndex);
        const TFileDialog& chosen = dialog == "open" ? form->OpenDialog : form->CSaveDialog;
        // None of these paths is created by the test, so the entry has to follow from the name
        // alone.
        QCOMPARE(chosen.filterIndexFor(path), filterIndex);
    }

    void returnAndEnterPressTheFocusedButtonAndNoOther_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        for (const char* button : {"LadeButton", "grButton", "StoreButton", "CButton"}) {
            QTest::addRow("%s, Return", button) << button << int(Qt::Key_Return);
            QTest::addRow("%s, Enter", button) << button << int(Qt::Key_Enter);
        }
    }
    void returnAndEnterPressTheFocusedButtonAndNoOther()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        const QMap<QString, QPushButton*> buttons{{"LadeButton", form->LadeButton},
                                                  {"grButton", form->grButton},
                                                  {"StoreButton", form->StoreButton},
                                                  {"CButton", form->CButton}};
        // Each dialog is recognised by its filter text. No answer is queued, so the seam records
        // the dialog and cancels it, and nothing is loaded or saved. An empty list stands for the
        // button that opens no dialog.
        const QMap<QString, QStringList> dialogs{{"LadeButton", {form->OpenDialog.Filter()}},
                                                 {"grButton", {}},
                                                 {"StoreButton", {form->BildSaveDialog.Filter()}},
                                                 {"CButton", {form->CSaveDialog.Filter()}}};
        // A widget holds the keyboard focus only in an active window, so the test waits for
        // activation before it sets the focus.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        buttons[button]->setFocus();
        QTRY_VERIFY(buttons[button]->hasFocus());
        // The key goes to whichever widget has the focus, as a real key press would, and not to
        // the button by name.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(seams->shownDialogs, dialogs[button]);
        // The panel tells whether grButton was pressed: it must appear for that button and stay
        // hidden for the other three.
        QCOMPARE(form->ConvPanel->isVisible(), button == "grButton");
    }

    void returnOnAComboOrABarPressesNoButton()
    {
        // The panel with the conversion controls is opened first, because a hidden widget cannot
        // take the focus.
        form->grButton->click();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        for (QWidget* control : std::initializer_list<QWidget*>{form->IconSelCombo, form->E1}) {
            control->setFocus();
            QTRY_VERIFY(control->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        }
        // A key that reached one of the load or save buttons would have left a dialog in this
        // list.
        QCOMPARE(seams->shownDialogs, QStringList());
    }

    void focusedBarMarksItsThumb()
    {
        form->grButton->click();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->E1->setFocus();
        QTRY_VERIFY(form->E1->hasFocus());
        // The same bar is drawn once with and once without the focus, so whatever differs between
        // the two images is the focus mark.
        const QImage focused = form->E1->grab().toImage();
        form->E2->setFocus();
        QTRY_VERIFY(!form->E1->hasFocus());
        const QImage plain = form->E1->grab().toImage();
        // The loop below reads both images at the same positions, which needs equal sizes.
        QCOMPARE(focused.size(), plain.size());
        // The mark differs from the unfocused bar, and only at the thumb.
        QRect changed;
        // The union grows into the smallest rectangle around all the changed pixels: changes at
        // 3,5 and 7,9 give 3,5 with a size of 5x5. If the thumb contains that rectangle, no pixel
        // outside the thumb has changed.
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (focused.pixel(x, y) != plain.pixel(x, y)) changed |= QRect(x, y, 1, 1);
        QVERIFY(!changed.isEmpty());
        QVERIFY2(form->E1->thumbRect().contains(changed), qPrintable(QStringLiteral("changed %1,%2 %3x%4")
                                                                         .arg(changed.x())
                                                                         .arg(changed.y())
                                                                         .arg(changed.width())
                                                                         .arg(changed.height())));
    }

    void outerFrameStandsAt427_173()
    {
        // The offscreen platform draws a frame around windows as window managers do.
        QVERIFY(form->frameGeometry() != form->geometry());
        // The position is that of the outer frame, whereas size() below is the client area without
        // it. Placing the client area at 427,173 instead would push the frame up and to the left.
        QCOMPARE(form->frameGeometry().topLeft(), QPoint(427, 173));
        QCOMPARE(form->size(), QSize(672, 473));
    }

    void messageBoxIsWideEnoughForItsTitle()
    {
        // The program's own display, not the tests' seam.
        closeWindow();
        int width = 0;
        QString title;
        QTimer poll;
        // The message box blocks the call below until it is closed. The timer runs inside the
        // box's event loop, notes the width and title once the box is visible, and then accepts it
        // so that the call returns.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            width = box->width();
            title = box->windowTitle();
            box->accept();
        });
        poll.start(10);
        failureDisplay()(kAppTitle, QStringLiteral("File not found."));
        poll.stop();
        QCOMPARE(title, kAppTitle);
        // A title bar draws the title in about the desktop's font, often bold,
        // beside the window's icon and three buttons.
        QFont titleFont = QApplication::font();
        titleFont.setBold(true);
        // Measured in bold because that is the wider case; the extra 120 pixels leave room for the
        // icon and the buttons.
        QVERIFY2(width >= QFontMetrics(titleFont).horizontalAdvance(kAppTitle) + 120,
                 qPrintable(QString::number(width)));
        // Gives the fixture back the window and seams that this test took down.
        openWindow();
    }

    void fileOpenedAsChosenIsOfferedByTheOpenDialogNextTime_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("message");
        QTest::newRow("picture") << "p.png" << 1 << 0 << QString();
        QTest::newRow("icon") << "i.ico" << 2 << 1 << QString();
        // The name has no extension, so the entry for all files takes it, and the failed load must
        // still be remembered for the next dialog.
        QTest::newRow("missing, without a dot") << "missing" << 3 << 0 << QStringLiteral("File not found.");
    }
    void fileOpenedAsChosenIsOfferedByTheOpenDialogNextTime()
    {
        QFETCH(QString, name);
        QFETCH(int, filterIndex);
        QFETCH(int, entries);
        QFETCH(QString, message);
        const QString path = pathIn(dir, name);
        if (name.endsWith(QStringLiteral(".png"))) QVERIFY(solidImage(6, 6, qRgb(1, 2, 3)).save(path));
        if (name.endsWith(QStringLiteral(".ico"))) {
            icon_builder::BitmapData entry(16, 16, 32);
            const icon_builder::Bytes bytes =
                icon_builder::IconFile().add(icon_builder::bitmapEntry(entry)).bytes();
            // The file object ends with this block, which closes it and writes out its buffer
            // before the window opens the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        }
        form->openChosenFile(path);
        QCOMPARE(seams->messages, message.isEmpty() ? QStringList() : QStringList{message});
        // The source name is set even when the load fails, as the row with the missing file shows.
        QCOMPARE(form->sourceName(), path.toStdString());
        QCOMPARE(form->IconSelCombo->count(), entries);
        QVERIFY(form->isVisible());
        // The seam records the offered name and filter before it answers, so a cancelled dialog is
        // enough to read them.
        seams->cancel();
        form->LadeButton->click();
        // Exactly one entry also shows that openChosenFile() ran no dialog of its own.
        QCOMPARE(seams->offered, QStringList{path});
        QCOMPARE(seams->offeredFilter, QList<int>{filterIndex});
    }

private:
    // Sends the move straight to the view and returns once it is handled. The real pointer is not
    // involved, so the point may lie far outside the view, as it does when the mouse is dragged
    // away.
    static void sendMove(QWidget* view, QPoint at)
    {
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
};

QTEST_MAIN(WindowUseTest)
#include "window_use_test.moc"
