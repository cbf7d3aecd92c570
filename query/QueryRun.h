#pragma once

#include "QueryKind.h"
#include "QueryResult.h"

#include <QByteArray>

#include <cstdint>

// State of the running single query or batch.
struct QueryRun
{
    bool busy = false;
    QDateTime queryTime = datetime::zero();
    QByteArray currentDomain; // code page 936 bytes
    std::int32_t domainAnswers = 0;
    std::int32_t answers = 0;
    std::int32_t expectedAnswers = 0;
    std::int32_t batchIndex = 0;
    std::int32_t batchTicks = 0;
    QueryResult result;
};
