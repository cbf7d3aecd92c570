#pragma once

#include "store/team/PgConnection.h"

// Each domain's latest row, kept by the server itself (triggers on the
// history, the outcomes and the saved list), so that the overview is one
// scan of a small table; and the history's days index.
namespace pglatest {

// Whether the latest rows and everything that keeps them are there, as
// this program makes them.
bool present(PgConnection &db);
// Makes the latest rows and what keeps them, from the history, in the
// caller's transaction, and the days' index; whatever of the rows was
// there goes first. Writers wait meanwhile, so that no row is missed.
void make(PgConnection &db);
// Whether the trigger that tells new rows is as this program writes it;
// rewriteTold makes it so.
bool toldAsWritten(PgConnection &db);
void rewriteTold(PgConnection &db);
// Makes every domain's latest row again from the history, each once.
void refreshAll(PgConnection &db);
// Sets aside (or puts back) the triggers that keep the latest rows as a
// copy writes, until the transaction ends; only the tables' owner may.
void setCopyTriggers(PgConnection &db, bool enabled);

} // namespace pglatest
