/*
 * Builds the PostgreSQL statements that move the journal's rules onto the server, and talks to the
 * checked call they create. serverLedgerSql assembles the schema step from two SQL templates. It
 * fills the call's placeholders with seal terms and column lists taken from receiptFields() and
 * eventFields(), so the server's seal and its inserts follow those field lists. serverLedgerGrants
 * then opens the call to the desk and bursar roles. At run time appendOnServer sends the records
 * as one jsonb batch through receipt_journal_append and maps the answer array back to one
 * AppendOutcome per record, by position; mayVoidAndCloseOnServer asks whether the login may void
 * and close.
 */
#include "journal/ServerLedger.h"

#include "store/Database.h"
#include "text/Failure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {
// The canonical content of the sealed columns of a record held as jsonb "r", as canonicalContent() writes it.
QString sealedContent(const QList<RecordField>& fields)
{
    QStringList parts;
    for (const RecordField& field : fields) {
        // Only sealed fields enter the seal, each as one name=value line with the value escaped by
        // receipt_journal_escaped and NULL read as empty. For a sealed field named total the term
        // is 'total=' || receipt_journal_escaped(COALESCE(r->>'total', '')) || E'\n'.
        if (field.sealed)
            parts.append(QStringLiteral("'%1=' || receipt_journal_escaped(COALESCE(r->>'%1', '')) || E'\\n'")
                             .arg(field.name));
    }
    // The terms are chained with || into one SQL text expression, in field-list order, which is
    // the order the seal's content takes.
    return parts.join(QStringLiteral(" || "));
}

// The columns a record fills, as the desk sends them; the server's own (the id, a reprint's first receipt by
// its number here, and its stamps) are not among them.
QStringList sentColumns(const QList<RecordField>& fields, const QString& alias = {})
{
    // With an alias each column is qualified (p.total) so that it is selected from the populated
    // record p; without one, the bare names form the INSERT's column list. Both lists come from
    // the same field list in the same order, so they line up pairwise.
    QStringList columns;
    for (const RecordField& field : fields) {
        // reprint_of is never sent: the receipt INSERT fills it on the server by looking up the id
        // of the receipt whose receipt_key equals the record's reprint_key.
        if (field.name != QLatin1String("reprint_of"))
            columns.append(alias.isEmpty() ? QString(field.name) : alias + u'.' + field.name);
    }
    return columns;
}

// The server's time as the journal writes an instant.
const QString kServerNow =
    QStringLiteral("to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')");

