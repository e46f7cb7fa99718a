#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("青石送货单软件"));
    w.setCentralWidget(new QMdiArea(&w));
    w.resize(990, 730);
    w.show();
    return app.exec();
}
