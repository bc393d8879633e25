// The program as it is built and linked: the real `dorvi` binary, started
// offscreen with DORVI_WINDOW_REPORT, tells what its window shows once the
// start-up events have run. Its icon, where its frame stands, and `dorvi FILE`
// for a picture, an icon file and a file that fails.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

#include "support/hostile_files.h"
#include "support/icon_builder.h"

namespace {
struct Run {
    int exitCode = -1;
    QStringList lines;
};

// The offscreen platform with one screen of `size` (a file beside the tests).
QString offscreenWith(const QString& size)
{
    return QStringLiteral("offscreen:configfile=" DORVI_SCREENS "/screen-%1.json").arg(size);
}

// `addressSpace` bytes, when not 0, limit the program's address space;
// `environment` is set on top of the offscreen platform with a 1280 x 1024 screen.
Run runDorvi(const QStringList& arguments, rlim_t addressSpace = 0,
             const QMap<QString, QString>& extraEnvironment = {})
{
    QProcess process;
    if (addressSpace != 0) {
        process.setChildProcessModifier([addressSpace] {
            const rlimit limit{addressSpace, addressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        });
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), offscreenWith(QStringLiteral("1280x1024")));
    environment.insert(QStringLiteral("DORVI_WINDOW_REPORT"), QStringLiteral("1"));
    for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(DORVI_BINARY), arguments);
    Run run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit) run.exitCode = process.exitCode();
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

// The value of the report's line "key: value", or a null string.
QString valueOf(const Run& run, const QString& key)
{
    for (const QString& line : run.lines)
        if (line.startsWith(key + QStringLiteral(": "))) return line.mid(key.size() + 2);
    return {};
}

QStringList valuesOf(const Run& run, const QString& key)
{
    QStringList values;
    for (const QString& line : run.lines)
        if (line.startsWith(key + QStringLiteral(": "))) values << line.mid(key.size() + 2);
    return values;
}

// `pattern` with the path in place of %1.
QString filled(QString pattern, const QString& path)
{
    return pattern.replace(QStringLiteral("%1"), path);
}

void writeFile(const QString& path, const icon_builder::Bytes& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}
}  // namespace

class StartBinaryTest : public QObject {
    Q_OBJECT

private slots:
    void windowCarriesTheProgramIconAndItsFrameStandsAt427_173()
    {
        const Run run = runDorvi({});
        QCOMPARE(run.exitCode, 0);
        // Every size of the icon resources: none at all when the resources
        // were dropped at link time, which leaves the window a generic glyph.
        QCOMPARE(valueOf(run, "window icon"), QStringLiteral("16x16 32x32 48x48 64x64 128x128"));
        // The offscreen platform gives windows a frame, so the client area lies inside.
        QCOMPARE(valueOf(run, "frame"), QStringLiteral("427,173 676x477"));
        QVERIFY2(valueOf(run, "client").endsWith(QStringLiteral(" 672x473")),
                 qPrintable(run.lines.join('\n')));
        QCOMPARE(valueOf(run, "shown"), QStringLiteral("yes"));
        QCOMPARE(valueOf(run, "caption"), QStringLiteral("Dorvi Bilderkonverter"));
        QCOMPARE(valueOf(run, "Bilderrrahmen"), QString(""));
        QCOMPARE(valuesOf(run, "message"), QStringList());
    }

