/*
 * Parses a row's outcomes text, comma-separated entries of kind, outcome name and status joined by
 * colons, into seven records indexed by kind 0 to 6. Any malformed part makes the whole text
 * unreadable (nullopt).
 */
#include "RowReading.h"

#include <cstdint>
#include <limits>

namespace rowreading {

std::optional<AnswerRecords> answers(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    const char *at = text.data();
    const char *const end = at + text.size();
    // A whole number in int's range, up to the next separator.
    auto number = [&at, end](int &out) {
        const bool negative = at != end && *at == '-';
        if (negative)
            ++at;
        const char *const first = at;
        std::int64_t value = 0;
        // At most 11 digits are taken, so the 64-bit value cannot overflow before the int range
        // check. A twelfth digit is left in place and then fails the ':' or ',' check that
        // follows.
        while (at != end && *at >= '0' && *at <= '9' && at - first < 11)
            value = value * 10 + (*at++ - '0');
        value = negative ? -value : value;
        // No digits (an empty field, or "-" alone) fails, as does a value outside int, such as
        // 99999999999.
        if (at == first || value < std::numeric_limits<int>::min() ||
            value > std::numeric_limits<int>::max())
            return false;
        out = int(value);
        return true;
    };
    AnswerRecords records{};
    int seen = 0;
    for (;;) {
        int kind = 0, status = 0;
        if (!number(kind) || at == end || *at++ != ':')
            return std::nullopt;
        const char *const name = at;
        while (at != end && *at != ':')
            ++at;
        if (at == end)
            return std::nullopt;
        const std::optional<AnswerOutcome> read = outcome::fromName(QByteArrayView(name, at++));
        // The kind is checked only after the whole entry has parsed; 7 or -1 is refused before it
        // can index the array.
        if (!read || !number(status) || kind < 0 || kind > 6)
            return std::nullopt;
        records[std::size_t(kind)] = AnswerRecord{*read, status};
        ++seen;
        if (at == end)
            break;
        if (*at++ != ',')
            return std::nullopt;
    }
    // Entries are counted, not kinds. Seven entries that name kind 3 twice and leave out kind 4
    // still pass: the later kind 3 wins and kind 4 keeps its default.
    return seen == 7 ? std::optional(records) : std::nullopt;
}

} // namespace rowreading
