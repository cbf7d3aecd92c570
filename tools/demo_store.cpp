// Creates a store filled with made-up history, for trying the program and
// for screenshots: DOMAINS saved domains with DAYS daily rows each, with
// 360's and Sogou's figures from the tenth day on (the store lists them),
// and the pages of the first three domains over the last fortnight.
//   talvexa-demo-store PATH [DOMAINS] [DAYS]
#include "cli/CommandLine.h"
#include "store/file/FileStore.h"

#include <QCoreApplication>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

// 360's and Sogou's counts, a share of Baidu's; asked from the tenth day
// on, a few refused as Baidu's are.
EngineFigureList engineFigures(int day, int domain, double baidu)
{
    if (day < 10)
        return {};
    EngineFigureList engines;
    for (const auto &[engine, share] :
         {std::pair{Engine::So360, 0.6}, std::pair{Engine::Sogou, 0.35}}) {
        EngineFigures e{engine, {}};
        const double divisors[IndexWindows] = {1, 90, 14, 4, 1.3};
        for (int w = 0; w < IndexWindows; ++w)
            e.figures[std::size_t(w)] = {AnswerRecord{AnswerOutcome::Current, 200},
                                         std::int64_t(baidu * share / divisors[w])};
        if (engine == Engine::Sogou && (day + domain) % 13 == 0)
            e.figures[1] = {AnswerRecord{AnswerOutcome::Blocked, 403}, 0};
        engines << e;
    }
    return engines;
}

// The domain's pages, all found on the fortnight's first day and checked
// every day: more of them indexed as the days go, a few never answered.
void addPages(Store &store, const QString &domain, int count, const QDate &from, int days)
{
    QStringList addresses;
    for (int p = 0; p < count; ++p)
        addresses << QStringLiteral("https://%1/article/%2.html").arg(domain).arg(p + 1);
    for (int day = 0; day < days; ++day) {
        const QDate date = from.addDays(day);
        store.mergePages(domain, addresses, date, 50000);
        const int indexed = count * (30 + 4 * day) / 100;
        for (int p = 0; p < count; ++p) {
            const PageState state = p < indexed          ? PageState::Indexed
                                    : (p + day) % 9 == 0 ? PageState::Failed
                                                         : PageState::NotIndexed;
            store.recordPageCheck(domain, addresses[p], datetime::make(date, QTime(9, 40)), state,
                                  state == PageState::Failed ? QStringLiteral("被要求验证")
                                                             : QString());
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Creates a store with made-up history, for trying the program."));
    parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("The new store."));
    parser.addPositionalArgument(QStringLiteral("DOMAINS"),
                                 QStringLiteral("Saved domains, 1 to 100000 (default 12)."),
                                 QStringLiteral("[DOMAINS]"));
    parser.addPositionalArgument(QStringLiteral("DAYS"),
                                 QStringLiteral("Daily rows of each, 1 to 3650 (default 45)."),
                                 QStringLiteral("[DAYS]"));
    if (const int status = commandline::parse(parser, QCoreApplication::arguments(),
                                              QStringLiteral("talvexa-demo-store"));
        status >= 0)
        return status;
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty() || args.size() > 3)
        return commandline::refuse(parser, QStringLiteral("PATH [DOMAINS] [DAYS]"));
    const QString &path = args[0];
    const std::optional<int> domains = commandline::number(args.value(1, "12"), 1, 100000);
    const std::optional<int> days = commandline::number(args.value(2, "45"), 1, 3650);
    if (!domains || !days)
        return commandline::refuse(parser, QStringLiteral("DOMAINS and DAYS are whole numbers"));
    try {
        FileStore::create(path);
        FileStore store(path);
        FileStore::Transaction t(store);
        const QStringList names = {"www.example.com", "example.com", "news.example.org",
                                   "shop.example.net", "中文域名.example"};
        QStringList all;
        for (int i = 0; i < *domains; ++i)
            all << (i < names.size() ? names[i] : QStringLiteral("site%1.example.com").arg(i));
        for (const QString &d : all)
            store.addDomain(d);
        store.setSetting(QStringLiteral("engines"), QStringLiteral("baidu 360 sogou"));
        const QDate first = QDate::currentDate().addDays(-*days);
        for (int day = 0; day < *days; ++day) {
            const QDateTime queryTime = datetime::make(first.addDays(day), QTime(9, 30));
            for (int i = 0; i < all.size(); ++i) {
                const double wave = 1.0 + 0.15 * std::sin((day + i) / 4.0);
                const int base = 20000 * (i + 1) + day * 150 * (i + 1);
                QueryResult r;
                r.total = int(base * wave);
                r.lastDay = int(base * wave / 90);
                r.lastWeek = int(base * wave / 14);
                r.lastMonth = int(base * wave / 4);
                r.lastYear = int(base * wave / 1.3);
                r.backlinks = 3000 * (i + 1) + day * 20;
                r.snapshotDate = datetime::make(first.addDays(day - 1));
                r.homePageFirst = (day + i) % 5 != 0;
                // Most answers read; a few show what a blocked or failed
                // answer looks like.
                AnswerRecords answers{};
                answers.fill(AnswerRecord{AnswerOutcome::Read, 200});
                if ((day + 3 * i) % 11 == 0)
                    answers[1] = AnswerRecord{AnswerOutcome::Blocked, 403};
                if ((day + i) % 17 == 0)
                    answers[5] = AnswerRecord{AnswerOutcome::Failed, 0};
                if (day + 1 == *days && i % 4 == 2)
                    answers[0] = AnswerRecord{AnswerOutcome::Unrecognised, 200};
                store.appendRow(all[i], queryTime, r, answers, engineFigures(day, i, base * wave));
            }
        }
        const int pageDays = qMin(*days, 14);
        for (int i = 0; i < qMin(3, int(all.size())); ++i)
            addPages(store, all[i], 40 + 20 * i, first.addDays(*days - pageDays), pageDays);
        store.setSetting(QStringLiteral("pages"), QStringLiteral("yes"));
        t.commit();
    } catch (const StoreError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
