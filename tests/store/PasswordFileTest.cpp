#include "store/PasswordFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ExpectError.h"
#include "TempFolder.h"

namespace kagirio::store {
namespace {

using testing::expectError;

const std::string kTaskFile = PasswordFile::kFileName;
const Line kJapanesePassword = "\x88\xC3\x8D\x86";  // 暗号 in CP932

class PasswordFileTest : public testing::TempFolder {
  protected:
    PasswordFile loaded(const std::string& bytes) const {
        writeFile(kTaskFile, bytes);
        PasswordFile file(folder());
        file.load();
        return file;
    }
};

TEST_F(PasswordFileTest, FirstStartNeedsExactlyZeroAndARecord) {
    struct Case {
        std::string file;
        bool firstStart;
        bool hasPassword;
    };
    const Case cases[] = {
        {"0\r\ninstalled\r\n", true, true},
        {"0\ninstalled", true, true},
        {"0\r\n\r\n", false, false},
        {"0\r\n", false, false},
        {"0", false, false},
        {"", false, false},
        {" 0\r\ninstalled\r\n", false, true},
        {"0 \r\ninstalled\r\n", false, true},
        {"00\r\ninstalled\r\n", false, true},
        {"1\r\ninstalled\r\n", false, true},
        {"1\r\n\r\n", false, false},
    };
    for (const Case& c : cases) {
        const PasswordFile file = loaded(c.file);
        EXPECT_TRUE(file.loaded());
        EXPECT_EQ(file.needsFirstStart(), c.firstStart) << c.file;
        EXPECT_EQ(file.hasPassword(), c.hasPassword) << c.file;
    }
}

TEST_F(PasswordFileTest, WithoutARecordOnlyAnEmptyPasswordLogsIn) {
    for (const std::string bytes : {"1\r\n\r\n", "0\r\n"}) {
        const PasswordFile file = loaded(bytes);
        EXPECT_TRUE(file.passwordCheck()(""));
        EXPECT_FALSE(file.passwordCheck()("x"));
        EXPECT_FALSE(file.passwordCheck()(" "));
    }
}

TEST_F(PasswordFileTest, AMissingFileLeavesNoLinesAndAcceptsOnlyTheEmptyEntry) {
    PasswordFile file(folder());
    expectError([&] { file.load(); }, "ファイル task.dat は開けません");
    EXPECT_FALSE(file.loaded());
    EXPECT_FALSE(file.needsFirstStart());
    EXPECT_FALSE(file.hasPassword());
    EXPECT_TRUE(file.passwordCheck()(""));
    EXPECT_FALSE(file.passwordCheck()("x"));
}

TEST_F(PasswordFileTest, ReloadingAnUnreadableFileEmptiesTheLines) {
    PasswordFile file = loaded("1\r\nsecret\r\n");
    std::filesystem::remove(kTaskFile);
    std::filesystem::create_directory(kTaskFile);
    expectError([&] { file.load(); }, "ファイル task.dat は開けません");
    EXPECT_FALSE(file.loaded());
    EXPECT_FALSE(file.hasPassword());
    EXPECT_FALSE(file.needsFirstStart());
}

TEST_F(PasswordFileTest, SetUpWritesAVerifierThatChecksTheSamePasswordOnly) {
    PasswordFile file = loaded("0\r\ninstalled\r\n");
    file.storeRecord(PasswordFile::makeRecord(kJapanesePassword, KdfParams::cheapest()));

    const std::string bytes = readFile(kTaskFile);
    ASSERT_TRUE(bytes.starts_with("1\r\n") && bytes.ends_with("\r\n")) << bytes;
    const std::string record = bytes.substr(3, bytes.size() - 5);
    EXPECT_EQ(record.find_first_of("\r\n"), std::string::npos);
    EXPECT_TRUE(record.starts_with("$argon2id$"));
    EXPECT_NE(record.find("m=8,t=1"), std::string::npos);  // the cost asked for
    EXPECT_EQ(bytes.find(kJapanesePassword), std::string::npos);
    EXPECT_EQ(permissions(kTaskFile), 0600u);

    const PasswordFile reread = loaded(bytes);
    EXPECT_FALSE(reread.needsFirstStart());
    EXPECT_TRUE(reread.holdsVerifier());
    EXPECT_TRUE(reread.passwordCheck()(kJapanesePassword));
    EXPECT_FALSE(reread.passwordCheck()(""));
    EXPECT_FALSE(reread.passwordCheck()(kJapanesePassword + " "));
    EXPECT_FALSE(reread.passwordCheck()(record));
}

TEST_F(PasswordFileTest, EverySetUpTakesAFreshSalt) {
    PasswordFile file(folder());
    file.storeRecord(PasswordFile::makeRecord("same", KdfParams::cheapest()));
    const std::string first = readFile(kTaskFile);
    file.storeRecord(PasswordFile::makeRecord("same", KdfParams::cheapest()));
    EXPECT_NE(readFile(kTaskFile), first);
}

TEST_F(PasswordFileTest, SetUpWithoutAPasswordWritesAnEmptyRecord) {
    PasswordFile file = loaded("0\r\ninstalled\r\n");
    file.storeRecord(PasswordFile::makeRecord("", KdfParams::cheapest()));
    EXPECT_EQ(readFile(kTaskFile), "1\r\n\r\n");
    const PasswordFile reread = loaded(readFile(kTaskFile));
    EXPECT_FALSE(reread.needsFirstStart());
    EXPECT_FALSE(reread.hasPassword());
    EXPECT_TRUE(reread.passwordCheck()(""));
    EXPECT_FALSE(reread.passwordCheck()("installed"));
}

TEST_F(PasswordFileTest, APlainPasswordMatchesExactlyAndIsReplacedByAVerifier) {
    PasswordFile file = loaded("1\r\nOpenSesame\r\n");
    EXPECT_TRUE(file.hasPassword());
    EXPECT_FALSE(file.holdsVerifier());
    EXPECT_TRUE(file.passwordCheck()("OpenSesame"));
    for (const std::string wrong : {"opensesame", "OPENSESAME", "OpenSesam", "OpenSesame ", ""}) {
        EXPECT_FALSE(file.passwordCheck()(wrong)) << wrong;
    }

    file.storeRecord(PasswordFile::makeRecord("OpenSesame", KdfParams::cheapest()));
    EXPECT_EQ(readFile(kTaskFile).find("OpenSesame"), std::string::npos);
    const PasswordFile reread = loaded(readFile(kTaskFile));
    EXPECT_TRUE(reread.holdsVerifier());
    EXPECT_TRUE(reread.passwordCheck()("OpenSesame"));
    EXPECT_FALSE(reread.passwordCheck()("opensesame"));
}

// A record that looks like a verifier but cannot be read, or asks for more than a login may
// cost, is reported as damaged before anything is derived: never a silent "wrong password",
// never minutes of work or gigabytes of memory.
TEST_F(PasswordFileTest, ADamagedOrCostlyVerifierIsReportedBeforeAnyWork) {
    const std::string saltAndHash =
        "$c29tZXNhbHRzb21lc2FsdA$9sTbSlTio3Biev89thdrlKKiCaYsjjYVJxGAL3swxpg";
    const std::string cases[] = {
        "$argon2id$v=19$m=8,t=1,p=1$broken",
        "$argon2id$v=19$m=4194304,t=1000,p=1" + saltAndHash,  // past 4 GiB and 90 s
        "$argon2id$v=19$m=1048576,t=32,p=1" + saltAndHash,    // the old bounds: 36 s
        "$argon2id$v=19$m=8,t=5,p=1" + saltAndHash,
        "$argon2id$v=19$m=262145,t=1,p=1" + saltAndHash,
        "$argon2id$v=19$m=4,t=1,p=1" + saltAndHash,
        "$argon2id$v=19$m=8,t=0,p=1" + saltAndHash,
        "$argon2id$v=19$m=8,t=1,p=2" + saltAndHash,
        "$argon2id$v=19$m=8,t=99999999999,p=1" + saltAndHash,
        "$argon2id$v=19$m=08,t=1,p=1" + saltAndHash,
        "$argon2id$v=19$m=-8,t=1,p=1" + saltAndHash,
        "$argon2id$v=16$m=8,t=1,p=1" + saltAndHash,
        "$argon2id$m=8,t=1,p=1" + saltAndHash,
        "$argon2id$v=19$t=1,m=8,p=1" + saltAndHash,
        "$argon2id$v=19$m=8,t=1,p=1" + saltAndHash + "$",
        "$argon2id$v=19$m=8,t=1,p=1" + saltAndHash + " ",
        "$argon2id$v=19$m=8,t=1,p=1$c2FsdA$9sTbSlTio3Biev89thdrlKKiCaYsjjYVJxGAL3swxpg",
        "$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$9sTbSlTio3Bi",
        "$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHRzb21lc2FsdA==$9sTbSlTio3Biev89thdrlKKiCaYsjjYVJxGAL3"
        "swxpg",
        "$argon2id$",
    };
    for (const std::string& record : cases) {
        SCOPED_TRACE(record);
        const PasswordFile file = loaded("1\r\n" + record + "\r\n");
        EXPECT_TRUE(file.holdsVerifier());
        for (const std::string typed : {"", "pw", record.c_str()}) {
            expectError([&] { file.passwordCheck()(typed); },
                        "ファイル task.dat を読み取れません（パスワードの記録が壊れています）。");
        }
    }
}

// Every cost up to the bounds still verifies, so no file this program wrote is refused.
TEST_F(PasswordFileTest, VerifiersAtTheBoundsStillCheck) {
    const KdfParams costliest = KdfParams::costliest();
    const KdfParams cheapest = KdfParams::cheapest();
    for (const KdfParams cost : {KdfParams{costliest.passes, cheapest.memoryKiB},
                                 KdfParams{cheapest.passes, costliest.memoryKiB}}) {
        PasswordFile writer(folder());
        writer.storeRecord(PasswordFile::makeRecord("pw", cost));
        const PasswordFile file = loaded(readFile(kTaskFile));
        EXPECT_TRUE(file.passwordCheck()("pw")) << cost.passes << " " << cost.memoryKiB;
        EXPECT_FALSE(file.passwordCheck()("Pw")) << cost.passes << " " << cost.memoryKiB;
    }
}

TEST_F(PasswordFileTest, WhenTheFileCannotBeCreatedTheNewRecordHoldsForThisRun) {
    std::filesystem::create_directory(kTaskFile);
    PasswordFile file(folder());
    expectError([&] { file.storeRecord(PasswordFile::makeRecord("pw", KdfParams::cheapest())); },
                "ファイル task.dat を作成できません");
    EXPECT_FALSE(file.needsFirstStart());
    EXPECT_TRUE(file.hasPassword());
    EXPECT_TRUE(file.passwordCheck()("pw"));
    EXPECT_FALSE(file.passwordCheck()(""));
    EXPECT_TRUE(std::filesystem::is_directory(kTaskFile));
}

}  // namespace
}  // namespace kagirio::store