// The rules, one statement per record in a subtransaction of its own: a record refused leaves the others of
// the batch as they are. The refusals a desk can do nothing about by sending again (a forgery, a right it
// lacks, a value out of form) are outcomes; anything else (the server busy or going down) fails the call.
const char kAppend[] = R"SQL(
CREATE OR REPLACE FUNCTION receipt_journal_append(batch jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $fn$
DECLARE
    who text := session_user;
    may_close boolean := receipt_journal_may_close();
    r jsonb;
    outcome jsonb := '[]';
    k text;
    d text;
    owner_login text;
    head_seq bigint;
    head_hash text;
    last_no bigint;
    place bigint;
    content text;
    h text;
    stored text;
    rid bigint;
BEGIN
    FOR r IN SELECT value FROM jsonb_array_elements(batch) LOOP
    BEGIN
        k := r->>'kind';
        IF k IS NULL OR k NOT IN ('receipt', 'fate', 'handed over', 'void', 'void copy', 'closing') THEN
            RAISE EXCEPTION 'The journal takes no record of the kind "%" from a desk', k;
        END IF;
        IF k IN ('void', 'void copy', 'closing') AND NOT may_close THEN
            RAISE EXCEPTION 'Only the bursar''s login may void a fee or close a day, not %', who
                USING ERRCODE = 'insufficient_privilege';
        END IF;
        d := NULLIF(r->>'desk', '');
        IF d IS NULL THEN
            IF COALESCE(r->>'record_hash', '') <> '' THEN
                RAISE EXCEPTION 'A chained record names no series';
            END IF;
            SELECT s.desk INTO d FROM receipt_journal_series_login s
                WHERE s.sent_by = who AND s.chained_here ORDER BY s.desk LIMIT 1;
            IF d IS NULL THEN
                d := replace(gen_random_uuid()::text, '-', '');
                INSERT INTO receipt_journal_series_login (desk, sent_by, chained_here) VALUES (d, who, true);
            END IF;
        ELSE
            INSERT INTO receipt_journal_series_login (desk, sent_by, chained_here) VALUES (d, who, false)
                ON CONFLICT (desk) DO NOTHING;
        END IF;
        -- One record of a series at a time, whoever sends it.
        SELECT s.sent_by INTO owner_login FROM receipt_journal_series_login s WHERE s.desk = d FOR UPDATE;
        IF owner_login IS NULL THEN
            UPDATE receipt_journal_series_login SET sent_by = who WHERE desk = d;
        ELSIF owner_login <> who THEN
            RAISE EXCEPTION 'The series % is the login %''s, not %''s', d, owner_login, who
                USING ERRCODE = 'insufficient_privilege';
        END IF;
        head_seq := NULL;
        head_hash := NULL;
        SELECT x.seq, x.record_hash INTO head_seq, head_hash FROM (
            SELECT seq, record_hash FROM receipt_journal WHERE desk = d
            UNION ALL SELECT seq, record_hash FROM receipt_journal_events WHERE desk = d) x
            ORDER BY x.seq DESC LIMIT 1;
        head_seq := COALESCE(head_seq, 0);
        head_hash := COALESCE(head_hash, '');
        last_no := COALESCE((SELECT receipt_no FROM receipt_journal WHERE desk = d ORDER BY seq DESC LIMIT 1), 0);
        stored := NULL;
        rid := NULL;
        IF COALESCE(r->>'record_hash', '') = '' THEN
            place := head_seq + 1;
            r := r || jsonb_build_object('desk', d, 'seq', place::text, 'prev_hash', head_hash);
            IF k = 'receipt' THEN
                r := r || jsonb_build_object('receipt_no', (last_no + 1)::text);
            END IF;
        ELSE
            place := (r->>'seq')::bigint;
            IF place <= head_seq THEN
                -- Stored already (an answer lost, two forwarders of one outbox), or a forgery at a taken place.
                SELECT x.record_hash, x.id INTO stored, rid FROM (
                    SELECT record_hash, id FROM receipt_journal WHERE desk = d AND seq = place
                    UNION ALL SELECT record_hash, NULL FROM receipt_journal_events WHERE desk = d AND seq = place) x
                    LIMIT 1;
                IF stored IS NULL THEN
                    RAISE EXCEPTION 'Record % of the series % does not follow its last record %', place, d, head_seq;
                ELSIF stored <> r->>'record_hash' THEN
                    RAISE EXCEPTION 'The journal holds another record at % of the series %', place, d;
                END IF;
            ELSIF place <> head_seq + 1 THEN
                RAISE EXCEPTION 'Record % of the series % does not follow its last record %', place, d, head_seq;
            ELSIF COALESCE(r->>'prev_hash', '') <> head_hash THEN
                RAISE EXCEPTION 'Record % of the series % is not chained after the record before it', place, d;
            END IF;
        END IF;
        IF stored IS NULL THEN
            IF k = 'receipt' AND (r->>'receipt_no')::bigint <> last_no + 1 THEN
                RAISE EXCEPTION 'Receipt number % of the series % does not follow its last receipt number %',
                    r->>'receipt_no', d, last_no;
            END IF;
            IF k IN ('fate', 'handed over') THEN
                IF left(r->>'receipt_key', 8) = 'closing:' THEN
                    IF NOT may_close THEN
                        RAISE EXCEPTION 'Only the bursar''s login may record a closing''s printing, not %', who
                            USING ERRCODE = 'insufficient_privilege';
                    END IF;
                ELSIF NOT EXISTS (SELECT 1 FROM receipt_journal WHERE receipt_key = r->>'receipt_key'
                                  AND (desk = d OR desk LIKE 'carried-%')) THEN
                    RAISE EXCEPTION 'The series % holds no receipt % whose fate it could record', d, r->>'receipt_key';
                END IF;
            ELSIF k IN ('void', 'void copy') THEN
                IF NOT EXISTS (SELECT 1 FROM receipt_journal WHERE receipt_key = r->>'receipt_key') THEN
                    RAISE EXCEPTION 'The journal holds no receipt % to void', r->>'receipt_key';
                END IF;
            ELSIF k = 'closing' THEN
                IF substr(r->>'receipt_key', 9) > r->>'day' THEN
                    RAISE EXCEPTION 'The day % has not begun yet and cannot be closed', substr(r->>'receipt_key', 9);
                END IF;
                IF (r->>'closing_no')::bigint IS DISTINCT FROM
                   COALESCE((SELECT max(closing_no) FROM receipt_journal_events WHERE kind = 'closing'), 0) + 1 THEN
                    RAISE EXCEPTION 'Closing number % does not follow the last closing', r->>'closing_no'
                        USING ERRCODE = 'unique_violation';
                END IF;
            END IF;
            IF k = 'receipt' THEN
                content := 'prev=' || (r->>'prev_hash') || E'\nkind=receipt\n' || %1 ||
                    COALESCE((SELECT string_agg('line=' || receipt_journal_escaped(e->>0) || E'\t' ||
                                                receipt_journal_escaped(e->>1) || E'\n', '' ORDER BY o)
                              FROM jsonb_array_elements(COALESCE(r->'items', '[]')) WITH ORDINALITY AS t(e, o)), '');
            ELSE
                content := 'prev=' || (r->>'prev_hash') || E'\nkind=' || k || E'\n' || %2;
            END IF;
            h := encode(sha256(convert_to(content, 'UTF8')), 'hex');
            IF COALESCE(r->>'record_hash', '') <> '' AND h <> r->>'record_hash' THEN
                RAISE EXCEPTION 'Record % of the series %: its content does not match its seal', place, d;
            END IF;
            r := r || jsonb_build_object('record_hash', h);
            IF k = 'receipt' THEN
                INSERT INTO receipt_journal (%3, reprint_of, arrival, arrived_at, sent_by)
                    SELECT %4, (SELECT o.id FROM receipt_journal o WHERE o.receipt_key = p.reprint_key),
                           nextval('receipt_journal_arrival'), %7, who
                    FROM jsonb_populate_record(NULL::receipt_journal, r) p
                    RETURNING id INTO rid;
                INSERT INTO receipt_journal_lines (receipt, line, name, amount)
                    SELECT rid, o, e->>0, e->>1
                    FROM jsonb_array_elements(COALESCE(r->'items', '[]')) WITH ORDINALITY AS t(e, o);
            ELSE
                INSERT INTO receipt_journal_events (%5, arrival, arrived_at, sent_by)
                    SELECT %6, nextval('receipt_journal_arrival'), %7, who
                    FROM jsonb_populate_record(NULL::receipt_journal_events, r) p;
            END IF;
            stored := h;
        END IF;
        outcome := outcome || jsonb_build_array(jsonb_build_object(
            'id', rid, 'desk', d, 'seq', place, 'hash', stored, 'receipt_no', r->>'receipt_no'));
    EXCEPTION WHEN raise_exception OR insufficient_privilege OR integrity_constraint_violation OR data_exception THEN
        outcome := outcome || jsonb_build_array(jsonb_build_object('refused', SQLERRM, 'code', SQLSTATE));
    END;
    END LOOP;
    RETURN outcome;
END
$fn$;
)SQL";

