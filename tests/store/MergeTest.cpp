#include "store/Merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kagirio::store {
namespace {

EntryIdentity numberedIdentity(std::uint8_t n) {
    EntryIdentity id;
    id.bytes[15] = n;
    id.bytes[0] = 0xa0;  // so a fault that reads only the first bytes shows
    return id;
}

struct MadeEntry {
    std::uint8_t id;
    Millis changed;
    std::uint64_t changeMark = 0;
    const char* title = nullptr;  // "t" and the identity's number
    const char* password = "pw";
    Millis created = 0;
    const char* url = "*";
    const char* login = "*";
    const char* hidden = nullptr;  // the value of a hidden field "f"
};

KnownEntry knownOf(const MadeEntry& m) {
    const std::string title = m.title ? m.title : "t" + std::to_string(m.id);
    HiddenFields fields;
    if (m.hidden != nullptr) {
        fields.push_back({"f", m.hidden});
    }
    return {{title, m.url, m.login, m.password},
            {numberedIdentity(m.id), m.created, m.changed, m.changeMark},
            fields};
}

BookState stateOf(std::initializer_list<MadeEntry> entries,
                  std::initializer_list<Deletion> marks = {}) {
    BookState state;
    for (const MadeEntry& m : entries) {
        state.entries.push_back(knownOf(m));
    }
    state.deletions = marks;
    return state;
}

Deletion deletedAt(std::uint8_t id, Millis deleted) {
    return {numberedIdentity(id), deleted};
}

// One line per entry and mark, passwords included, so a failure shows what differs.
std::string describeState(const BookState& state) {
    std::string text;
    for (const KnownEntry& k : state.entries) {
        const EntryHistory& h = k.history;
        text += "#" + std::to_string(h.identity.bytes[15]) + " created " +
                std::to_string(h.created) + " changed " + std::to_string(h.changed) + "/" +
                std::to_string(h.changeMark) + " " + k.entry.title + "|" + k.entry.url + "|" +
                k.entry.login + "|" + k.entry.password;
        for (const HiddenField& field : k.fields) {
            text += " " + field.name + "=" + field.value;
        }
        text += "\n";
    }
    for (const Deletion& d : state.deletions) {
        text += "deleted #" + std::to_string(d.identity.bytes[15]) + " at " +
                std::to_string(d.deleted) + "\n";
    }
    return text;
}

struct ReportCounts {
    std::size_t added = 0;
    std::size_t changed = 0;
    std::size_t deleted = 0;
    std::vector<std::string> sharedTitles;
};

ReportCounts reportCountsOf(const MergeReport& report) {
    return {report.added, report.changed, report.deleted,
            std::vector<std::string>(report.sharedTitles.begin(), report.sharedTitles.end())};
}

struct MergeCase {
    const char* name;
    BookState ours;
    BookState theirs;
    BookState merged;
    ReportCounts report;
};

void expectMergeCase(const MergeCase& c) {
    const MergeResult result = merge(c.ours, c.theirs);
    EXPECT_EQ(describeState(result.merged), describeState(c.merged)) << c.name;
    const ReportCounts got = reportCountsOf(result.report);
    EXPECT_EQ(std::tie(got.added, got.changed, got.deleted),
              std::tie(c.report.added, c.report.changed, c.report.deleted))
        << c.name;
    EXPECT_EQ(got.sharedTitles, c.report.sharedTitles) << c.name;
}

TEST(MergeTest, TheLaterChangeWinsAndALaterDeletionDeletes) {
    const MergeCase cases[] = {
        {"one entry on each side: both kept, the older first",
         stateOf({{1, 20, 0, "mail"}}),
         stateOf({{2, 10, 0, "bank"}}),
         stateOf({{2, 10, 0, "bank"}, {1, 20, 0, "mail"}}),
         {1, 0, 0, {}}},
        {"the same copy on both sides: nothing comes in",
         stateOf({{1, 10}, {2, 20}}, {deletedAt(3, 5)}),
         stateOf({{1, 10}, {2, 20}}, {deletedAt(3, 5)}),
         stateOf({{1, 10}, {2, 20}}, {deletedAt(3, 5)}),
         {}},
        {"their later change wins",
         stateOf({{1, 10, 0, "mail", "old"}}),
         stateOf({{1, 30, 0, "mail", "new"}}),
         stateOf({{1, 30, 0, "mail", "new"}}),
         {0, 1, 0, {}}},
        {"our later change stays",
         stateOf({{1, 30, 0, "mail", "new"}}),
         stateOf({{1, 10, 0, "mail", "old"}}),
         stateOf({{1, 30, 0, "mail", "new"}}),
         {}},
        {"their deletion after our last change deletes",
         stateOf({{1, 10}, {2, 20}}),
         stateOf({{2, 20}}, {deletedAt(1, 15)}),
         stateOf({{2, 20}}, {deletedAt(1, 15)}),
         {0, 0, 1, {}}},
        {"their change after our deletion keeps the entry and drops the mark",
         stateOf({{2, 20}}, {deletedAt(1, 15)}),
         stateOf({{1, 16}, {2, 20}}),
         stateOf({{1, 16}, {2, 20}}),
         {1, 0, 0, {}}},
        {"a deletion in the very millisecond of the change deletes",
         stateOf({{1, 15}}),
         stateOf({}, {deletedAt(1, 15)}),
         stateOf({}, {deletedAt(1, 15)}),
         {0, 0, 1, {}}},
        {"our deletion holds against their older copy of the entry",
         stateOf({}, {deletedAt(1, 15)}),
         stateOf({{1, 10}}),
         stateOf({}, {deletedAt(1, 15)}),
         {}},
        {"a later change moves the entry behind the others",
         stateOf({{1, 10, 0, "a"}, {2, 20, 0, "b"}}),
         stateOf({{1, 30, 0, "a2"}, {2, 20, 0, "b"}}),
         stateOf({{2, 20, 0, "b"}, {1, 30, 0, "a2"}}),
         {0, 1, 0, {}}},
        {"entries come out in change order whatever order they came in",
         stateOf({{3, 30}, {1, 10}}),
         stateOf({{2, 20}}),
         stateOf({{1, 10}, {2, 20}, {3, 30}}),
         {1, 0, 0, {}}},
        {"same change time: the greater change mark orders and wins",
         stateOf({{1, 10, 7, "x", "ours", 0, "https://b"}, {2, 10, 5}}),
         stateOf({{1, 10, 9, "x", "theirs", 0, "https://a"}, {3, 10, 1}}),
         stateOf({{3, 10, 1}, {2, 10, 5}, {1, 10, 9, "x", "theirs", 0, "https://a"}}),
         {1, 1, 0, {}}},
        {"deletion marks only: the union, the latest of each, by identity",
         stateOf({}, {deletedAt(4, 40), deletedAt(2, 10)}),
         stateOf({}, {deletedAt(2, 25), deletedAt(1, 5)}),
         stateOf({}, {deletedAt(1, 5), deletedAt(2, 25), deletedAt(4, 40)}),
         {}},
        {"a mark older than the entry on the same side goes",
         stateOf({{1, 20}}, {deletedAt(1, 10)}),
         stateOf({}),
         stateOf({{1, 20}}),
         {}},
    };
    for (const MergeCase& c : cases) {
        expectMergeCase(c);
    }
}

// Hidden fields belong to the version they came with: a change of them alone is a change, and
// they are never mixed from two versions.
TEST(MergeTest, HiddenFieldsTravelWithTheVersionThatWins) {
    const MergeCase cases[] = {
        {"their change of the fields alone wins",
         stateOf({{.id = 1, .changed = 10, .hidden = "old"}}),
         stateOf({{.id = 1, .changed = 20, .hidden = "new"}}),
         stateOf({{.id = 1, .changed = 20, .hidden = "new"}}),
         {0, 1, 0, {}}},
        {"their change that dropped the fields wins",
         stateOf({{.id = 1, .changed = 10, .hidden = "old"}}),
         stateOf({{.id = 1, .changed = 20}}),
         stateOf({{.id = 1, .changed = 20}}),
         {0, 1, 0, {}}},
        {"changed on both sides: the later version whole, fields and lines",
         stateOf({{.id = 1, .changed = 30, .password = "ours", .hidden = "ours"}}),
         stateOf({{.id = 1, .changed = 20, .password = "theirs", .hidden = "theirs"}}),
         stateOf({{.id = 1, .changed = 30, .password = "ours", .hidden = "ours"}}),
         {}},
        {"a later deletion beats a change of the fields",
         stateOf({{.id = 1, .changed = 20, .hidden = "changed"}}),
         stateOf({}, {deletedAt(1, 25)}),
         stateOf({}, {deletedAt(1, 25)}),
         {0, 0, 1, {}}},
        {"a change of the fields after the deletion keeps the entry",
         stateOf({}, {deletedAt(1, 15)}),
         stateOf({{.id = 1, .changed = 20, .hidden = "changed"}}),
         stateOf({{.id = 1, .changed = 20, .hidden = "changed"}}),
         {1, 0, 0, {}}},
        {"an entry without fields beside one with them",
         stateOf({{.id = 1, .changed = 10}}),
         stateOf({{.id = 1, .changed = 10}, {.id = 2, .changed = 5, .hidden = "item"}}),
         stateOf({{.id = 2, .changed = 5, .hidden = "item"}, {.id = 1, .changed = 10}}),
         {1, 0, 0, {}}},
    };
    for (const MergeCase& c : cases) {
        expectMergeCase(c);
    }
}

// Two versions of one change cannot differ in a real book (the change mark is random); should
// a damaged or hand-made file hold them, the choice still reads no password.
TEST(MergeTest, ATieIsDecidedWithoutThePassword) {
    const MergeCase cases[] = {
        {"the later made wins",
         stateOf({{1, 10, 3, "x", "p1", 5}}),
         stateOf({{1, 10, 3, "x", "p2", 6}}),
         stateOf({{1, 10, 3, "x", "p2", 6}}),
         {0, 1, 0, {}}},
        {"then the greater title",
         stateOf({{1, 10, 3, "b", "p1"}}),
         stateOf({{1, 10, 3, "a", "p2"}}),
         stateOf({{1, 10, 3, "b", "p1"}}),
         {}},
        {"then the greater URL",
         stateOf({{1, 10, 3, "x", "p1", 0, "https://a"}}),
         stateOf({{1, 10, 3, "x", "p2", 0, "https://b"}}),
         stateOf({{1, 10, 3, "x", "p2", 0, "https://b"}}),
         {0, 1, 0, {}}},
        {"then the greater login",
         stateOf({{1, 10, 3, "x", "p1", 0, "*", "bob"}}),
         stateOf({{1, 10, 3, "x", "p2", 0, "*", "alice"}}),
         stateOf({{1, 10, 3, "x", "p1", 0, "*", "bob"}}),
         {}},
        {"only the password differs: ours stays, and no change is reported",
         stateOf({{1, 10, 3, "x", "aaa"}}),
         stateOf({{1, 10, 3, "x", "zzz"}}),
         stateOf({{1, 10, 3, "x", "aaa"}}),
         {}},
        {"the other way round, too",
         stateOf({{1, 10, 3, "x", "zzz"}}),
         stateOf({{1, 10, 3, "x", "aaa"}}),
         stateOf({{1, 10, 3, "x", "zzz"}}),
         {}},
    };
    for (const MergeCase& c : cases) {
        expectMergeCase(c);
    }
}

TEST(MergeTest, TitlesSharedByDifferentEntriesAreToldWhenOneCameIn) {
    const MergeCase cases[] = {
        {"an entry added on each machine under one title: both kept and told",
         stateOf({{1, 10, 0, "bank", "p1"}}),
         stateOf({{2, 20, 0, "bank", "p2"}}),
         stateOf({{1, 10, 0, "bank", "p1"}, {2, 20, 0, "bank", "p2"}}),
         {1, 0, 0, {"bank"}}},
        {"a title shared before the merge, nothing of it came in: not told",
         stateOf({{1, 10, 0, "bank"}, {2, 20, 0, "bank"}}),
         stateOf({{1, 10, 0, "bank"}, {2, 20, 0, "bank"}, {3, 30, 0, "mail"}}),
         stateOf({{1, 10, 0, "bank"}, {2, 20, 0, "bank"}, {3, 30, 0, "mail"}}),
         {1, 0, 0, {}}},
        {"a renamed entry now shares a title: told once, in book order",
         stateOf({{1, 10, 0, "mail"}, {2, 20, 0, "bank"}, {3, 25, 0, "mail"}, {4, 30, 0, "x"}}),
         stateOf({{1, 10, 0, "mail"}, {2, 20, 0, "bank"}, {3, 25, 0, "mail"}, {4, 40, 0, "bank"}}),
         stateOf({{1, 10, 0, "mail"}, {2, 20, 0, "bank"}, {3, 25, 0, "mail"}, {4, 40, 0, "bank"}}),
         {0, 1, 0, {"bank"}}},
        {"two versions of one entry are one entry",
         stateOf({{1, 10, 0, "bank", "old"}}),
         stateOf({{1, 20, 0, "bank", "new"}}),
         stateOf({{1, 20, 0, "bank", "new"}}),
         {0, 1, 0, {}}},
        {"titles differing only in case are different titles",
         stateOf({{1, 10, 0, "Bank"}}),
         stateOf({{2, 20, 0, "bank"}}),
         stateOf({{1, 10, 0, "Bank"}, {2, 20, 0, "bank"}}),
         {1, 0, 0, {}}},
    };
    for (const MergeCase& c : cases) {
        expectMergeCase(c);
    }
}

// Copies of one book as machines hold them: a few identities, each absent, living in one of
// its versions or deleted at some time; few distinct times, so ties are common. A version's
// content follows from its change, as in a real book, where one change mark is one change.
class RandomBooks {
  public:
    explicit RandomBooks(std::uint32_t seed) : random_(seed) {}

