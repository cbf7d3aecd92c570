#pragma once

#include "StoreFixture.h"
#include "query/DateTime.h"
#include "query/QueryRun.h"
#include "store/file/FileStore.h"

#include <QDate>

// Rows whose figures tell them apart: the day's total as given, a tenth of
// it for the day, a week not obtained (-1), and the same month, year and
// backlink counts.
inline QueryRun sampleRow(const char *domain, QDate day, int total, int hour = 10)
{
    QueryRun run;
    run.currentDomain = domain;
    run.queryTime = datetime::make(day, QTime(hour, 0));
    run.result.total = total;
    run.result.lastDay = total / 10;
    run.result.lastWeek = -1;
    run.result.lastMonth = 30;
    run.result.lastYear = 360;
    run.result.backlinks = 5;
    run.result.snapshotDate = datetime::noSnapshot();
    run.result.homePageFirst = total % 2 == 0;
    return run;
}

// Three listed domains, two with rows, and a row of a domain not listed.
inline void fillThree(Store &s)
{
    for (const char *d : {"a.com", "b.com", "c.com"})
        s.addDomain(d);
    addRow(s, sampleRow("a.com", QDate(2024, 1, 1), 100));
    addRow(s, sampleRow("a.com", QDate(2024, 1, 2), 1234567));
    addRow(s, sampleRow("b.com", QDate(2024, 1, 3), 7));
    addRow(s, sampleRow("gone.com", QDate(2024, 1, 4), 9)); // not in the list
}
