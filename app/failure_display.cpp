#include "app/failure_display.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QWidget>
#include <exception>

#include "common/errors.h"

namespace {
// Room that a title bar takes beside its title: the window's icon and its
// buttons (close, maximise, minimise), with their gaps.
constexpr int kTitleBarControls = 160;

// Makes `box` wide enough for its title to show whole in the title bar. A
// message box is as narrow as its text, and the window manager then cuts the
// title; a strut across the box's grid keeps it wider, since the box ignores
// a minimum width set on itself.
void widenForCaption(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    // Window managers draw titles in a bold face of about the desktop's size.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarControls;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}
}  // namespace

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
    showFailure(QString::fromStdString(describeCurrentException()));
}

DorviApplication::DorviApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool DorviApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
