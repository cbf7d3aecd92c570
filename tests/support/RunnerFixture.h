/*
 * Stands in for the query runner's collaborators and records each call. FakeCollaborators
 * implements DomainList, QueryFetcher and QueryHistory in one object. It keeps the domain box, the
 * saves, the stored rows and the started requests in public fields that tests read and set
 * directly. It also collects what the runner emits through attach. RunnerFixture wires one such
 * object into a QueryRunner under all three roles and attaches it before any test step runs.
 */
#pragma once

#include "query/Codec.h"
#include "query/QueryRunner.h"
#include "query/QueryUrls.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <stdexcept>

namespace runnerfixture {

// Only the client and agent are set (the agent decoded as Latin-1); every other setting keeps its
// default.
inline ClientSettings clientSettings(Client client, const char *agent)
{
    ClientSettings s;
    s.client = client;
    s.agent = QString::fromLatin1(agent);
    return s;
}

} // namespace runnerfixture

// The run's collaborators, recorded: the domain box, the requests and the
// history, with what the run reports.
class FakeCollaborators : public DomainList, public QueryFetcher, public QueryHistory
{
public:
    // A copy of the fields of each request that start accepted, kept in order in requests.
    struct Request
    {
        QByteArray url;
        QByteArray domain;
        int kind;
        int launch;
        Client client;
        QByteArray agent;
    };

    QString boxText;
    QStringList boxItems;
    QStringList statuses;
    // Stays 100 until the runner reports a maximum; gaugeValues keeps every reported value in
    // order.
    int gaugeMaximum = 100;
    QList<int> gaugeValues;
    QList<QueryRun> rows;
    QList<AnswerRecords> rowAnswers;
    int reloads = 0;
    int saves = 0;
    QList<Request> requests;
    QStringList errors;
    // These make start return false, or make saveDomains and storeRow throw std::runtime_error, so
    // that tests can drive the runner's failure paths.
    bool failStarts = false;
    bool failSave = false;
    bool failRows = false;
    // The classic client unless a test says otherwise.
    ClientSettings settings = runnerfixture::clientSettings(Client::Classic, "Agent/1.0");
    // Today's searches out, with what answers them.
    QList<QPair<QueryRequest, AnswerHandler>> out;

    // Follows what the runner reports.
    void attach(QueryRunner &runner)
    {
        QObject::connect(&runner, &QueryRunner::statusChanged,
                         [this](const QString &t) { statuses << t; });
        QObject::connect(&runner, &QueryRunner::gaugeMaximumChanged,
                         [this](int m) { gaugeMaximum = m; });
        QObject::connect(&runner, &QueryRunner::gaugeValueChanged,
                         [this](int v) { gaugeValues << v; });
        QObject::connect(&runner, &QueryRunner::failed, [this](const QString &t) { errors << t; });
    }

    QString text() const override { return boxText; }
    void setText(const QString &t) override { boxText = t; }
    QStringList items() const override { return boxItems; }
    void setItems(const QStringList &i) override { boxItems = i; }

    // Returns the list unchanged as the saved one; a forced failure throws before saves is
    // counted.
    QStringList saveDomains(const QStringList &saved) override
    {
        if (failSave)
            throw std::runtime_error("database is locked");
        ++saves;
        return saved;
    }
    // The domain is stored converted by codec::toCp936. Answers go to rowAnswers at the same index
    // as the row in rows. A forced failure records neither.
    void storeRow(const QString &domain, const QDateTime &queryTime, const QueryResult &result,
                  const AnswerRecords &answers) override
    {
        if (failRows)
            throw std::runtime_error("disk I/O error");
        QueryRun row;
        row.currentDomain = codec::toCp936(domain);
        row.queryTime = queryTime;
        row.result = result;
        rows << row;
        rowAnswers << answers;
    }
    void reloadOverview() override { ++reloads; }
    ClientSettings clientSettings() override { return settings; }

    // A refused start records nothing. Every accepted request is recorded, but only Today-client
    // ones are kept in out with their handler, for a test to answer later.
    bool start(const QueryRequest &r, AnswerHandler onAnswer) override
    {
        if (failStarts)
            return false;
        requests << Request{r.url, r.domain, r.kind, r.launch, r.client, r.agent};
        if (r.client == Client::Today)
            out.append({r, std::move(onAnswer)});
        return true;
    }
};

// A runner over recorded collaborators, following what it reports.
struct RunnerFixture
{
    // Members initialise in declaration order, so w and urls exist before runner takes references
    // to them, and runner is destroyed before them.
    FakeCollaborators w;
    const QueryUrls urls;
    QueryRunner runner{w, w, w, urls};

    RunnerFixture() { w.attach(runner); }
};
