// Starts the window. `dorvi FILE` opens FILE as if it had been chosen in the
// open dialog; a file that fails shows its message, and the window stays.
//
// With DORVI_WINDOW_REPORT set in the environment, the program writes what the
// window shows once its start-up events have run (its icon's sizes, where its
// frame stands, the captions, the messages it would have shown) to standard
// output and ends: how tests look at the program as it is built and linked.

#include <QComboBox>
#include <QFile>
#include <QIcon>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "app/BildConvUnit.h"
#include "app/failure_display.h"
#include "app/fitted_texts.h"
#include "common/file_io.h"

namespace {
void printReport(const TMainForm& form, const QStringList& messages)
{
    QStringList sizes;
    for (const QSize& size : form.windowIcon().availableSizes())
        sizes << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    const QRect frame = form.frameGeometry();
    const QRect client = form.geometry();
    QStringList lines{
        QStringLiteral("window icon: ") + sizes.join(u' '),
        QStringLiteral("frame: %1,%2 %3x%4")
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height()),
        QStringLiteral("client: %1,%2 %3x%4")
            .arg(client.x())
            .arg(client.y())
            .arg(client.width())
            .arg(client.height()),
        QStringLiteral("shown: ") + (form.isVisible() ? QStringLiteral("yes") : QStringLiteral("no")),
        QStringLiteral("caption: ") + form.windowTitle(),
        QStringLiteral("Bilderrrahmen: ") + form.Bilderrrahmen->caption(),
        QStringLiteral("icon entries: %1").arg(form.IconSelCombo->count()),
    };
    for (const QString& message : messages) lines << QStringLiteral("message: ") + message;
    const QByteArray text = (lines.join(u'\n') + u'\n').toUtf8();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
}
}  // namespace

int main(int argc, char** argv)
{
    // Past a file-size limit a save then fails with EFBIG ("Disk full"), and
    // the old file stays, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // A save into a FIFO whose reader has gone fails with "Broken pipe"
    // instead of ending the window; a stop request leaves no temporary file.
    std::signal(SIGPIPE, SIG_IGN);
    removeTemporariesOnStop();
    DorviApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("dorvi"));
    QGuiApplication::setDesktopFileName(QStringLiteral("dorvi"));
    const bool report = qEnvironmentVariableIsSet("DORVI_WINDOW_REPORT");
    QStringList messages;
    if (report) {
        failureDisplay() = [&messages](const QString& caption, const QString& text) {
            messages << caption + QStringLiteral(": ") + text;
        };
    }
    TMainForm MainForm;
    // Message boxes show the program's icon too.
    QApplication::setWindowIcon(MainForm.windowIcon());
    MainForm.show();
    if (argc > 1) {
        // Read as Qt reads every file name it gets from the system.
        const QString path = QFile::decodeName(argv[1]);
        // Once the window is up, so that a failure's message stands over it.
        QTimer::singleShot(0, &MainForm, [&MainForm, path] { MainForm.openChosenFile(path); });
    }
    if (report) {
        QTimer::singleShot(0, &MainForm, [&MainForm, &messages] {
            printReport(MainForm, messages);
            QApplication::exit(0);
        });
    }
    return QApplication::exec();
}
