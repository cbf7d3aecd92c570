#pragma once

// Team store addresses that hold a password, in every form libpq reads
// and some it reads otherwise than meant or not at all. Each password
// holds Secret; %1 stands for a socket folder where no server listens, so
// that every address fails at once, without a server.
#include <QString>
#include <QTest>

namespace secretaddresses {

inline constexpr const char *Secret = "S3cr";

inline void rows()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("unencoded slash") << "postgresql://u:WRONG/S3cr-a@/db?host=%1";
    QTest::newRow("unencoded at sign") << "postgresql://u:WR@S3cr-b@/db?host=%1";
    QTest::newRow("colon") << "postgresql://u:S3cr:c@/db?host=%1";
    QTest::newRow("encoded at sign") << "postgresql://u:S3cr%40d@/db?host=%1";
    QTest::newRow("in the query") << "postgresql://u@/db?host=%1&password=S3cr-e";
    QTest::newRow("password file and password") << "postgresql://u@/db?passfile=%1/pw&host=%1"
                                                   "&password=S3cr-f";
    QTest::newRow("key password") << "postgresql://u@/db?host=%1&sslpassword=S3cr-g";
    QTest::newRow("key=value") << "host=%1 password=S3cr-h dbname=db";
    QTest::newRow("key=value, quoted") << "host=%1 password='S3cr i/@' dbname=db";
    QTest::newRow("key=value, password file") << "host=%1 passfile=%1/pw password=S3cr-j";
    QTest::newRow("unknown parameter") << "postgresql://u:S3cr-k@/db?host=%1&nosuch=1";
    QTest::newRow("bad escape") << "postgresql://u:S3cr-l%zz@/db?host=%1";
    QTest::newRow("key=value, unended quote") << "host=%1 password='S3cr-m";
    QTest::newRow("key=value, space") << "host=%1 password=S3cr n";
}

} // namespace secretaddresses
