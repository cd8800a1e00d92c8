#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Marrowby Quillane for Windows"));
    w.showMaximized();
    return app.exec();
}
