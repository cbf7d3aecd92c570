#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// query/Engine.h; declared only, as this header reaches almost every file,
// some with names of their own called `engine`.
enum class Engine : int;

// How the engine is asked: today's browser-like client, or the classic
// requests kept for engines and mirrors that still answer them.
enum class Client
{
    Today,
    Classic
};

// What a run asks with. A batch takes a copy when it starts, so a change
// made meanwhile counts from the next batch on.
struct ClientSettings
{
    // A current desktop browser's agent: the engine refuses others.
    static constexpr const char *DefaultAgent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/142.0.0.0 Safari/537.36";

    Client client = Client::Today;
    QString agent = QString::fromLatin1(DefaultAgent);
    // The ways out to the engine (today's client): this machine's own
    // connection when `direct`, and one per proxy.
    QStringList proxies;
    bool direct = true;
    // How long a way out the engine refused rests before it asks again.
    int cooldownSeconds = 600;
    // The engines asked, in the order their columns are shown.
    QList<Engine> engines = defaultEngines();
    // Batches also read each domain's sitemaps and check up to `pagesDaily`
    // of its pages a day (at most `pagesMax` kept a domain).
    bool pages = false;
    int pagesMax = 1000;
    int pagesDaily = 100;
    // The stored values that failed their checks and are not in effect
    // (their defaults are), each told in a line: a run says them as it
    // starts.
    QStringList notInEffect;

    // The lanes, in order: "" for the direct one, else the proxy's URL.
    QStringList lanes() const;
    // The engines asked beside Baidu (whose seven questions are always
    // asked), in the order of their columns; none for the classic client.
    QList<Engine> otherEngines() const;
    // Baidu alone.
    static QList<Engine> defaultEngines();
};

// The settings a store keeps (table `setting`), by name: what each means,
// its default and the values it takes. The window's dialog and
// `talvexa-cli config` are both built on this list.
namespace settings {

struct Entry
{
    QString name;
    QString defaultValue;
    QString caption;     // the dialog's label
    QString explanation; // one or two sentences for the user
    QStringList choices; // the values it takes; empty: free text
    QStringList choiceCaptions;
    bool multiline = false; // a list, one item a line
};

const QList<Entry> &catalogue();
const Entry *find(const QString &name);

// Why the value cannot be kept under that name (in Chinese), or empty
// when it can.
QString problem(const QString &name, const QString &value);

// Why settings that are each acceptable cannot stand together (in
// Chinese), or empty: `values` as they would be stored, a missing name
// counting as its default.
QString combinationProblem(const QHash<QString, QString> &values);

// The engines of an `engines` value, in its order; names not known are
// left out. Not a setting the store offers yet: only Baidu is asked until
// the runs ask the others.
QList<Engine> engineList(const QString &value);
// Why an `engines` value cannot be used (in Chinese), or empty.
QString enginesProblem(const QString &value);

// The entries of a proxy list: separated by spaces or line breaks.
QStringList proxyList(const QString &value);
// Why one proxy cannot be used (in Chinese), or empty.
QString proxyProblem(const QString &proxy);

// The run settings from what a store holds. A missing name, or a value
// that another program wrote and that is not acceptable, counts as its
// default, and is told in `notInEffect`.
ClientSettings fromValues(const QHash<QString, QString> &stored);

// The stored values that fail their checks, by name, with the reason;
// in the catalogue's order.
struct Refused
{
    QString name;
    QString why;
};
QList<Refused> refused(const QHash<QString, QString> &stored);
// "数据库中的设置 proxies 未生效（…），使用默认值": printable, secrets masked.
QString notInEffect(const Refused &refused);

// Whether a setting is a secret as a whole (a robot's signing key, the
// push token).
bool secret(const QString &name);
// A value as the listing and the dialog show it: a secret as ****, and
// the passwords and keys in its addresses masked.
QString shown(const QString &name, const QString &value);
// What an edited field means: where it still holds **** in a secret's
// place, the secret stored there stays.
QString restored(const QString &name, const QString &edited, const QString &stored);

QString clientName(Client client);

} // namespace settings
