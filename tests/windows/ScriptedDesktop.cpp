#include "ScriptedDesktop.h"

#include <utility>

#include <gtest/gtest.h>

#include <QFileInfo>

namespace kagirio::testing {

ScriptedDesktop::~ScriptedDesktop() {
    for (const QString& left : answers_) {
        ADD_FAILURE() << "an answer was never asked for: " << left.toStdString();
    }
}

void ScriptedDesktop::answer(std::initializer_list<QString> answers) {
    answers_.insert(answers_.end(), answers.begin(), answers.end());
}

QStringList ScriptedDesktop::takeShown() {
    QStringList shown;
    shown.swap(shown_);
    return shown;
}

void ScriptedDesktop::whileNextBoxOpen(std::function<void()> during) {
    duringNextBox_ = std::move(during);
}

void ScriptedDesktop::closeBoxes() {
    if (openBoxes_ > 0) {
        shown_ << QStringLiteral("closed");
        boxClosed_ = true;
    }
}

bool ScriptedDesktop::openBox(const QString& box) {
    shown_ << box;
    if (!duringNextBox_) {
        return false;
    }
    const std::function<void()> during = std::exchange(duringNextBox_, nullptr);
    ++openBoxes_;
    boxClosed_ = false;
    during();
    --openBoxes_;
    EXPECT_TRUE(boxClosed_) << "the box stayed open: " << box.toStdString();
    return std::exchange(boxClosed_, false);
}

void ScriptedDesktop::showMessage(const QString& text) {
    openBox(QStringLiteral("message: ") + text);
}

void ScriptedDesktop::showError(const QString& text) {
    openBox(QStringLiteral("error: ") + text);
}

std::optional<QString> ScriptedDesktop::nextAnswer(const QString& box) {
    if (openBox(box)) {
        return std::nullopt;
    }
    if (answers_.empty()) {
        ADD_FAILURE() << "a box the script did not expect: " << box.toStdString();
        return QString();
    }
    QString answer = answers_.front();
    answers_.pop_front();
    return answer;
}

bool ScriptedDesktop::confirm(const QString& question) {
    const std::optional<QString> answer = nextAnswer(QStringLiteral("question: ") + question);
    EXPECT_TRUE(!answer || answer == u"yes" || answer == u"no")
        << "a question got " << answer->toStdString();
    return answer == u"yes";
}

bool ScriptedDesktop::confirmDefaultNo(const QString& question) {
    const std::optional<QString> answer =
        nextAnswer(QStringLiteral("question, no by default: ") + question);
    EXPECT_TRUE(!answer || answer == u"yes" || answer == u"no")
        << "a question got " << answer->toStdString();
    return answer == u"yes";
}

QString ScriptedDesktop::file(const QString& path, int filter) {
    return QStringLiteral("file:%1:%2").arg(filter).arg(path);
}

namespace {
// A file dialog's scripted answer: "file:<filter>:<path>" or a path alone (the first filter).
ui::Desktop::ChosenFile chosenFile(const QString& answer) {
    if (!answer.startsWith(u"file:")) {
        return {answer, 0};
    }
    const qsizetype afterFilter = answer.indexOf(u':', 5);
    return {answer.mid(afterFilter + 1), answer.mid(5, afterFilter - 5).toInt()};
}
}  // namespace

std::optional<ui::Desktop::ChosenFile> ScriptedDesktop::chooseFileToWrite(
    const QString& caption, const QStringList& filters) {
    const std::optional<QString> answer = nextAnswer(QStringLiteral("save file: ") + caption);
    if (!answer || *answer == kCancel) {
        return std::nullopt;  // キャンセル, or closed by a lock
    }
    const ChosenFile chosen = chosenFile(*answer);
    EXPECT_LT(chosen.filter, filters.size());
    if (QFileInfo::exists(chosen.path) &&
        nextAnswer(QStringLiteral("replace: ") + chosen.path) != u"yes") {
        return std::nullopt;
    }
    return chosen;
}

std::optional<QString> ScriptedDesktop::chooseFileToRead(const QString& caption,
                                                         const QStringList& /*filters*/) {
    const std::optional<QString> answer = nextAnswer(QStringLiteral("read file: ") + caption);
    if (!answer || *answer == kCancel) {
        return std::nullopt;  // キャンセル, or closed by a lock
    }
    return answer;
}

std::optional<QString> ScriptedDesktop::askPassword(
    const QString& prompt, const std::function<bool(const QString&)>& fits) {
    const std::optional<QString> answer = nextAnswer(QStringLiteral("prompt: ") + prompt);
    if (!answer || answer == kCancel) {
        return std::nullopt;
    }
    EXPECT_TRUE(fits(*answer)) << "the prompt would not take " << answer->toStdString();
    return answer;
}

bool ScriptedDesktop::openUrl(const QString& url) {
    shown_ << QStringLiteral("open: ") + url;
    return opensUrls;
}

}  // namespace kagirio::testing
