/*
 * One process-wide atomic flag, false by default so that text is Chinese; setEnglish sets it and
 * every say() call reads it.
 */
#include "Wording.h"

#include <atomic>

namespace wording {
namespace {

std::atomic<bool> &chosen()
{
    static std::atomic<bool> english{false};
    return english;
}

} // namespace

void setEnglish(bool english)
{
    chosen() = english;
}

bool english()
{
    return chosen();
}

QString say(const char *chinese, const char *englishText)
{
    return QString::fromUtf8(english() ? englishText : chinese);
}

} // namespace wording
