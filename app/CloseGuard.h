#pragma once

class Program;

// Closing the window with rows not stored yet: they are not lost silently.
namespace closeguard {

// Rows on their way in get their chance first; then, while rows wait, the
// user retries them, puts them aside beside the store (written in when it
// is next opened), or keeps the window open. True when it may close.
bool mayClose(Program &program);

} // namespace closeguard
