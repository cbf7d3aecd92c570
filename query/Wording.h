#pragma once

#include <QString>

// The language of what the system says. Chinese, its users' language,
// unless the command line, started under an English locale (LANG=C), has
// chosen English for its run; the window never does.
namespace wording {

void setEnglish(bool english);
bool english();
// The text in the language chosen.
QString say(const char *chinese, const char *english);

} // namespace wording
