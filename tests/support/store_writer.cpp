// Appends history rows to the store file named on the command line until
// killed, printing the number of rows committed after each commit.
//   store_writer FILE            one row a day
//   store_writer FILE answers    two rows a day, with their outcomes
#include "StoreFixture.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3)
        return 2;
    const bool answers = argc == 3 && std::strcmp(argv[2], "answers") == 0;
    FileStore store(QString::fromLocal8Bit(argv[1]));
    store.addDomain("kill.com");
    QueryRun run;
    run.currentDomain = "kill.com";
    for (long i = 1;; ++i) {
        // One row per day, so that every committed row shows in the history.
        const long day = answers ? i / 2 : i;
        run.queryTime = datetime::make(QDate(2000, 1, 1).addDays(day), QTime(12, int(i % 60)));
        run.result.total = int(i);
        if (answers) {
            AnswerRecords records{};
            records.fill(AnswerRecord{AnswerOutcome(i % 6), 200});
            store.appendRow(QStringLiteral("kill.com"), run.queryTime, run.result, records);
        } else {
            addRow(store, run);
        }
        std::printf("%ld\n", i);
        std::fflush(stdout);
    }
}