    BookState next() {
        BookState state;
        for (std::uint8_t id = 0; id < kIdentities; ++id) {
            switch (pick(4)) {
                case 0:
                    break;
                case 1:
                    state.deletions.push_back({identityOf(id), static_cast<Millis>(pick(kTimes))});
                    break;
                default:
                    state.entries.push_back(version(id));
            }
        }
        std::shuffle(state.entries.begin(), state.entries.end(), random_);
        std::shuffle(state.deletions.begin(), state.deletions.end(), random_);
        return state;
    }

  private:
    static constexpr std::uint8_t kIdentities = 12;
    static constexpr unsigned kTimes = 6;

    unsigned pick(unsigned count) {
        return std::uniform_int_distribution<unsigned>(0, count - 1)(random_);
    }

    static EntryIdentity identityOf(std::uint8_t id) {
        EntryIdentity identity;
        // Bytes that order the identities three different ways, so a merge that reads them
        // out of order shows.
        identity.bytes[0] = id % 3;
        identity.bytes[7] = id % 2;
        identity.bytes[8] = static_cast<std::uint8_t>(kIdentities - id);
        identity.bytes[15] = id;
        return identity;
    }

    KnownEntry version(std::uint8_t id) {
        const auto changed = static_cast<Millis>(pick(kTimes));
        const std::uint64_t changeMark = pick(3);
        const std::string change =
            std::to_string(id) + "/" + std::to_string(changed) + "/" + std::to_string(changeMark);
        const std::array<const char*, 3> titles = {"bank", "mail", "shop"};
        Entry entry{titles[(id + changed + changeMark) % titles.size()], "https://" + change, "*",
                    "pw " + change};
        return {std::move(entry), {identityOf(id), -static_cast<Millis>(id), changed, changeMark}};
    }

