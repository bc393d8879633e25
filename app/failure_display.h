#pragma once
// How failures reach the user: one message box captioned with the program's
// title, the message with its full stop. Tests replace the display.

#include <QApplication>
#include <QString>
#include <functional>

inline const QString kAppTitle = QStringLiteral("Dorvi Bilderkonverter");

// Shows `message` (full stop added by the display rule) in the failure display.
void showFailure(const QString& message);

// The display in use; the default is a modal critical message box.
using FailureDisplay = std::function<void(const QString& caption, const QString& text)>;
FailureDisplay& failureDisplay();

// The system beep, replaceable for tests.
using BeepSeam = std::function<void()>;
BeepSeam& beepSeam();

// Shows the exception being handled; called from inside a catch block.
void showCurrentException();

// Runs `handler` as the platform would dispatch an event: whatever it throws
// is shown in the failure display and the program goes on. A template, so the
// application's notify can wrap every event without an allocation.
template <class Handler>
void guarded(Handler&& handler)
{
    try {
        handler();
    } catch (...) {
        showCurrentException();
    }
}

// The application object, whose notify shows what a handler let escape.
class DorviApplication : public QApplication {
public:
    DorviApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
