#include "app/BildConvUnit.h"
#include "app/failure_display.h"

int main(int argc, char** argv)
{
    DorviApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("dorvi"));
    QGuiApplication::setDesktopFileName(QStringLiteral("dorvi"));
    TMainForm MainForm;
    MainForm.show();
    return QApplication::exec();
}
