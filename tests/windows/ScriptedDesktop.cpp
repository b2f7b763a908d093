#include "ScriptedDesktop.h"

#include <gtest/gtest.h>

namespace kagirio::testing {

void ScriptedDesktop::startWorker(QObject* context, std::function<void()> work,
                                  std::function<void()> done) {
    pending_.push_back({context, std::move(work), std::move(done)});
}

int ScriptedDesktop::finishWork() {
    int ran = 0;
    while (!pending_.empty()) {
        Pending next = std::move(pending_.front());
        pending_.pop_front();
        next.work();
        ++ran;
        if (next.context) {
            next.done();
        }
    }
    return ran;
}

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

void ScriptedDesktop::showMessage(const QString& text) {
    shown_ << QStringLiteral("message: ") + text;
}

void ScriptedDesktop::showError(const QString& text) {
    shown_ << QStringLiteral("error: ") + text;
}

QString ScriptedDesktop::nextAnswer(const QString& box) {
    shown_ << box;
    if (answers_.empty()) {
        ADD_FAILURE() << "a box the script did not expect: " << box.toStdString();
        return {};
    }
    QString answer = answers_.front();
    answers_.pop_front();
    return answer;
}

bool ScriptedDesktop::confirm(const QString& question) {
    const QString answer = nextAnswer(QStringLiteral("question: ") + question);
    EXPECT_TRUE(answer == u"yes" || answer == u"no") << "a question got " << answer.toStdString();
    return answer == u"yes";
}

std::optional<QString> ScriptedDesktop::askPassword(
    const QString& prompt, const std::function<bool(const QString&)>& fits) {
    const QString answer = nextAnswer(QStringLiteral("prompt: ") + prompt);
    if (answer == kCancel) {
        return std::nullopt;
    }
    EXPECT_TRUE(fits(answer)) << "the prompt would not take " << answer.toStdString();
    return answer;
}

void ScriptedDesktop::openUrl(const QString& url) {
    shown_ << QStringLiteral("open: ") + url;
}

std::unique_ptr<ui::IntervalTimer> ScriptedDesktop::createTimer() {
    auto timer = std::make_unique<FakeTimer>();
    timers_.push_back(timer.get());
    return timer;
}

}  // namespace kagirio::testing
