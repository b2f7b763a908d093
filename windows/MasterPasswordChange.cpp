#include "windows/MasterPasswordChange.h"

#include <optional>
#include <utility>

#include <QWidget>

#include "store/PasswordFile.h"
#include "store/Secret.h"
#include "ui/TextBridge.h"

namespace kagirio::windows {

namespace {
const QString kCurrentWrong = QStringLiteral("現在のマスターパスワードが違います。");

// A prompt also takes characters the files cannot hold, so that the user hears which one it
// was and what to type instead; the limit counts those by characters.
bool withinLimitIfStorable(const QString& text) {
    const std::optional<std::size_t> size = ui::cp932Size(text);
    return (size ? *size : static_cast<std::size_t>(text.size())) <=
           store::PasswordFile::kMaxPasswordBytes;
}
}  // namespace

// What was typed into the three prompts, wiped on every way out of the command.
struct MasterPasswordChange::Typed {
    Typed() = default;
    Typed(const Typed&) = delete;
    Typed& operator=(const Typed&) = delete;
    ~Typed() {
        for (QString* text : {&current, &chosen, &again}) {
            ui::wipe(*text);
        }
    }

    QString current;
    QString chosen;
    QString again;
    std::optional<store::Secret> chosenBytes;
};

MasterPasswordChange::MasterPasswordChange(ui::Desktop& desktop, ui::Runtime& runtime,
                                           store::Book& book, QWidget& window)
    : QObject(&window),
      desktop_(desktop),
      book_(book),
      offThread_(new ui::OffThread(desktop, runtime, window)) {}

void MasterPasswordChange::start() {
    if (offThread_->busy()) {
        return;
    }
    book_.ensurePasswordCanChange();  // nothing to ask when nothing can be saved
    if (!desktop_.confirm(QStringLiteral("マスターパスワードを変更しますか？"))) {
        return;
    }
    Typed typed;
    if (!askAll(typed) || !newPasswordTaken(typed)) {
        return;
    }
    std::optional<store::Secret> current = ui::takeSecret(typed.current);
    if (!current) {
        desktop_.showMessage(kCurrentWrong);  // no password of ours has such a character
        return;
    }
    offThread_->run(book_.passwordChangeWork(std::move(*current), std::move(*typed.chosenBytes)),
                    [this](store::PasswordChangeVerdict verdict) { finish(std::move(verdict)); });
}

void MasterPasswordChange::drop() {
    offThread_->drop();
}

bool MasterPasswordChange::askAll(Typed& typed) {
    const std::pair<QString, QString*> prompts[] = {
        {QStringLiteral("現在のマスターパスワードを入力してください"), &typed.current},
        {QStringLiteral("新しいマスターパスワードを入力してください"), &typed.chosen},
        {QStringLiteral("確認のため、新しいマスターパスワードをもう一度入力してください"),
         &typed.again},
    };
    for (const auto& [prompt, answer] : prompts) {
        std::optional<QString> given = desktop_.askPassword(prompt, withinLimitIfStorable);
        if (!given) {
            return false;
        }
        answer->swap(*given);
    }
    return true;
}

// The new password typed twice alike, one the files can hold, and none only when the user says
// so.
bool MasterPasswordChange::newPasswordTaken(Typed& typed) {
    if (typed.chosen != typed.again) {
        desktop_.showMessage(QStringLiteral("新しいマスターパスワードが一致しません。"));
        return false;
    }
    store::cp932::EncodeFailure failure;
    typed.chosenBytes = ui::takeSecret(typed.chosen, &failure);
    if (!typed.chosenBytes) {
        desktop_.showMessage(ui::unstorableMessage(failure));
        return false;
    }
    return !typed.chosenBytes->empty() ||
           desktop_.confirm(QStringLiteral("マスターパスワードなしにしますか？"));
}

void MasterPasswordChange::finish(store::PasswordChangeVerdict verdict) {
    if (!book_.changePassword(std::move(verdict))) {
        desktop_.showMessage(kCurrentWrong);
        return;
    }
    desktop_.showMessage(QStringLiteral("マスターパスワードを変更しました。"));
}

}  // namespace kagirio::windows
