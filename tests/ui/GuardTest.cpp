#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QStringList>

#include "ui/Guard.h"

namespace kagirio::ui {
namespace {

// Records the error boxes; every other box would be a surprise here.
class RecordingDesktop final : public Desktop {
  public:
    QStringList errors;

    void showMessage(const QString&) override { ADD_FAILURE() << "unexpected message"; }
    void showError(const QString& text) override { errors << text; }
    bool confirm(const QString&) override {
        ADD_FAILURE() << "unexpected question";
        return false;
    }
    bool confirmDefaultNo(const QString&) override {
        ADD_FAILURE() << "unexpected question";
        return false;
    }
    std::optional<ChosenFile> chooseFileToWrite(const QString&, const QStringList&) override {
        ADD_FAILURE() << "unexpected file dialog";
        return {};
    }
    std::optional<QString> chooseFileToRead(const QString&, const QStringList&) override {
        ADD_FAILURE() << "unexpected file dialog";
        return {};
    }
    std::optional<QString> askPassword(const QString&,
                                       const std::function<bool(const QString&)>&) override {
        ADD_FAILURE() << "unexpected prompt";
        return {};
    }
    void closeBoxes() override {}
    bool openUrl(const QString&) override {
        ADD_FAILURE() << "unexpected open";
        return true;
    }
};

TEST(GuardedTest, AFailureEndsTheHandlerAndShowsItsText) {
    RecordingDesktop desktop;
    QStringList steps;
    guarded(desktop, [&] {
        steps << QStringLiteral("read");
        throw std::runtime_error("ファイル data.dat は開けません");
        steps << QStringLiteral("after");
    });
    EXPECT_EQ(steps, QStringList{QStringLiteral("read")});
    EXPECT_EQ(desktop.errors, QStringList{QStringLiteral("ファイル data.dat は開けません")});
}

TEST(GuardedTest, RunningOutOfMemoryIsReportedInJapanese) {
    RecordingDesktop desktop;
    guarded(desktop, [] { throw std::bad_alloc(); });
    EXPECT_EQ(desktop.errors, QStringList{QStringLiteral("メモリが足りません。")});
}

TEST(GuardedTest, AHandlerThatSucceedsShowsNothing) {
    RecordingDesktop desktop;
    bool ran = false;
    guarded(desktop, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(desktop.errors.isEmpty());
}

}  // namespace
}  // namespace kagirio::ui
