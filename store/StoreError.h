#pragma once

#include <stdexcept>
#include <string>

// An error of the database engine, carrying the engine's own message.
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The database file could not be opened as the result store: missing, not
// a database, the wrong key, or without the tables. All causes look alike
// to the user.
class StoreOpenError : public StoreError
{
public:
    using StoreError::StoreError;
};

// The store file has a hard link in another folder: opened through it, rows
// would be lost. Left unopened, and told as such, not as a broken file.
class StoreLinkedElsewhere : public StoreOpenError
{
public:
    using StoreOpenError::StoreOpenError;
};
