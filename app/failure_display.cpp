#include "app/failure_display.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QWidget>
#include <exception>

#include "common/errors.h"

int failureBoxMinimumWidth(const QString& caption)
{
    // Window managers draw titles in a bold face of about the desktop's size.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    return QFontMetrics(titleFont).horizontalAdvance(caption) + kTitleBarControls;
}

void widenForCaption(QMessageBox& box)
{
    // A message box is as narrow as its text, and the window manager then cuts
    // its title; a strut across the box's grid keeps it wide enough. The box
    // ignores a minimum width set on itself.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    grid->addItem(new QSpacerItem(failureBoxMinimumWidth(box.windowTitle()), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

FailureDisplay& failureDisplay()
{
    static FailureDisplay current = [](const QString& caption, const QString& text) {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, QApplication::activeWindow());
        widenForCaption(box);
        box.exec();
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
