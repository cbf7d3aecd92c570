#pragma once

#include "store/team/PgConnection.h"

#include <string>
#include <vector>

// The schema (store/Schema) on a PostgreSQL server: its statements run,
// its shape and version checked. A team store is shared: it is upgraded
// only by an explicit step (upgrade), which records the new version so
// that older programs stop rather than write into tables they misread.
namespace pgschema {

// Proves that the tables are the store's, with reads only, and gives the
// version they are of; StoreError when a required table is missing, one
// of the store's names has another shape, or the version is missing or
// newer than this program's.
int check(PgConnection &db);
// The names the store's tables take, for a store made only where none are.
std::vector<std::string> names();
// Every table and index of a new store, and its version (the derived rows
// are PgStore's).
void create(PgConnection &db);
// Brings the store from its version up to this program's, in the caller's
// transaction, after any other upgrade under way has ended; the version
// found (the store's own when it was this program's already).
int upgrade(PgConnection &db);
// The alerts' tables, where they are not.
void makeAlertTables(PgConnection &db);

} // namespace pgschema
