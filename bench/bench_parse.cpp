// Reading speed of the result page reader, per query kind and encoding,
// beside one memmem pass over the same page (the floor of any reading).
#include "query/Codec.h"
#include "query/PageReader.h"
#include "query/TextModel.h"

#include "SamplePage.h"

#include <benchmark/benchmark.h>

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The page each kind gets: the snapshot query searches for the domain
// itself, so its page shows the domain in bold.
QByteArray utf8Page(int kind)
{
    return samplePageUtf8("www.example.com", kind == int(QueryKind::Snapshot));
}

QByteArray cp936Page(int kind)
{
    return codec::toCp936(QString::fromUtf8(utf8Page(kind)));
}

// How far into the page a reading looks, to the memory page: the page is
// read from a copy whose memory pages are all protected, and the first
// touch of each one lifts its protection and is noted. A reading that
// stops at the count marker never touches the pages after it.
std::byte *g_copy = nullptr;
size_t g_copyLength = 0;
size_t g_memoryPage = 0;
volatile size_t g_touchedEnd = 0;

void onTouch(int signal, siginfo_t *info, void *)
{
    const auto at = reinterpret_cast<std::byte *>(info->si_addr);
    if (at < g_copy || at >= g_copy + g_copyLength) {
        std::signal(signal, SIG_DFL); // a real fault: fail as it would
        return;
    }
    const size_t first = size_t(at - g_copy) / g_memoryPage * g_memoryPage;
    mprotect(g_copy + first, g_memoryPage, PROT_READ);
    if (first + g_memoryPage > g_touchedEnd)
        g_touchedEnd = first + g_memoryPage;
}

qsizetype scannedBytes(int kind, const QByteArray &page)
{
    g_memoryPage = size_t(sysconf(_SC_PAGESIZE));
    g_copyLength = (size_t(page.size()) + g_memoryPage - 1) / g_memoryPage * g_memoryPage;
    void *memory =
        mmap(nullptr, g_copyLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return -1;
    g_copy = static_cast<std::byte *>(memory);
    std::memcpy(g_copy, page.constData(), size_t(page.size()));
    mprotect(g_copy, g_copyLength, PROT_NONE);
    g_touchedEnd = 0;
    struct sigaction touch = {}, previous = {};
    touch.sa_sigaction = onTouch;
    touch.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &touch, &previous);
    QueryResult result;
    pagereader::readPage(kind, "www.example.com",
                         QByteArrayView(reinterpret_cast<const char *>(g_copy), page.size()),
                         result);
    sigaction(SIGSEGV, &previous, nullptr);
    munmap(memory, g_copyLength);
    return std::min(qsizetype(g_touchedEnd), page.size());
}

// Bytes per second over the whole page, and over what was looked at.
void reportBytes(benchmark::State &state, const QByteArray &page, qsizetype scanned)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
    state.counters["page_bytes"] = double(page.size());
    state.counters["scanned_bytes"] = double(scanned);
    state.counters["scanned_bytes_per_second"] =
        benchmark::Counter(double(scanned) * double(state.iterations()),
                           benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

void readKind(benchmark::State &state, const QByteArray &page)
{
    const int kind = int(state.range(0));
    QueryResult result;
    for (auto _ : state) {
        pagereader::readPage(kind, "www.example.com", page, result);
        benchmark::DoNotOptimize(result);
    }
    reportBytes(state, page, scannedBytes(kind, page));
}

void BM_read_cp936(benchmark::State &state)
{
    readKind(state, cp936Page(int(state.range(0))));
}

void BM_read_utf8(benchmark::State &state)
{
    readKind(state, utf8Page(int(state.range(0))));
}

void BM_memmem_floor(benchmark::State &state)
{
    const QByteArray page = cp936Page(0);
    static const char marker[] =
        "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" id=\"0\">";
    for (auto _ : state) {
        const void *hit = memmem(page.constData(), size_t(page.size()), marker, sizeof marker - 1);
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}

// The reader's own search beside glibc's memmem, for a marker that is
// absent (the whole page is scanned) and one found near the end.
const char *const SearchNeedles[] = {"\xCF\xE0\xB9\xD8\xCD\xF8\xD2\xB3"
                                     "absent marker",
                                     "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" "
                                     "id=\"40\">"};

void BM_find_ours(benchmark::State &state)
{
    const QByteArray page = cp936Page(0);
    const QByteArrayView needle(SearchNeedles[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(text::find(page, needle));
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}

void BM_find_memmem(benchmark::State &state)
{
    const QByteArray page = cp936Page(0);
    const char *needle = SearchNeedles[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(
            memmem(page.constData(), size_t(page.size()), needle, std::strlen(needle)));
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}

// UTF-8 page to code page 936, checked and converted: ours in one pass,
// Qt's in two (decode with error check, then encode).
void BM_convert_ours(benchmark::State &state)
{
    const QByteArray page = utf8Page(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(codec::utf8ToCp936(page));
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}

void BM_convert_qt(benchmark::State &state)
{
    const QByteArray page = utf8Page(0);
    for (auto _ : state) {
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QStringEncoder encode("windows-936", QStringEncoder::Flag::Stateless);
        const QString text = decode(page);
        QByteArray out;
        if (!decode.hasError())
            out = encode(text);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}

// A whole answer in today's layout: conversion, the classic reading, the
// verification texts and today's count, as every answer is read now.
void readToday(benchmark::State &state, const QByteArray &page)
{
    const int kind = int(state.range(0));
    const QueryAnswer answer{true, page, 200, "http://www.baidu.com/s", "text/html", {}};
    QueryResult result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pagereader::readAnswer(kind, "www.example.com", answer, result));
        benchmark::DoNotOptimize(result);
    }
    // Today's pages are UTF-8: converted whole before they are read.
    reportBytes(state, page, page.size());
}

void BM_read_today_utf8(benchmark::State &state)
{
    readToday(state, todayPageUtf8());
}

// One stray byte: the page is converted with "?" for it.
void BM_read_today_stray_byte(benchmark::State &state)
{
    QByteArray page = todayPageUtf8();
    page.insert(page.indexOf("<body>") + 6, "\xFF");
    readToday(state, page);
}

} // namespace

BENCHMARK(BM_read_today_utf8)->DenseRange(0, 6)->ArgName("kind");
BENCHMARK(BM_read_today_stray_byte)->Arg(0)->ArgName("kind");
BENCHMARK(BM_find_ours)->DenseRange(0, 1)->ArgName("found");
BENCHMARK(BM_find_memmem)->DenseRange(0, 1)->ArgName("found");
BENCHMARK(BM_convert_ours);
BENCHMARK(BM_convert_qt);
BENCHMARK(BM_read_cp936)->DenseRange(0, 6)->ArgName("kind");
BENCHMARK(BM_read_utf8)->DenseRange(0, 6)->ArgName("kind");
BENCHMARK(BM_memmem_floor);

BENCHMARK_MAIN();
