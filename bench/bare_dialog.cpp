// The yardstick of the window's start: a bare Qt dialog, of the size given
// and with the main window's flags, and nothing in it.
//   bare_dialog WIDTH HEIGHT

#include <QApplication>
#include <QDialog>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) return 2;
    QDialog dialog;
    dialog.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    dialog.setFixedSize(std::atoi(argv[1]), std::atoi(argv[2]));
    dialog.show();
    dialog.exec();
    return 0;
}
