// Opens the window, loads a picture as the open dialog would, presses the grey
// converter and saves a screenshot: window_shot OUT.png [PICTURE].
// Used to keep the README's picture of the window true.

#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "app/BildConvUnit.h"
#include "app/failure_display.h"

int main(int argc, char** argv)
{
    DorviApplication app(argc, argv);
    if (argc < 2) return 2;
    TMainForm form;
    form.show();
    if (argc > 2) {
        form.openFile(QString::fromLocal8Bit(argv[2]));
        form.grButton->click();
    }
    QTimer::singleShot(500, [&] {
        const QPixmap shot = form.screen()->grabWindow(0, form.x(), form.y(), form.width(), form.height());
        QApplication::exit(shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1);
    });
    return QApplication::exec();
}
