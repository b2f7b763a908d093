#pragma once

#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace kagirio::ui::testing {

// Answers the next modal box as soon as its event loop runs: `answer` gets the box and presses
// keys or clicks buttons on it. Should the answer leave the box open, it is closed after a
// while and the test fails, so a wrong answer cannot hang the run.
inline void answerModal(std::function<void(QWidget&)> answer) {
    QTimer::singleShot(0, [answer = std::move(answer)] {
        QWidget* const box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr) << "no modal box is open";
        answer(*box);
        QTimer::singleShot(5000, box, [box = QPointer<QWidget>(box)] {
            if (auto* const dialog = qobject_cast<QDialog*>(box.data());
                dialog != nullptr && dialog->isVisible()) {
                ADD_FAILURE() << "the answer left the box open";
                dialog->reject();
            }
        });
    });
}

// True when the window's frame sits in the middle of the primary screen's free area; a pixel
// off is rounding (an odd width cannot be split evenly).
inline bool isCentredOnScreen(const QWidget& window) {
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    return (window.frameGeometry().center() - centre).manhattanLength() <= 2;
}

}  // namespace kagirio::ui::testing
