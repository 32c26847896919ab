#pragma once

#include "journal/JournalRecord.h"

#include <QList>
#include <QString>

class Database;

// The ledger's rules kept by a server itself, so that they are as strong as its owner and not as the least
// honest desk that can reach it: the desks' logins cannot insert into the journal's tables, they append
// through receipt_journal_append (owned by the tables' owner, SECURITY DEFINER), which takes a record only at
// the next place of its series, after the head's hash, with the seal recomputed (PostgreSQL's sha256), the
// next receipt or closing number, in a series bound to the login that began it, and stamps what the server
// knows (its time, session_user, the order of arrival). Voids and closings are the bursar's login's (and the
// owner's). Its statements are made from the record's one field list.

// The journal's version that holds these rules on a server.
constexpr int kServerLedgerVersion = 2;

// The statements that add the rules to a server's journal of the version before: the series bound to their
// logins, the columns the server stamps, the checked call and the question of rights.
QString serverLedgerSql();

// Lets the desks' group role read the journal and append through the checked call alone, and the bursar's
// login (when given) the same; which roles may void and close is kept in receipt_journal_bursar.
QString serverLedgerGrants(const QString& desks, const QString& bursar);

// What the server answered for one record sent: stored (its id for a receipt, its place, hash and number), or
// refused with the server's reason and code.
struct AppendOutcome
{
    qint64 id = 0;
    QString desk;
    qint64 seq = 0;
    QString hash;
    qint64 receiptNumber = 0;
    QString refused; // empty when stored
    QString code;
};

// Sends the records to the server's checked call in one round trip; one outcome per record, in order. Records
// not chained yet (no hash) are chained by the server in the login's own series.
QList<AppendOutcome> appendOnServer(Database& db, const QList<JournalRecord>& records);

// Whether the login may void and close on this server (the bursar's, or the tables' owner).
bool mayVoidAndCloseOnServer(Database& db);

// What a clerk is told who presses 作废 or 日结 without the right.
QString bursarOnlyText();