// What the step adds besides the call: the series bound to their logins (those already there are bound to the
// first login that appends to them), the roles that may close, the stamps.
const char kTablesOfRules[] = R"SQL(
CREATE TABLE IF NOT EXISTS receipt_journal_series_login (desk text PRIMARY KEY, sent_by text, chained_here boolean NOT NULL);
CREATE TABLE IF NOT EXISTS receipt_journal_bursar (role text PRIMARY KEY);
CREATE SEQUENCE IF NOT EXISTS receipt_journal_arrival;
ALTER TABLE receipt_journal ADD COLUMN IF NOT EXISTS arrival bigint, ADD COLUMN IF NOT EXISTS arrived_at text,
    ADD COLUMN IF NOT EXISTS sent_by text;
ALTER TABLE receipt_journal_events ADD COLUMN IF NOT EXISTS arrival bigint, ADD COLUMN IF NOT EXISTS arrived_at text,
    ADD COLUMN IF NOT EXISTS sent_by text;
INSERT INTO receipt_journal_series_login (desk, sent_by, chained_here)
    SELECT DISTINCT desk, NULL::text, false FROM (SELECT desk FROM receipt_journal UNION SELECT desk FROM receipt_journal_events) s
    WHERE desk IS NOT NULL ON CONFLICT (desk) DO NOTHING;
