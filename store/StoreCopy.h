#pragma once

#include <QtGlobal>

#include <cstdint>
#include <functional>

class Store;

// Copying everything one store keeps into another, of either kind.
namespace storecopy {

struct Copied
{
    qsizetype domains = 0;
    std::int64_t rows = 0;
    qsizetype settings = 0;
    qsizetype alerts = 0;
    qsizetype pages = 0;
};

// How far the rows have gone: those copied, of those `from` holds. Told
// after each page of rows, on the copying thread.
using Progress = std::function<void(std::int64_t copied, std::int64_t total)>;

// Copies the list, every row with its outcomes, the settings, the alerts
// and the pages (with their pushes, coverage and quota left) from `from`
// into `to` in one transaction of `to`: all or nothing. The rows go a page
// at a time (Store::copyRows). `to` must keep nothing
// (Store::holdsNothing; the caller asks first). Throws StoreError.
Copied copy(Store &from, Store &to, const Progress &progress = {});

} // namespace storecopy
