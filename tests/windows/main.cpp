#include <cstdio>

#include <QApplication>

#include <gtest/gtest.h>

#include "look/WindowStyle.h"

namespace {
QtMessageHandler previousHandler = nullptr;

// The offscreen platform cannot raise windows and says so each time; nothing else is dropped.
void dropRaiseNotice(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("does not support raise()"))) {
        return;
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    } else {
        fprintf(stderr, "%s\n", qPrintable(message));
    }
}
}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    previousHandler = qInstallMessageHandler(dropRaiseNotice);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    kagirio::look::installFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
