#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// One alert as a store keeps it.
struct AlertRecord
{
    std::int64_t id = 0;
    std::int64_t shouluId = 0;
    QString domain;
    QString rule;
    QString detail;
    QDateTime created; // when the row that raised it was stored
    QDateTime sent;    // when every channel had it; invalid until then
};
