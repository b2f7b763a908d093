// The floor every figure of the program's start is held against: the least a Qt Widgets
// program does to show a window. "floor" shows one empty window; "floor text" shows the same
// window with one line of Japanese text, to show what drawing any text adds.
#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const bool withText = argc > 1 && std::strcmp(argv[1], "text") == 0;
    QWidget window;
    window.resize(179, 87);
    if (withText) {
        auto* label = new QLabel(QStringLiteral("ログイン"), &window);
        label->move(8, 8);
    }
    window.show();
    return QApplication::exec();
}
