#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "store/FolderLock.h"
#include "ui/ComeForward.h"

namespace kagirio::startup {

// A second start on a data folder another copy holds asks that copy to come forward, and ends
// without showing anything once it did. True then. False when the folder is not another
// copy's, or the copy there did not answer within a second; the second start then says that
// the program already runs there, as before. Nothing in the folder is read or written.
// state: the book's hold on the data folder `folder`.
bool handedOverToRunningCopy(store::FolderLock::State state, const std::filesystem::path& folder);

// While this copy holds the data folder, a later start on it brings this copy's shown windows
// forward: the login window or the main window, the editor when it is open, and a box that
// waits for an answer, in front of them all and active. Nothing when the folder is not held.
// alsoThen: what else a later start asks of this copy, after the windows came forward.
std::unique_ptr<ui::ComeForwardListener> listenForLaterStarts(store::FolderLock::State state,
                                                              const std::filesystem::path& folder,
                                                              std::function<void()> alsoThen = {});

}  // namespace kagirio::startup