CREATE OR REPLACE FUNCTION receipt_journal_escaped(v text) RETURNS text LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog AS $fn$ SELECT replace(replace(replace(v, E'\\', E'\\\\'), E'\n', E'\\n'), E'\t', E'\\t') $fn$;
CREATE OR REPLACE FUNCTION receipt_journal_may_close() RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, public, pg_temp AS $fn$
    SELECT pg_has_role(session_user, current_user, 'MEMBER') OR EXISTS (
        SELECT 1 FROM receipt_journal_bursar b JOIN pg_roles g ON g.rolname = b.role
        WHERE pg_has_role(session_user, g.oid, 'MEMBER')) $fn$;
GRANT EXECUTE ON FUNCTION receipt_journal_may_close() TO PUBLIC;
)SQL";

} // namespace

QString serverLedgerSql()
{
    // The tables, the added columns and the helper functions receipt_journal_escaped and
    // receipt_journal_may_close come first, and the checked call that uses them comes after.
    QString sql = QString::fromUtf8(kTablesOfRules);
    // One multi-argument arg() fills %1 to %7 in a single pass: %1 and %2 are the seal terms of
    // receipts and events, %3/%4 and %5/%6 the INSERT column lists bare and as p.columns, and %7
    // the server's time for arrived_at. The RAISE messages' own % marks are never followed by a
    // digit, so arg() leaves them for plpgsql. clock_timestamp() is the time of the call, not of
    // the transaction's start, so records of one batch can carry different instants.
    sql += QString::fromUtf8(kAppend).arg(
        sealedContent(receiptFields()), sealedContent(eventFields()),
        sentColumns(receiptFields()).join(QStringLiteral(", ")),
        sentColumns(receiptFields(), QStringLiteral("p")).join(QStringLiteral(", ")),
        sentColumns(eventFields()).join(QStringLiteral(", ")),
        sentColumns(eventFields(), QStringLiteral("p")).join(QStringLiteral(", ")), kServerNow);
    // PostgreSQL lets PUBLIC execute a new function by default. Revoking that leaves the call to
    // its owner and to the roles serverLedgerGrants names, and the REVOKE must follow the CREATE
    // because the function has to exist first.
    sql += QStringLiteral("REVOKE ALL ON FUNCTION receipt_journal_append(jsonb) FROM PUBLIC;");
    return sql;
}

QString serverLedgerGrants(const QString& desks, const QString& bursar)
{
    // receipt_journal_series_login is among these tables, so a desk role cannot write to it and
    // rebind a series to another login.
    const QString tables =
        QStringLiteral("receipt_journal, receipt_journal_lines, receipt_journal_events, "
                       "receipt_journal_desk, receipt_journal_series_login, receipt_journal_version");
    QString sql;
    // Each non-empty role gets the same statements, and an empty name adds nothing. The journal's
    // tables are first stripped of every right and then granted SELECT alone, so rows reach them
    // only through receipt_journal_append, which runs with its owner's rights (SECURITY DEFINER).
    for (const QString& role : {desks, bursar}) {
        if (role.isEmpty())
            continue;
        // The role goes through quotedIdentifier once and fills every %1, and the table list fills
        // %2. xiaoshou and beizhu keep full read and write.
        sql += QStringLiteral("GRANT USAGE ON SCHEMA public TO %1;"
                              "GRANT SELECT, INSERT, UPDATE, DELETE ON xiaoshou, beizhu TO %1;"
                              "REVOKE ALL ON %2 FROM %1;"
                              "GRANT SELECT ON %2 TO %1;"
                              "GRANT EXECUTE ON FUNCTION receipt_journal_append(jsonb) TO %1;")
                   .arg(quotedIdentifier(role), tables);
    }
    return sql;
}

