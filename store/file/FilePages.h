#pragma once

#include "store/PageTable.h"

class SqlDatabase;

// The pages' tables of the store file (PageTable). The file's columns
// match a domain with letter case ignored by their own collation.
class FilePages final : public PageTable
{
public:
    explicit FilePages(SqlDatabase &db);

    // Whether the file has them: one never opened for writing since pages
    // came has none, and no page.
    bool kept() override;
};
