#include "app/ui/CPryxApp.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv)
{
    // The embedded browsers of the generated pages share the application's GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Marrowby Publishing"));
    QApplication::setApplicationName(QStringLiteral("Marrowby Quillane for Windows"));
    // Files and generated pages use the C locale for numbers.
    std::setlocale(LC_NUMERIC, "C");

    CPryxApp app;
    CPryxApp::SetOnlineUpdateRunner(&CPryxApp::RunOnlineUpdateSheet);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (!app.InitInstance(arguments))
        return 1;
    qapp.exec();
    return app.ExitInstance();
}
