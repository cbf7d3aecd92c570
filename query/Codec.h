#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The one place where text changes encoding. Inside the system, texts are
// byte strings in code page 936 (GBK); Qt strings exist only at the edges
// (widgets, the store's UTF-8 columns).
namespace codec {

// Decodes the bytes as UTF-8 and converts the text to code page 936.
// Empty when the bytes are not UTF-8 (malformed, overlong, an encoded
// surrogate, cut off) or hold no character at all. Characters that code
// page 936 cannot hold become "?".
std::optional<QByteArray> utf8ToCp936(QByteArrayView bytes);

// The same for a page that declares itself UTF-8 but is not quite: each
// malformed sequence becomes "?".
QByteArray utf8ToCp936Lossy(QByteArrayView bytes);

// Code page 936 bytes to a Qt string; a byte sequence that is no code page
// 936 character becomes U+FFFD.
QString fromCp936(QByteArrayView bytes);

// A Qt string to code page 936 bytes; characters that code page 936 cannot
// hold become "?".
QByteArray toCp936(QStringView text);

// The charset a web page declares, in small letters: its Content-Type
// header's, else a <meta charset=…> or <meta http-equiv … content="…;
// charset=…"> in its first 4 KiB; empty when it declares none.
QByteArray declaredCharset(QByteArrayView body, QByteArrayView contentType);

// A web page's text by the charset it declares: UTF-8 as UTF-8 (each
// malformed sequence one U+FFFD), GBK and its family (GB2312, GB18030's
// two-byte part, CP936) as code page 936. A page that declares none, or
// one of no other kind, is read as UTF-8 when it is UTF-8, else as code page 936.
QString pageText(QByteArrayView body, QByteArrayView contentType);

} // namespace codec