    std::mt19937 random_;
};

// What a copy is with its entries and marks in the merged book's order.
BookState inMergedOrder(const BookState& state) {
    BookState sorted = state;
    std::sort(sorted.entries.begin(), sorted.entries.end(),
              [](const KnownEntry& a, const KnownEntry& b) {
                  return std::tie(a.history.changed, a.history.changeMark, a.history.identity) <
                         std::tie(b.history.changed, b.history.changeMark, b.history.identity);
              });
    std::sort(sorted.deletions.begin(), sorted.deletions.end(),
              [](const Deletion& a, const Deletion& b) { return a.identity < b.identity; });
    return sorted;
}

const std::uint32_t kMergeSeeds[] = {1, 2, 3, 7, 42, 1234, 99991, 20261216};
constexpr int kMergeRounds = 60;

TEST(MergeTest, EitherSideAsOursGivesOneBook) {
    for (const std::uint32_t seed : kMergeSeeds) {
        RandomBooks books(seed);
        for (int round = 0; round < kMergeRounds; ++round) {
            const BookState a = books.next();
            const BookState b = books.next();
            ASSERT_EQ(describeState(merge(a, b).merged), describeState(merge(b, a).merged))
                << "seed " << seed << " round " << round << "\na:\n"
                << describeState(a) << "b:\n"
                << describeState(b);
        }
    }
}

TEST(MergeTest, MergingACopyWithItselfChangesNothing) {
    for (const std::uint32_t seed : kMergeSeeds) {
        RandomBooks books(seed);
        for (int round = 0; round < kMergeRounds; ++round) {
            const BookState a = books.next();
            const MergeResult result = merge(a, a);
            ASSERT_EQ(describeState(result.merged), describeState(inMergedOrder(a)))
                << "seed " << seed << " round " << round;
            const ReportCounts counts = reportCountsOf(result.report);
            EXPECT_EQ(std::tie(counts.added, counts.changed, counts.deleted),
                      std::tuple(0u, 0u, 0u));
            EXPECT_TRUE(counts.sharedTitles.empty());
        }
    }
}

TEST(MergeTest, ThreeCopiesMergedInAnyOrderGiveOneBook) {
    for (const std::uint32_t seed : kMergeSeeds) {
        RandomBooks books(seed);
        for (int round = 0; round < kMergeRounds; ++round) {
            std::array<BookState, 3> copies = {books.next(), books.next(), books.next()};
            const std::string first =
                describeState(merge(merge(copies[0], copies[1]).merged, copies[2]).merged);
            std::array<int, 3> order = {0, 1, 2};
            do {
                const BookState& x = copies[order[0]];
                const BookState& y = copies[order[1]];
                const BookState& z = copies[order[2]];
                ASSERT_EQ(describeState(merge(merge(x, y).merged, z).merged), first)
                    << "seed " << seed << " round " << round;
                ASSERT_EQ(describeState(merge(x, merge(y, z).merged).merged), first)
                    << "seed " << seed << " round " << round;
            } while (std::next_permutation(order.begin(), order.end()));
        }
    }
}

TEST(MergeTest, EveryIdentityEitherLivesOnceOrHasOneMark) {
    for (const std::uint32_t seed : kMergeSeeds) {
        RandomBooks books(seed);
        for (int round = 0; round < kMergeRounds; ++round) {
            const BookState a = books.next();
            const BookState b = books.next();
            const BookState merged = merge(a, b).merged;
            std::set<EntryIdentity> seen;
            for (const BookState* state : {&a, &b}) {
                for (const KnownEntry& k : state->entries) {
                    seen.insert(k.history.identity);
                }
                for (const Deletion& d : state->deletions) {
                    seen.insert(d.identity);
                }
            }
            std::multiset<EntryIdentity> found;
            for (const KnownEntry& k : merged.entries) {
                found.insert(k.history.identity);
            }
            for (const Deletion& d : merged.deletions) {
                found.insert(d.identity);
            }
            ASSERT_EQ(found, std::multiset<EntryIdentity>(seen.begin(), seen.end()))
                << "seed " << seed << " round " << round << "\n"
                << describeState(merged);
        }
    }
}

// The counts say what changed in ours, measured here from the books themselves.
TEST(MergeTest, TheReportCountsWhatChangedInOurs) {
    const auto living = [](const BookState& state) {
        std::map<EntryIdentity, EntryHistory> histories;
        for (const KnownEntry& k : state.entries) {
            histories.emplace(k.history.identity, k.history);
        }
        return histories;
    };
    for (const std::uint32_t seed : kMergeSeeds) {
        RandomBooks books(seed);
        for (int round = 0; round < kMergeRounds; ++round) {
            const BookState ours = books.next();
            const BookState theirs = books.next();
            const MergeResult result = merge(ours, theirs);
            const auto before = living(ours);
            const auto after = living(result.merged);
            std::size_t added = 0;
            std::size_t changed = 0;
            for (const auto& [identity, history] : after) {
                const auto found = before.find(identity);
                added += found == before.end() ? 1 : 0;
                changed += found != before.end() && !(found->second == history) ? 1 : 0;
            }
            const auto deleted = static_cast<std::size_t>(
                std::count_if(before.begin(), before.end(),
                              [&after](const auto& kept) { return !after.contains(kept.first); }));
            const MergeReport& report = result.report;
            EXPECT_EQ(std::tie(report.added, report.changed, report.deleted),
                      std::tie(added, changed, deleted))
                << "seed " << seed << " round " << round;
        }
    }
}

}  // namespace
}  // namespace kagirio::store
