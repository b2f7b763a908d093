// After a lock nothing of what the user saw, typed or imported is left in the process's memory,
// freed or not: the passwords of the entries, the login of the entry shown, the master password.
// The memory is read whole (every writable mapping, through /proc/self/mem).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "WindowTest.h"
#include "store/Secret.h"

namespace kagirio::testing {
namespace {

// A secret of the test, known only as two halves, so that the test's own needle never
// matches: a hit is the first half followed at once by the second one.
struct Marker {
    const char* name;
    const char* first;
    const char* second;
    const char16_t* first16;
    const char16_t* second16;
};
const Marker kMaster{"master password", "Zq7-MASTER", "-MARKER-91", u"Zq7-MASTER", u"-MARKER-91"};
// Short enough to be kept inside a string object (and so inside an entry, inside a list of
// entries), where a freed block keeps it whole.
const Marker kLogin{"login shown", "Zq7-LG", "-MRK-91", u"Zq7-LG", u"-MRK-91"};
const Marker kPassword{"password shown and changed", "Zq7-PASSWORD", "-MARKER-91", u"Zq7-PASSWORD",
                       u"-MARKER-91"};
const Marker kNewPassword{"password typed in the editor", "Zq7-NEWPASS", "-MARKER-91",
                          u"Zq7-NEWPASS", u"-MARKER-91"};
const Marker kUnseen{"password never shown", "Zq7-UNSEEN", "-MARKER-91", u"Zq7-UNSEEN",
                     u"-MARKER-91"};
const Marker kImported{"password imported", "Zq7-IMPORTED", "-MARKER-91", u"Zq7-IMPORTED",
                       u"-MARKER-91"};

std::string joined(const Marker& marker) {
    return std::string(marker.first) + marker.second;
}
QString joinedText(const Marker& marker) {
    return QString::fromLatin1(marker.first) + QLatin1String(marker.second);
}
void wipeText(QString& text) {
    text.fill(QChar(u'\0'));
    text = QString();
}

std::string_view bytesOf(const char16_t* text) {
    return {reinterpret_cast<const char*>(text), std::char_traits<char16_t>::length(text) * 2};
}

// How often the marker's bytes (as stored, or as UTF-16 on the screen) lie in `memory`.
int hitsIn(std::string_view memory, const Marker& marker) {
    int hits = 0;
    const std::pair<std::string_view, std::string_view> forms[] = {
        {marker.first, marker.second}, {bytesOf(marker.first16), bytesOf(marker.second16)}};
    for (const auto& [first, second] : forms) {
        for (std::size_t at = memory.find(first); at != std::string_view::npos;
             at = memory.find(first, at + 1)) {
            hits += memory.substr(at + first.size(), second.size()) == second ? 1 : 0;
        }
    }
    return hits;
}

// Every writable mapping of this process, read through /proc/self/mem, counting the hits of
// each marker. A hit in the test's own buffer is a copy of one found elsewhere: any hit is a
// secret left in memory.
std::vector<int> scanMemory(const std::vector<const Marker*>& markers) {
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range;
        std::string permissions;
        fields >> range >> permissions;
        if (permissions.size() < 2 || permissions[0] != 'r' || permissions[1] != 'w') {
            continue;
        }
        const std::size_t dash = range.find('-');
        ranges.emplace_back(std::stoull(range.substr(0, dash), nullptr, 16),
                            std::stoull(range.substr(dash + 1), nullptr, 16));
    }
    std::vector<int> hits(markers.size(), 0);
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(memory, 0);
    // Read a piece at a time; pieces overlap by more than a marker, so none is cut in two.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    constexpr std::size_t kOverlap = 128;
    std::vector<char> buffer(kPiece);
    for (const auto& [begin, end] : ranges) {
        for (std::uintptr_t at = begin; at < end; at += kPiece - kOverlap) {
            const std::size_t size = std::min<std::uintptr_t>(kPiece, end - at);
            const ssize_t read = ::pread(memory, buffer.data(), size, static_cast<off_t>(at));
            if (read <= 0) {
                break;  // a mapping gone meanwhile, or one the kernel does not let be read
            }
            const std::string_view piece(buffer.data(), static_cast<std::size_t>(read));
            for (std::size_t i = 0; i < markers.size(); ++i) {
                hits[i] += hitsIn(piece, *markers[i]);
            }
            if (at + size >= end) {
                break;
            }
        }
    }
    ::close(memory);
    std::fill(buffer.begin(), buffer.end(), '\0');
    return hits;
}

class MemoryScanTest : public WindowTest {};

TEST_F(MemoryScanTest, AfterShowingEditingImportingExportingAndALockNoSecretIsLeftInMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of writable address space";
#endif
    {
        std::string master = joined(kMaster);
        writeTaskFile(master);
        std::vector<store::Entry> entries(2);
        entries[0] = {"Mail", "*", joined(kLogin), joined(kPassword)};
        entries[1] = {"Bank", "*", "someone", joined(kUnseen)};
        writeEntryBytes(master, entries);
        store::wipe(master);
    }
    {
        // Read off the window's thread and parsed into a list of entries of its own. Written
        // straight from the test's string, which is wiped: a buffered writer's copy would be
        // left behind in freed memory.
        std::string file;
        file.reserve(64);  // one buffer: a grown string's freed one would keep the password
        file.append("Title,Password\r\nImported,").append(kImported.first);
        file.append(kImported.second).append("\r\n");
        const int written = ::open("in.csv", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(written, 0);
        ASSERT_EQ(::write(written, file.data(), file.size()), static_cast<ssize_t>(file.size()));
        ::close(written);
        store::wipe(file);
    }
    writeSettings("30000");
    ProgramWindowsProbe& program = start();
    {
        QString master = joinedText(kMaster);
        login(master);
        wipeText(master);
    }
    ASSERT_TRUE(program.main().isVisible());
    MainWindow& mainWindow = program.main();

    clickRow(0);  // shown
    desktop.answer({QStringLiteral("yes")});
    type(mainWindow, QStringLiteral("c"));
    EntryEditor& editor = program.editor();
    ASSERT_TRUE(editor.isVisible());
    auto* const passwordField = control<QLineEdit>(editor, "passwordField");
    passwordField->setFocus();
    passwordField->selectAll();
    {
        QString typed = joinedText(kNewPassword);
        typeInto(passwordField, typed);
        wipeText(typed);
    }
    press(editor, Qt::Key_Insert);
    ASSERT_FALSE(editor.isVisible());
    clickRow(1);  // the changed entry, shown again
    desktop.answer({QStringLiteral("yes"), ScriptedDesktop::file(QStringLiteral("out.csv"), 0)});
    type(mainWindow, QStringLiteral("e"));
    ASSERT_EQ(desktop.takeShown().last(), QStringLiteral("message: 2 件を書き出しました。"));
    // The import last: the less the program does after it, the less of the memory it freed is
    // taken again and written over before the scan.
    desktop.answer({QStringLiteral("in.csv")});
    type(mainWindow, QStringLiteral("i"));
    ASSERT_EQ(runtime.finishWork(), 1);
    ASSERT_EQ(desktop.takeShown().last(),
              QStringLiteral("message: 1 件を読み込みました（同じタイトル 0 件）"));
    type(mainWindow, QStringLiteral("l"));
    ASSERT_TRUE(program.login().isVisible());

    const std::vector<const Marker*> markers = {&kMaster,      &kLogin,  &kPassword,
                                                &kNewPassword, &kUnseen, &kImported};
    const std::vector<int> hits = scanMemory(markers);
    for (std::size_t i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(hits[i], 0) << markers[i]->name;
    }
}

// A login that data.dat proved while task.dat's verifier does not know the password leaves a
// check of task.dat for after the main window's drawing, with a copy of the password. A lock
// before that drawing drops the check, and the copy with it.
TEST_F(MemoryScanTest, ALockBeforeTheMainWindowIsDrawnLeavesNoCopyOfTheMasterPasswordToCheck) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of writable address space";
#endif
    writeTaskFile("an older password");
    {
        std::string master = joined(kMaster);
        writeEntryBytes(master, {{"Mail", "*", "me", "pw"}});
        store::wipe(master);
    }
    writeSettings("30000");
    ProgramWindowsProbe& program = start();
    auto* const field = control<QLineEdit>(program.login(), "passwordField");
    {
        QString master = joinedText(kMaster);
        typeInto(field, master);
        wipeText(master);
    }
    press(program.login(), Qt::Key_Return);
    ASSERT_EQ(runtime.finishWork(), 1);
    ASSERT_TRUE(program.main().isVisible());
    type(program.main(), QStringLiteral("l"));
    ASSERT_TRUE(program.login().isVisible());
    ASSERT_EQ(runtime.pendingWork(), 0u);  // the check had not started

    EXPECT_EQ(scanMemory({&kMaster}), std::vector<int>{0});
}

}  // namespace
}  // namespace kagirio::testing
