#pragma once

#include <QString>

// The file a store path names: "file:PATH?…" (as read-only stores are
// opened) is PATH, and links, ".." and relative paths lead to the real
// file, so that what sits beside a store (its lock, its journal) is one
// whatever name the store was given. A file with more than one hard link
// is named by one of its names in its folder: the first, in byte order, of
// those the database engine has a log beside, else the first of all.
QString storeFile(const QString &storePath);

// The name to give the database engine: the path as given, with the file
// part named as storeFile names it where the file has more than one hard
// link. The engine keeps its log and shared memory beside the name it is
// given, so two names of one file would be two logs of one database: rows
// committed through one would be lost through the other.
QString engineName(const QString &storePath);

// Whether the store file has a hard link in another folder. No program can
// find that name, so the engine would keep a second log beside it and the
// two logs would overwrite each other's pages in the one file.
bool linkedElsewhere(const QString &storePath);
