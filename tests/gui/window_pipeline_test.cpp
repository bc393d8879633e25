// The window keeps its own step-by-step state (SrcBitmap, FitBitmap,
// GreyBitmap); the command line goes through the one pipeline. Both must write
// the same bytes: every sample picture and every entry of every sample icon,
// at the start thresholds and at moved bars, through the real buttons.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "app/BildConvUnit.h"
#include "convert/pipeline.h"
#include "gui/window_support.h"
#include "input/icon_reader.h"
#include "output/bmp_writer.h"
#include "output/include_writer.h"

namespace {

// A file that cannot be opened reads as empty, so a missing output shows up as a byte mismatch in
// the comparison below.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The size is passed explicitly so that zero bytes do not end the copy early.
QByteArray bytesOf(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray bytesOf(const std::vector<unsigned char>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

class WindowPipelineTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    // Runs before each data row, so every row starts with a new window, an empty answer queue and
    // no recorded messages.
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    // A plain picture gives two rows with entry -1; an icon with three entries gives six, two for
    // each entry.
    void windowWritesThePipelinesBytes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("entry");  // -1: not an icon file
        QTest::addColumn<int>("e1");
        QTest::addColumn<int>("e2");
        QTest::addColumn<int>("e3");
        const QDir samples(QStringLiteral(DORVI_SOURCE_DIR "/samples"));
        for (const QString& name : samples.entryList(QDir::Files, QDir::Name)) {
            const QString path = samples.filePath(name);
            std::vector<int> entries = {-1};
            if (name.endsWith(QStringLiteral(".ico"))) {
                IconReader reader;
                // A failed comparison returns from this function, so later samples would get no
                // rows.
                QCOMPARE(reader.readFile(path.toStdString()), IconReader::ReadResult::Read);
                entries.clear();
                for (int i = 0; i < reader.count(); ++i) entries.push_back(i);
            }
            for (int entry : entries) {
                const QByteArray tag =
                    (name + (entry >= 0 ? QStringLiteral(" entry %1").arg(entry) : QString())).toUtf8();
                QTest::newRow((tag + ", start bars").constData()) << path << entry << 64 << 128 << 192;
                QTest::newRow((tag + ", moved bars").constData()) << path << entry << 10 << 100 << 250;
            }
        }
    }

    void windowWritesThePipelinesBytes()
    {
        QFETCH(QString, file);
        QFETCH(int, entry);
        QFETCH(int, e1);
        QFETCH(int, e2);
        QFETCH(int, e3);

        // The answer must be queued before the click, because the dialog runner takes it from the
        // front of the queue and treats an empty queue as a cancel.
        seams->choose(file, file.endsWith(QStringLiteral(".ico")) ? 2 : 1);
        form->LadeButton->click();
        QCOMPARE(seams->messages, QStringList());
        if (entry >= 0) form->IconSelCombo->setCurrentIndex(entry);
        QTest::mouseClick(form->grButton, Qt::LeftButton);
        form->E1->setValue(e1);
        form->E2->setValue(e2);
        form->E3->setValue(e3);

        // The folder outlives a single row, and mkpath also succeeds when it already exists.
        QVERIFY(QDir().mkpath(pathIn(dir, QStringLiteral("window"))));
        const QString windowInc = pathIn(dir, QStringLiteral("window/picture.inc"));
        const QString windowBmp = pathIn(dir, QStringLiteral("window/picture.bmp"));
        seams->choose(windowInc);
        form->CButton->click();
        seams->choose(windowBmp);
        form->StoreButton->click();
        QCOMPARE(seams->messages, QStringList());

        // For a picture that is not an icon, entry keeps its default instead of receiving the -1
        // marker.
        PictureSettings settings;
        if (entry >= 0) settings.entry = entry;
        // The bars run opposite to the pipeline's thresholds: 64, 128, 192 become 191, 127, 63,
        // and 10, 100, 250 become 245, 155, 5.
        settings.thresholds = Thresholds{255 - e1, 255 - e2, 255 - e3};
        const GreyPicture grey = convertPictureFile(file.toStdString(), settings).grey;
        // The name "picture" has to match the stem of the saved picture.inc, and the source path
        // has to be the one loaded, since both end up in the text.
        QCOMPARE(readAll(windowInc), bytesOf(includeText(grey, file.toStdString(), "picture")));
        QCOMPARE(readAll(windowBmp), bytesOf(bmpBytes(grey)));
    }
};

QTEST_MAIN(WindowPipelineTest)
#include "window_pipeline_test.moc"
