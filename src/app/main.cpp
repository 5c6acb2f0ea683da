// varnello: the desktop program. Everything lives in the ui and core libraries; this is the entry.
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return 0;
}
