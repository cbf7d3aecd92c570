#pragma once

#include <QString>

// Text that leaves the program, made safe for where it goes: secrets
// masked wherever a value is shown (listing, dialog, messages, logs),
// control characters taken out of what another program said before it
// reaches a terminal, Markdown's marks escaped in names.
namespace safetext {

// What stands for a secret.
inline constexpr const char *Mask = "****";

// `text` with the secrets of every address in it as Mask: the password
// of `user:password@`, and the query values named key, access_token,
// token, secret and sign. The rest is left exactly as it was.
QString masked(const QString &text);
// A proxy's address with its password as Mask: whatever lies between the
// user's colon and the last @, even where a URL cannot hold it as it is
// (#, /, ? or @ unencoded), as in a proxy refused for just that.
QString maskedProxy(const QString &proxy);
// Whether an address in `text` still holds Mask where a secret goes: a
// masked value given back.
bool holdsMask(const QString &text);
// `edited`, where it holds Mask in a secret's place, with the secret that
// `stored` has there (the same slot of the address to the same host).
QString unmasked(const QString &edited, const QString &stored);

// Without control characters (terminal escapes, bells, bidirectional
// overrides); line breaks and tabs become spaces.
QString printable(const QString &text);
// A name as Markdown shows it literally, on one line.
QString markdown(const QString &text);

} // namespace safetext
