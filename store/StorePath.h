#pragma once

#include <QString>

// The file a store path names: "file:PATH?…" (as read-only stores are
// opened) is PATH, and links, ".." and relative paths lead to the real
// file, so that what sits beside a store (its lock, its journal) is one
// whatever name the store was given.
QString storeFile(const QString &storePath);
