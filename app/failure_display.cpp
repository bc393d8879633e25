#include "app/failure_display.h"

#include <QMessageBox>
#include <QWidget>
#include <exception>

#include "common/errors.h"

FailureDisplay& failureDisplay()
{
    static FailureDisplay current = [](const QString& caption, const QString& text) {
        QMessageBox::critical(QApplication::activeWindow(), caption, text);
    };
    return current;
}

BeepSeam& beepSeam()
{
    static BeepSeam current = [] { QApplication::beep(); };
    return current;
}

void showFailure(const QString& message)
{
    // A control that holds the mouse lets it go, as before any modal message.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    failureDisplay()(kAppTitle, QString::fromStdString(withFullStop(message.toStdString())));
}

void showCurrentException()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        showFailure(QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        showFailure(QString::fromStdString(e.what()));
    } catch (...) {
        showFailure(QStringLiteral("Unknown error"));
    }
}

DorviApplication::DorviApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool DorviApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