namespace {
// A record as the checked call reads it: every column as text, NULL where the column is empty.
QJsonObject sentRecord(const JournalRecord& record)
{
    // The kind travels as kindWord's text. The server refuses any record whose kind is not one of
    // the six words it lists.
    QJsonObject object{{QStringLiteral("kind"), kindWord(record.kind)}};
    for (const RecordField& field : fieldsOf(record.kind)) {
        const QVariant value = field.get(record);
        // An invalid QVariant becomes JSON null, so r->>'column' is NULL on the server and
        // jsonb_populate_record leaves that column NULL. Every other value goes as text and is
        // cast on the server to the column's type.
        object.insert(field.name, value.isValid() ? QJsonValue(value.toString()) : QJsonValue());
    }
    // The server takes the unchained path only when record_hash is absent or empty. It then sets
    // seq and prev_hash itself, and receipt_no for a receipt.
    if (record.seq == 0) {
        // Not chained: the server gives it its place, in the series named or else the login's own.
        for (const char* column : {"seq", "record_hash", "prev_hash"})
            object.remove(QLatin1String(column));
        // With no desk named, the server uses the login's own chained series, or opens one under a
        // fresh random name when the login has none.
        if (record.desk.isEmpty())
            object.remove(QLatin1String("desk"));
    }
    if (record.kind == RecordKind::Receipt) {
        // Items go as [name, amount] pairs. The server reads them as e->>0 and e->>1, numbers the
        // lines from 1 in the order they have here, and folds them into the receipt's seal as
        // line= terms.
        QJsonArray items;
        for (const ReceiptItem& item : record.receipt.items)
            items.append(QJsonArray{item.name, item.amount});
        object.insert(QStringLiteral("items"), items);
    }
    return object;
}
} // namespace

QList<AppendOutcome> appendOnServer(Database& db, const QList<JournalRecord>& records)
{
    // Records go in one jsonb array in the given order. Each is handled in its own subtransaction,
    // so a refused record still yields one element and the answer keeps the same length and order.
    // An empty list sends [] and returns an empty list.
    QJsonArray batch;
    for (const JournalRecord& record : records)
        batch.append(sentRecord(record));
    // The whole batch is one text parameter cast to jsonb, so no record's content is spliced into
    // the SQL text.
    const QueryResult answer =
        db.readQuery(QStringLiteral("SELECT receipt_journal_append($1::jsonb)"),
                     {QString::fromUtf8(QJsonDocument(batch).toJson(QJsonDocument::Compact))});
    // A missing row or value reads as an empty string, and an empty string parses to an empty
    // array. The size check below then throws unless nothing was sent.
    const QJsonArray outcomes =
        QJsonDocument::fromJson(answer.rows.value(0).values.value(0).toString().toUtf8()).array();
    // When the counts differ, answers cannot be matched to records by position, so nothing is
    // returned.
    if (outcomes.size() != records.size())
        throw Failure(QStringLiteral("The server answered %1 of %2 records sent to the journal")
                          .arg(outcomes.size())
                          .arg(records.size()));
    QList<AppendOutcome> found;
    for (const QJsonValue& value : outcomes) {
        const QJsonObject o = value.toObject();
        AppendOutcome outcome;
        // A refused element carries only refused and code, so its other fields stay 0 or empty. A
        // stored element has no refused key, so refused is empty.
        outcome.refused = o.value(QLatin1String("refused")).toString();
        outcome.code = o.value(QLatin1String("code")).toString();
        // The server sends a null id for every event, which reads as 0 here. For a receipt that
        // was already stored, the id is that stored receipt's id.
        outcome.id = o.value(QLatin1String("id")).toInteger();
        outcome.desk = o.value(QLatin1String("desk")).toString();
        outcome.seq = o.value(QLatin1String("seq")).toInteger();
        outcome.hash = o.value(QLatin1String("hash")).toString();
        // receipt_no arrives as text, or null when the record has none, so it is parsed here and
        // reads 0 then.
        outcome.receiptNumber = o.value(QLatin1String("receipt_no")).toString().toLongLong();
        found.append(outcome);
    }
    return found;
}

bool mayVoidAndCloseOnServer(Database& db)
{
    // Both parts must hold. receipt_journal_may_close, open to PUBLIC, checks whether the
    // session's login is a member of the function owner's role or of a role listed in
    // receipt_journal_bursar. has_function_privilege checks whether the login may run the checked
    // call at all. A missing row reads as an invalid value, which converts to false.
    return db
        .readQuery(QStringLiteral("SELECT receipt_journal_may_close() AND "
                                  "has_function_privilege('receipt_journal_append(jsonb)', 'EXECUTE')"))
        .rows.value(0)
        .values.value(0)
        .toBool();
}

QString bursarOnlyText()
{
    return QStringLiteral(
        "提示：作废和日结要用会计的登录（数据库服务器上的 bursar 角色）来做，这台电脑的登录不能作废或日结。");
}
