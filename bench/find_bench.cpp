// Find as you type over 10,000 entries: what preparing the entries costs (once per change of
// the entries) and what one typed text costs (every letter). A frame at 60 Hz is 16.7 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include <QString>

#include "find/TitleMatch.h"
#include "store/Line.h"
#include "ui/TextBridge.h"

namespace {

using kagirio::find::TitleMatch;

constexpr int kEntries = 10000;

// Japanese and Latin titles of the lengths people give them, each with a number.
kagirio::store::Line titleOf(int i) {
    static const std::array<QString, 5> words{
        QStringLiteral("会社のアカウント"), QStringLiteral("ネット銀行"),
        QStringLiteral("メール（個人）"), QStringLiteral("Online Shop"),
        QStringLiteral("ガス・電気の契約")};
    return *kagirio::ui::toLine(words[i % words.size()] + QStringLiteral(" %1").arg(i));
}

void prepare(TitleMatch& match) {
    for (int i = 0; i < kEntries; ++i) {
        const std::string n = std::to_string(i);
        match.addEntry(titleOf(i), "https://site" + n + ".example/login", "user" + n);
    }
}

void BM_PrepareEntries(benchmark::State& state) {
    for (auto _ : state) {
        TitleMatch match;
        prepare(match);
        benchmark::DoNotOptimize(match.entryCount());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// Half-width kana (found in a fifth of the titles), one letter (found in all), a number
// (found in one) and a text found nowhere, so every field of every entry is searched.
void BM_FilterEntries(benchmark::State& state) {
    static const std::array<QString, 4> typed{QStringLiteral("ｱｶｳﾝﾄ"), QStringLiteral("e"),
                                              QStringLiteral("9999"),
                                              QStringLiteral("どこにもない")};
    TitleMatch match;
    prepare(match);
    const QString& text = typed[static_cast<std::size_t>(state.range(0))];
    std::size_t found = 0;
    for (auto _ : state) {
        found = match.matching(text).size();
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(text.toStdString() + ": " + std::to_string(found) + " found");
    state.SetItemsProcessed(state.iterations() * kEntries);
}

BENCHMARK(BM_PrepareEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterEntries)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
