// The floor the program's start and memory are held against: the least a Qt Widgets program
// does to show a window. "floor text", the reference, shows one line of Japanese text, since
// a window with Japanese captions cannot load less than one CJK font; "floor" shows the same
// window empty, for information.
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
