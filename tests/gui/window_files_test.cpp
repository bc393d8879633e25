// File names as the file system has them: names that are not valid UTF-8
// load, save and drop like any other; a save never replaces the loaded picture.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/BildConvUnit.h"
#include "gui/window_support.h"
#include "output/bmp_writer.h"
#include "support/converter_run.h"

namespace {

std::string bytesOf(const QString& path)
{
    const QByteArray b = QFile::encodeName(path);
    return {b.constData(), static_cast<std::size_t>(b.size())};
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A 12 x 8 BMP file at `path` (bytes), written by our own writer.
void writeBmp(const std::string& path)
{
    Picture picture(12, 8, 0x336699);
    saveBmpFile(path, picture);
}

}  // namespace

class WindowFilesTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void namesThatAreNotUtf8LoadSaveAndDrop()
    {
        // Latin-1 names: "f\xf6lder/b\xe4r.bmp". Qt shows each byte it cannot
        // decode as U+FFFD, and that is what the dialogs hand back.
        const std::string folder = dir.path().string() + "/f\xf6lder";
        QVERIFY(::mkdir(folder.c_str(), 0755) == 0);
        const std::string picture = folder + "/b\xe4r.bmp";
        writeBmp(picture);
        const QString shown = QFile::decodeName(QByteArray::fromStdString(picture));
        QVERIFY(shown.contains(QChar::ReplacementCharacter));

        seams->choose(shown);
        form->LadeButton->click();
        QCOMPARE(seams->messages, QStringList());
        QCOMPARE(form->fitBitmap().width(), 12);
        form->grButton->click();

        // A new name is typed, so it is valid Unicode; its folder is not.
        const std::string include = folder + "/logo.inc";
        seams->choose(QFile::decodeName(QByteArray::fromStdString(include)));
        form->CButton->click();
        QCOMPARE(seams->messages, QStringList());
        const std::string text = readBytes(include);
        QVERIFY(text.starts_with("/*  Picture from " + picture + "  */"));

        // An existing file that is saved over is found again by its bytes.
        const std::string bmp = folder + "/gr\xfc\x6e.bmp";
        std::ofstream(bmp) << "old";
        seams->choose(QFile::decodeName(QByteArray::fromStdString(bmp)));
        form->StoreButton->click();
        QCOMPARE(seams->messages, QStringList());
        QVERIFY(readBytes(bmp).starts_with("BM"));

        // A drop hands the name over as a URL, percent-encoded bytes and all.
        const std::string other = folder + "/\xf8.bmp";
        writeBmp(other);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(other)))});
        const QPointF at(100, 100);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &drop);
        QCOMPARE(seams->messages, QStringList());
        seams->choose(QFile::decodeName(QByteArray::fromStdString(include)));
        form->CButton->click();
        QVERIFY(readBytes(include).starts_with("/*  Picture from " + other + "  */"));
        // QTemporaryDir cannot remove names it cannot decode.
        std::filesystem::remove_all(folder);
    }

    void includeNameForANameThatIsNotUtf8IsTheCommandLines()
    {
        // "l\xe4tin.bmp" in Latin-1: the window offers the include name as Qt
        // shows the bytes, and a name kept as offered gets them back.
        const std::string folder = dir.path().string();
        const std::string picture = folder + "/l\xe4tin.bmp";
        writeBmp(picture);
        seams->choose(QFile::decodeName(QByteArray::fromStdString(picture)));
        form->LadeButton->click();
        form->grButton->click();
        const QString offered = QFile::decodeName(QByteArray("l\xe4tin.inc"));
        seams->choose(QFile::decodeName(QByteArray::fromStdString(folder)) + u'/' + offered);
        form->CButton->click();
        QCOMPARE(seams->messages, QStringList());
        QCOMPARE(seams->offered.constLast(), offered);
        const std::string windowText = readBytes(folder + "/l\xe4tin.inc");
        QVERIFY(windowText.find("const char l_tin[] = ") != std::string::npos);

        // dorvi-convert, from another folder, names its output and its array the same.
        const TempDir elsewhere;
        const ConverterOutcome run = runConverter(DORVI_CONVERT, elsewhere.path(), {picture});
        QCOMPARE(run.status, 0);
        QCOMPARE(readBytes(elsewhere.file("l\xe4tin.inc")), windowText);
        std::filesystem::remove(folder + "/l\xe4tin.inc");
        std::filesystem::remove(picture);
    }

    void savesNeverReplaceTheLoadedPicture_data()
    {
        QTest::addColumn<bool>("include");
        QTest::addColumn<QString>("then");      // what happens after in.bmp is loaded
        QTest::addColumn<QString>("spelling");  // the name the save dialog is given
        QTest::addColumn<bool>("refused");
        QTest::newRow("include over the picture") << true << QString() << QStringLiteral("in.bmp") << true;
        QTest::newRow("bmp over the picture") << false << QString() << QStringLiteral("in.bmp") << true;
        QTest::newRow("bmp over a link to it") << false << QString() << QStringLiteral("link.bmp") << true;
        // The failed load changes the source name, not the loaded picture.
        QTest::newRow("bmp over the picture after a failed load")
            << false << QStringLiteral("fail") << QStringLiteral("in.bmp") << true;
        QTest::newRow("include over the file that failed to load")
            << true << QStringLiteral("fail") << QStringLiteral("broken.png") << false;
        QTest::newRow("bmp over the picture renamed outside")
            << false << QStringLiteral("rename") << QStringLiteral("orig.bmp") << true;
    }

    void savesNeverReplaceTheLoadedPicture()
    {
        QFETCH(bool, include);
        QFETCH(QString, then);
        QFETCH(QString, spelling);
        QFETCH(bool, refused);
        const std::string picture = bytesOf(pathIn(dir, QStringLiteral("in.bmp")));
        writeBmp(picture);
        QFile::link(pathIn(dir, QStringLiteral("in.bmp")), pathIn(dir, QStringLiteral("link.bmp")));
        const std::string before = readBytes(picture);
        seams->choose(pathIn(dir, QStringLiteral("in.bmp")));
        form->LadeButton->click();
        form->grButton->click();
        std::string loaded = picture;
        if (then == QStringLiteral("fail")) {
            std::ofstream(bytesOf(pathIn(dir, QStringLiteral("broken.png")))) << "not a picture";
            seams->choose(pathIn(dir, QStringLiteral("broken.png")));
            form->LadeButton->click();
            QCOMPARE(seams->messages.size(), 1);
            seams->messages.clear();
        } else if (then == QStringLiteral("rename")) {
            loaded = bytesOf(pathIn(dir, QStringLiteral("orig.bmp")));
            QCOMPARE(std::rename(picture.c_str(), loaded.c_str()), 0);
        }

        seams->choose(pathIn(dir, spelling));
        (include ? form->CButton : form->StoreButton)->click();
        const QStringList refusal{QStringLiteral("Cannot overwrite the loaded picture ") +
                                  pathIn(dir, spelling) + QStringLiteral(".")};
        QCOMPARE(seams->messages, refused ? refusal : QStringList());
        QCOMPARE(readBytes(loaded), before);
    }
};

QTEST_MAIN(WindowFilesTest)
#include "window_files_test.moc"
