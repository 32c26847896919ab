#pragma once

#include "journal/Journal.h"

#include <QString>
#include <memory>

class SqliteDatabase;

// What a server desk could not write into its journal while the server was away: each record of a receipt
// and each later change of its fate, kept in order in a small keyed file on the desk's own disk (it outlives
// the program), until they are forwarded to the server in the same order. A receipt forwarded twice is stored
// once: it carries its own key.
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
    // Each keeps its write behind those kept before; throws when the desk's own disk cannot hold it.
    void keepRecord(const JournalEntry& entry);
    void keepFate(const QString& key, ReceiptFate fate);
    // Whether nothing is waiting; a desk that never kept anything has no file.
    bool isEmpty();
    // Writes every kept write into the journal in the order kept, each taken out of the outbox once the
    // journal holds it; a failure stops the forwarding there and is thrown. Returns how many were forwarded.
    int forward(Journal& journal);

private:
    SqliteDatabase& file();
    void keep(const QByteArray& operation);

    QString m_path;
    std::unique_ptr<SqliteDatabase> m_file;
};
