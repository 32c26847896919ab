#pragma once

#include "journal/Journal.h"

#include <QString>
#include <memory>

class SqliteDatabase;

// A server desk's own series of the journal: every record the desk makes is chained here first (its place and
// hash after the series' head, which this file keeps) and kept, in order, in a small keyed file on the desk's
// own disk (it outlives the program), until it is forwarded to the server in the same order. So a desk away
// from its server goes on chaining, and a record forwarded twice is stored once. The file also keeps the
// desk's id, made at random when the file is first made.
class JournalOutbox
{
public:
    explicit JournalOutbox(QString path);
    ~JournalOutbox();
    JournalOutbox(const JournalOutbox&) = delete;
    JournalOutbox& operator=(const JournalOutbox&) = delete;

    // The outbox of a server for the desk's user: in the user's data folder, one file for each server.
    static QString pathFor(const QString& server);

    const QString& path() const { return m_path; }
    // The desk's series.
    QString desk();
    // Chains the record after the series' head and keeps it behind those kept before; returns it chained.
    // Throws when the desk's own disk cannot hold it.
    JournalRecord keep(JournalRecord record);
    // Whether nothing is waiting; a desk that never kept anything has no file.
    bool isEmpty();
    // Writes every kept record into the journal in the order kept, each taken out of the outbox once the
    // journal holds it. A record the server refuses for good is set aside with its reason and the rest go
    // on; any other failure (the server away or busy) stops the forwarding there and is thrown. Returns how
    // many were forwarded.
    int forward(Journal& journal);

    // A record the server refused for good, kept on the desk with the server's reason.
    struct SetAside
    {
        JournalRecord record;
        QString reason;
    };
    // The records set aside, in the order kept.
    QList<SetAside> setAside();
    // Puts every record set aside back in its place in the outbox, to be forwarded again once the cause is
    // mended; returns how many.
    int sendAgain();

private:
    SqliteDatabase& file();
    // Whether the outbox file is there: a desk that never kept anything has none, and asking makes none.
    bool exists() const;
    // An outbox of the earlier form held receipts and fates not chained: they are chained now, in order.
    void chainEarlierForm(SqliteDatabase& file);

    QString m_path;
    std::unique_ptr<SqliteDatabase> m_file;
};
