#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

namespace kagirio::ui {

// What the windows ask the user through the desktop beyond their own widgets: boxes, prompts,
// file dialogs, and URLs handed on. The real one builds the boxes; tests install a scripted
// one that answers from a queue and records every text. Timers, work on other threads and
// the program's end are the Runtime's.
class Desktop {
  public:
    virtual ~Desktop() = default;

    // Modal box centred on the screen: caption "カギリオ", no icon, one "OK" (Enter and Esc).
    virtual void showMessage(const QString& text) = 0;
    // The error box: caption "カギリオ", error icon, one "OK".
    virtual void showError(const QString& text) = 0;
    // Modal question centred on the screen: caption "確認", question icon, "はい(&Y)" (default)
    // and "いいえ(&N)" (Esc). True only for "はい(&Y)"; closing the box is no.
    virtual bool confirm(const QString& question) = 0;
    // The same box with "いいえ(&N)" as the default: for a step to be taken only on purpose.
    virtual bool confirmDefaultNo(const QString& question) = 0;

    // A file chosen in a file dialog, and the index of the filter chosen with it.
    struct ChosenFile {
        QString path;
        int filter = 0;
    };
    // The desktop's dialog for a file to write, with the given filters ("CSV (*.csv)"), the
    // first one chosen. The dialog itself asks before an existing file is replaced: a path
    // it gives may be written over. nullopt when the user cancels.
    virtual std::optional<ChosenFile> chooseFileToWrite(const QString& caption,
                                                        const QStringList& filters) = 0;
    // The desktop's dialog for an existing file to read; nullopt when the user cancels.
    virtual std::optional<QString> chooseFileToRead(const QString& caption,
                                                    const QStringList& filters) = 0;
    // A password prompt: caption "パスワード", the given prompt text, a masked field that only
    // takes text for which fits() holds, "OK" (default) and "キャンセル" (Esc). OK gives the
    // typed text (possibly empty); キャンセル, Esc and closing give nullopt.
    virtual std::optional<QString> askPassword(const QString& prompt,
                                               const std::function<bool(const QString&)>& fits) = 0;
    // Closes every box and prompt that is open, the innermost first, as its close box does: a
    // question answers no, a prompt キャンセル, a message OK. Whoever asked goes on with that
    // answer once the handler running now has finished.
    virtual void closeBoxes() = 0;
    // Hands a text to the desktop's default handler. False when the desktop has no program
    // to hand it to; what the program then does with it is not reported.
    virtual bool openUrl(const QString& url) = 0;
};

}  // namespace kagirio::ui