    void windowStandsWithinASmallScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("scale");  // QT_SCALE_FACTOR, empty for none
        QTest::addColumn<QString>("frame");  // where the outer frame stands, and its size
        // The offscreen platform's frame is 2 pixels wide on every side (1 at
        // a scale of 2, in the window's pixels).
        QTest::newRow("1280 x 1024: the laid-out place") << "1280x1024"
                                                         << ""
                                                         << "427,173 676x477";
        QTest::newRow("1024 x 768: moved left just enough") << "1024x768"
                                                            << ""
                                                            << "348,173 676x477";
        // 640 x 512 in the window's pixels: too narrow for the window, so its
        // left edge stays on the screen; moved up just enough.
        QTest::newRow("1280 x 1024 at a scale of 2") << "1280x1024"
                                                     << "2"
                                                     << "0,37 674x475";
        // 512 x 384: too small either way; the top-left corner stays on it.
        QTest::newRow("1024 x 768 at a scale of 2") << "1024x768"
                                                    << "2"
                                                    << "0,0 674x475";
    }
    void windowStandsWithinASmallScreen()
    {
        QFETCH(QString, screen);
        QFETCH(QString, scale);
        QFETCH(QString, frame);
        QMap<QString, QString> environment{{QStringLiteral("QT_QPA_PLATFORM"), offscreenWith(screen)}};
        if (!scale.isEmpty()) environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        const Run run = runDorvi({}, 0, environment);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(valueOf(run, "frame"), frame);
        QVERIFY2(valueOf(run, "client").endsWith(QStringLiteral(" 672x473")),
                 qPrintable(run.lines.join('\n')));
    }

    void fileNamedOnTheCommandLineOpensAsFromTheOpenDialog_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");       // of the window; %1 the path
        QTest::addColumn<QString>("frameCaption");  // of Bilderrrahmen; %1 the path
        QTest::addColumn<int>("entries");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("picture") << "photo.png"
                                 << "picture"
                                 << "Dorvi Bilderkonverter"
                                 << "%1 40x30" << 0 << QStringList();
        QTest::newRow("name outside ASCII") << "Bäume und Häuser.png"
                                            << "picture"
                                            << "Dorvi Bilderkonverter"
                                            << "%1 40x30" << 0 << QStringList();
        QTest::newRow("icon file, by its extension") << "two.ICO"
                                                     << "icon"
                                                     << "%1 32x32 colors 32 bit"
                                                     << "two.ICO 32x32 colors 32 bit" << 2 << QStringList();
        QTest::newRow("missing file: message, window stays")
            << "missing.png"
            << "none"
            << "Dorvi Bilderkonverter"
            << "" << 0 << QStringList{"Dorvi Bilderkonverter: File not found."};
        QTest::newRow("not a picture: message, window stays")
            << "notes.png"
            << "text"
            << "Dorvi Bilderkonverter"
            << "" << 0 << QStringList{"Dorvi Bilderkonverter: Cannot read picture file %1"};
    }
    void fileNamedOnTheCommandLineOpensAsFromTheOpenDialog()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QString, frameCaption);
        QFETCH(int, entries);
        QFETCH(QStringList, messages);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(name);
        if (kind == "picture") {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(qRgb(10, 200, 30));
            QVERIFY(image.save(path, "PNG"));
        } else if (kind == "icon") {
            icon_builder::BitmapData small(16, 16, 32);
            icon_builder::BitmapData large(32, 32, 32);
            writeFile(path, icon_builder::IconFile()
                                .add(icon_builder::bitmapEntry(small))
                                .add(icon_builder::bitmapEntry(large))
                                .bytes());
        } else if (kind == "text") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("just some text\n");
        }
        const Run run = runDorvi({path});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(valueOf(run, "shown"), QStringLiteral("yes"));
        QCOMPARE(valueOf(run, "caption"), filled(caption, path));
        QCOMPARE(valueOf(run, "Bilderrrahmen"), filled(frameCaption, path));
        QCOMPARE(valueOf(run, "icon entries"), QString::number(entries));
        const QStringList shown = valuesOf(run, "message");
        QCOMPARE(shown.size(), messages.size());
        for (qsizetype i = 0; i < shown.size(); ++i)
            QVERIFY2(shown[i].startsWith(filled(messages[i], path)), qPrintable(shown[i]));
    }

    // 11000 x 11000 pixels are within the decoding limit but not within this
    // run's memory: a message, and the window goes on. A progressive JPEG
    // keeps the coefficients of the whole picture; most other files are
    // never held whole.
    void pictureBeyondTheMemoryIsAMessage()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer needs more address space than the limit");
#endif
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.jpg"));
        writeFile(path, hostile::progressiveJpegClaiming(11000, 11000));
        const Run run = runDorvi({path}, rlim_t{400} << 20);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(valueOf(run, QStringLiteral("shown")), QStringLiteral("yes"));
        QCOMPARE(valuesOf(run, QStringLiteral("message")),
                 QStringList{QStringLiteral("Dorvi Bilderkonverter: Out of memory.")});
    }
};

QTEST_GUILESS_MAIN(StartBinaryTest)
#include "start_binary_test.moc"
