// Hostile files through the window's loading, as the open dialog hands them
// over: each ends with a clear message, the icon reader's beep, or a picture,
// and the window goes on loading and converting afterwards.

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QtTest>

#include "app/BildConvUnit.h"
#include "gui/window_support.h"
#include "support/hostile_files.h"
#include "support/icon_builder.h"

namespace {

// LoadedOrMessage: either is fine, a crash or a message without its cause is not.
enum class Outcome { Message, Beep, Loaded, LoadedOrMessage };

// Never a null array: that stands for a folder in the table below.
QByteArray qbytes(const hostile::Bytes& b)
{
    if (b.empty()) return QByteArray("");
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

QByteArray iconWithCount(std::uint16_t count)
{
    icon_builder::BitmapData d(2, 2, 32);
    return qbytes(icon_builder::IconFile().add(icon_builder::bitmapEntry(d)).count(count).bytes());
}

}  // namespace

Q_DECLARE_METATYPE(Outcome)

class HostileLoadTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        seams = std::make_unique<WindowSeams>();
        form = std::make_unique<TMainForm>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup()
    {
        form.reset();
        seams.reset();
    }

    void hostileFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");  // a null array makes a folder of that name
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("message");  // %1 stands for the path
        QTest::addColumn<bool>("prefix");      // the message starts so, and a cause follows
        QTest::addColumn<QString>("size");     // Loaded: the size in the frame's title

        const QByteArray folder;
        const QString unreadable = QStringLiteral("Cannot read picture file %1: ");
        QTest::newRow("empty picture file")
            << "empty.png" << QByteArray("") << Outcome::Message << unreadable << true << QString();
        QTest::newRow("folder as a picture")
            << "folder.png" << folder << Outcome::Message << "Cannot open file %1." << false << QString();
        QTest::newRow("PNG claiming 100000 x 100000")
            << "bomb.png" << qbytes(hostile::pngClaiming(100000, 100000)) << Outcome::Message
            << unreadable + "Picture too large: 100000 x 100000 pixels exceed the decoding limit of 512 MiB."
            << false << QString();
        QTest::newRow("TIFF claiming a billion strips")
            << "strips.tif" << qbytes(hostile::tiffWithStrips(16, 16, 0x40000000)) << Outcome::Loaded
            << QString() << false << "16x16";
        QTest::newRow("empty icon file")
            << "empty.ico" << QByteArray("") << Outcome::Beep << QString() << false << QString();
        QTest::newRow("icon count 0")
            << "none.ico" << iconWithCount(0) << Outcome::Beep << QString() << false << QString();
        QTest::newRow("icon file one byte too large")
            << "large.ico" << iconWithCount(1).leftJustified(524289, '\x55') << Outcome::Beep << QString()
            << false << QString();
        QTest::newRow("folder as an icon file")
            << "folder.ico" << folder << Outcome::Message << "File access denied." << false << QString();
        QTest::newRow("icon count 65535, one entry in the file")
            << "many.ico" << iconWithCount(0xFFFF) << Outcome::Loaded << QString() << false << "256x256";
        {
            icon_builder::Entry e;
            e.width = 16;
            e.height = 16;
            e.bitCount = 32;
            e.data = hostile::pngClaiming(100000, 100000);
            QTest::newRow("icon PNG entry claiming 100000 x 100000")
                << "bomb.ico" << qbytes(icon_builder::IconFile().add(e).bytes()) << Outcome::Loaded
                << QString() << false << "16x16";
        }
        // The damaged pictures may still decode in part; either way is fine, a
        // crash or a message without its cause is not.
        for (const hostile::NamedBytes& d : hostile::damagedPictures(2)) {
            const std::string name = d.name;
            QTest::newRow(name.c_str()) << "damaged.pic" << qbytes(d.bytes) << Outcome::LoadedOrMessage
                                        << unreadable << true << QString();
        }
    }

    void hostileFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(Outcome, outcome);
        QFETCH(QString, message);
        QFETCH(bool, prefix);
        QFETCH(QString, size);

        const QString path = pathIn(dir, name);
        QDir(path).removeRecursively();
        QFile::remove(path);
        if (bytes.isNull()) {
            QVERIFY(QDir().mkdir(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }

        form->openFile(path);
        if (outcome == Outcome::Message ||
            (outcome == Outcome::LoadedOrMessage && !seams->messages.isEmpty())) {
            QCOMPARE(seams->messages.size(), 1);
            const QString expected = QString(message).replace(QStringLiteral("%1"), path);
            if (prefix) {
                QVERIFY2(seams->messages[0].startsWith(expected), qPrintable(seams->messages[0]));
                QVERIFY2(seams->messages[0].size() > expected.size() + 1, qPrintable(seams->messages[0]));
            } else {
                QCOMPARE(seams->messages[0], expected);
            }
            QCOMPARE(seams->beeps, 0);
        } else if (outcome == Outcome::Beep) {
            QCOMPARE(seams->beeps, 1);
            QVERIFY(seams->messages.isEmpty());
            QCOMPARE(form->IconSelCombo->count(), 0);
            QVERIFY(form->IconSelBox->isVisible());
        } else {
            QVERIFY2(seams->messages.isEmpty(), qPrintable(seams->messages.join('|')));
            QCOMPARE(seams->beeps, 0);
            QVERIFY(form->srcBitmap());
            if (!size.isEmpty()) {
                QVERIFY2(form->Bilderrrahmen->title().contains(" " + size),
                         qPrintable(form->Bilderrrahmen->title()));
            }
        }

        // The window goes on: a good picture loads and converts as ever.
        seams->messages.clear();
        const QString good = writePicture(dir, "good.png", solidImage(40, 20, qRgb(90, 90, 90)));
        form->openFile(good);
        QVERIFY2(seams->messages.isEmpty(), qPrintable(seams->messages.join('|')));
        QCOMPARE(form->Bilderrrahmen->title(), good + " 40x20");
        form->grButtonClick();
        QCOMPARE(form->greyBitmap().width(), 40);
        QCOMPARE(form->greyBitmap().height(), 20);
    }

private:
    TempDir dir;
    std::unique_ptr<WindowSeams> seams;
    std::unique_ptr<TMainForm> form;
};

QTEST_MAIN(HostileLoadTest)
#include "hostile_load_test.moc"
