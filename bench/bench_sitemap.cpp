// Reading one full sitemap file (50,000 addresses), plain and gzip, and
// keeping its pages: time per file (goal under a second) and how far the
// process's peak memory rises above where it started.

#include "query/SitemapReader.h"

#include "support/Gzip.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

// kB of a /proc/self/status line ("VmHWM:", "VmRSS:").
qint64 statusKb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The peak is measured from here: Linux sets VmHWM back to VmRSS.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void readSitemap(benchmark::State &state, bool gzip)
{
    const QByteArray plain = urlset("example.com", sitemapreader::MaxAddresses);
    const QByteArray content = gzip ? gzipped(plain) : plain;
    resetPeak();
    const qint64 rssBefore = statusKb("VmRSS:");
    qsizetype kept = 0;
    for (auto _ : state) {
        const sitemapreader::Sitemap map = sitemapreader::read(content);
        sitemapreader::PageSet pages(QStringLiteral("example.com"), sitemapreader::MaxAddresses);
        for (const QString &address : map.addresses)
            pages.add(address);
        kept = pages.pages().size();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["pages"] = double(kept);
    state.counters["file_kB"] = double(content.size()) / 1024.0;
    state.counters["peak_growth_MB"] = double(statusKb("VmHWM:") - rssBefore) / 1024.0;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(kept), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_sitemap_plain(benchmark::State &state)
{
    readSitemap(state, false);
}

void BM_sitemap_gzip(benchmark::State &state)
{
    readSitemap(state, true);
}

} // namespace

BENCHMARK(BM_sitemap_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sitemap_gzip)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
