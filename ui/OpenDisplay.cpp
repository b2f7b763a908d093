#include "ui/OpenDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QByteArray>

namespace kagirio::ui {

namespace {

// A message Qt gave while the application was being made, kept to be passed on.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

std::vector<HeldMessage>* heldMessages = nullptr;

std::string noDisplayLine() {
    const QByteArray x11 = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    std::string line = "kagirio: ";
    if (x11.isEmpty() && wayland.isEmpty()) {
        line += "画面がありません（DISPLAY も WAYLAND_DISPLAY も設定されていません）。";
    } else {
        line += "画面 " + (x11.isEmpty() ? wayland : x11).toStdString() + " に接続できません。";
    }
    return line +
           "デスクトップの中で起動するか、画面のない所では xvfb-run -a kagirio "
           "をお使いください。\n";
}

// Qt's failure to find a display is fatal; it ends the process here, before Qt aborts.
void holdBack(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(noDisplayLine().c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    heldMessages->push_back(
        {type, context.file, context.line, context.function, context.category, text});
}

}  // namespace

std::unique_ptr<QApplication> openDisplay(int& argc, char** argv) {
    std::vector<HeldMessage> messages;
    heldMessages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(holdBack);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    heldMessages = nullptr;
    for (const HeldMessage& message : messages) {
        const QMessageLogContext context(message.file.constData(), message.line,
                                         message.function.constData(),
                                         message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    return application;
}

}  // namespace kagirio::ui
