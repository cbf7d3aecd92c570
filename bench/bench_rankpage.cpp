// Reading a keyword's result page of 50 results, on the computer and on
// the phone, with advertisements, cards and the engine's links among them,
// and ranking a site from it.
#include "query/RankPage.h"
#include "support/KeywordPages.h"

#include <benchmark/benchmark.h>

namespace {

using namespace keywordpages;

QList<Item> fiftyResults()
{
    const Item::Form forms[] = {Item::Mu,     Item::LogSingle, Item::LogEscaped,
                                Item::Nested, Item::Grouped,   Item::LinkOnly};
    QList<Item> items;
    for (int i = 0; i < 50; ++i) {
        if (i % 10 == 3)
            items << item(QStringLiteral("https://ad%1.cn/").arg(i), Item::Advertisement);
        if (i % 12 == 5)
            items << item({}, Item::Nothing);
        items << item(QStringLiteral("https://www.site%1.com/page/%2.html").arg(i % 37).arg(i),
                      forms[i % std::size(forms)]);
    }
    return items;
}

void BM_readPage(benchmark::State &state)
{
    const auto device = rankpage::Device(state.range(0));
    const QString html = device == rankpage::Device::Computer
                             ? computerPage(QStringLiteral("上海搬家公司"), fiftyResults(), true)
                             : phonePage(QStringLiteral("上海搬家公司"), fiftyResults(), true);
    int ranked = 0;
    for (auto _ : state) {
        const rankpage::Page page = rankpage::readPage(device, html);
        rankpage::Ranking ranking;
        QStringList addresses;
        for (const rankpage::Entry &e : page.entries)
            addresses << (e.address.isEmpty() ? e.link : e.address);
        ranking.add(addresses);
        const auto rank = ranking.of(QStringLiteral("site36.com"), 50);
        ranked = rank ? rank->position : 0;
        benchmark::DoNotOptimize(ranked);
    }
    state.counters["page_kb"] = double(html.toUtf8().size()) / 1024;
    state.counters["rank"] = ranked;
}

} // namespace

BENCHMARK(BM_readPage)->Arg(0)->Arg(1)->ArgNames({"phone"})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
