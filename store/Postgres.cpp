#include "store/Postgres.h"

#include "store/PostgresConnect.h"
#include "store/PostgresTableWriter.h"
#include "store/StoreErrors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <cerrno>
#include <cmath>
#include <limits>
#include <poll.h>
#include <sys/stat.h>

namespace {
// The server's type numbers of the column types the datasets know (the server's pg_type catalogue).
enum TypeOid : Oid
{
    BoolOid = 16,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    Float4Oid = 700,
    Float8Oid = 701,
    BpcharOid = 1042,
    VarcharOid = 1043,
    NumericOid = 1700,
};

// How long a desk waits for the session of a broken connection to be ended before it asks what was stored.
constexpr int kLostSessionWaitMs = 5000;

// What libpq says about the connection, one line per finding, without its indents and the server's severity
// words ("FATAL:  "), which mean nothing to the clerk.
QString connectionMessage(const PGconn* connection)
{
    static const QRegularExpression severity(QStringLiteral("\\b(FATAL|ERROR|PANIC):\\s+"));
    QStringList lines;
    for (const QString& line :
         QString::fromUtf8(connection ? libpq().PQerrorMessage(connection) : "out of memory")
             .split(QLatin1Char('\n')))
        if (const QString text = line.trimmed().remove(severity); !text.isEmpty())
            lines.append(text);
    return lines.join(QLatin1Char('\n'));
}

// Throws the failure of a statement: the server's primary message and its SQLSTATE, or, when no result
// came back at all, what libpq says about the connection. A connection that broke under the statement is
// a connection failure, whatever the server said as it went.
void checkResult(const PGconn* connection, const PostgresResult& result)
{
    const ExecStatusType status = result.get() ? libpq().PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return;
    const char* primary =
        result.get() ? libpq().PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (libpq().PQstatus(connection) != CONNECTION_OK) {
        // What the server said as it went, else libpq's first finding; its context is not for the clerk.
        throw providerError(primary ? QString::fromUtf8(primary)
                                    : connectionMessage(connection).section(QLatin1Char('\n'), 0, 0),
                            kConnectionLost);
    }
    if (!result.get())
        throw providerError(connectionMessage(connection), kCannotConnect);
    const char* state = libpq().PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    throw providerError(primary ? QString::fromUtf8(primary) : connectionMessage(connection),
                        state ? QString::fromLatin1(state) : kCannotConnect);
}

QByteArray parameterText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? "true" : "false";
    case QMetaType::Double:
        // The shortest text that reads back as the same double: an amount as read then equals the stored
        // numeric when a change locates its row.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest).toLatin1();
    case QMetaType::QByteArray:
        return value.toByteArray();
    default:
        return value.toString().toUtf8();
    }
}
} // namespace

QString PostgresResult::declaredType(int column) const
{
    const int modifier = libpq().PQfmod(m_result.get(), column);
    switch (libpq().PQftype(m_result.get(), column)) {
    case VarcharOid:
        return modifier >= 4 ? QStringLiteral("VARCHAR(%1)").arg(modifier - 4) : QStringLiteral("VARCHAR");
    case BpcharOid:
        return modifier >= 4 ? QStringLiteral("CHAR(%1)").arg(modifier - 4) : QStringLiteral("CHAR");
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
        return QStringLiteral("INTEGER");
    case NumericOid:
        return QStringLiteral("NUMERIC");
    case Float4Oid:
    case Float8Oid:
        return QStringLiteral("DOUBLE");
    default:
        return QStringLiteral("TEXT");
    }
}

QVariant PostgresResult::exactText(int row, int column) const
{
    if (libpq().PQftype(m_result.get(), column) != NumericOid || isNull(row, column))
        return QVariant();
    // The stored text without the zeros of its scale ("15.5000" is 15.5), as a double's shortest text reads.
    QString stored = text(row, column);
    if (stored.contains(QLatin1Char('.'))) {
        while (stored.endsWith(QLatin1Char('0')))
            stored.chop(1);
        if (stored.endsWith(QLatin1Char('.')))
            stored.chop(1);
    }
    const QVariant number = value(row, column);
    if (number.typeId() == QMetaType::Double &&
        QString::number(number.toDouble(), 'g', QLocale::FloatingPointShortest) == stored)
        return QVariant();
    return text(row, column);
}

QString PostgresResult::text(int row, int column) const
{
    return QString::fromUtf8(libpq().PQgetvalue(m_result.get(), row, column),
                             libpq().PQgetlength(m_result.get(), row, column));
}

QVariant PostgresResult::value(int row, int column) const
{
    if (isNull(row, column))
        return QVariant();
    // Numbers are read from the server's text in place; only text becomes a QString.
    const QByteArray written = QByteArray::fromRawData(libpq().PQgetvalue(m_result.get(), row, column),
                                                       libpq().PQgetlength(m_result.get(), row, column));
    bool ok = false;
    switch (libpq().PQftype(m_result.get(), column)) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
        if (const qint64 number = written.toLongLong(&ok); ok)
            return number;
        break;
    case NumericOid:
    case Float4Oid:
    case Float8Oid:
        // The nearest double, as the file holds an amount; "NaN" and "Infinity" stay text, not amounts.
        if (const double number = written.toDouble(&ok); ok && std::isfinite(number))
            return number;
        break;
    case BoolOid:
        return written == "t";
    default:
        break;
    }
    return QString::fromUtf8(written);
}

int PostgresResult::changes() const
{
    return QByteArray(libpq().PQcmdTuples(m_result.get())).toInt();
}

PostgresDatabase::PostgresDatabase(const QString& uri, const AnswerLimit& limit) : m_uri(uri), m_limit(limit)
{
    m_connection.reset(connectWithinDeadline(m_uri, m_limit));
    connect();
}

QString ignoredPasswordFile()
{
    const QString path = qEnvironmentVariableIsSet("PGPASSFILE")
                             ? qEnvironmentVariable("PGPASSFILE")
                             : QDir::homePath() + QStringLiteral("/.pgpass");
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (status.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return QString();
    // libpq's own words, which it writes only to a terminal the clerk never sees.
    return QStringLiteral(
               "password file \"%1\" has group or world access; permissions should be u=rw (0600) or "
               "less: chmod 600 %1")
        .arg(path);
}

void PostgresDatabase::connect()
{
    if (!m_connection || libpq().PQstatus(m_connection.get()) != CONNECTION_OK) {
        QString message = connectionMessage(m_connection.get());
        // A password that was not found because its file was ignored says why.
        if (const QString ignored = ignoredPasswordFile();
            !ignored.isEmpty() && message.contains(QLatin1String("password")))
            message += u'\n' + ignored;
        throw providerError(message, kCannotConnect);
    }
    // The server's notices ("table ... does not exist, skipping") are not for the clerk's terminal.
    libpq().PQsetNoticeProcessor(
        m_connection.get(), [](void*, const char*) {}, nullptr);
    // A row locked by another desk fails the change after a few seconds instead of holding the window, and
    // no statement holds the desk longer than a network that stopped answering would (a COMMIT waiting for
    // a standby that is gone, a read stuck behind another session). The session is known by its process and
    // the moment it started: a process id alone may be another desk's session by the time it is looked for.
    const PostgresResult session =
        run(QStringLiteral("SET lock_timeout = '3s'; SET statement_timeout = '10s'; "
                           "SELECT pid, (extract(epoch FROM backend_start) * 1000000)::bigint "
                           "FROM pg_catalog.pg_stat_activity WHERE pid = pg_backend_pid()"));
    m_session = {session.value(0, 0).toLongLong(), session.value(0, 1).toLongLong()};
    // A session whose commit was lost while the server was away may still commit: it is ended first, so
    // that what is looked up next is what it stored.
    if (m_lostUnsettled) {
        waitForLostSession();
        m_lostUnsettled = false;
    }
}

void PostgresDatabase::execute(const QString& sql)
{
    run(sql);
}

bool PostgresDatabase::connectionStands()
{
    PGconn* connection = m_connection.get();
    // An idle connection is sent nothing the desk did not ask for, except the server's last words before it
    // closes the connection; those are read until the socket is quiet or closed.
    for (int read = 0; read < 8 && libpq().PQstatus(connection) == CONNECTION_OK; ++read) {
        pollfd socket{libpq().PQsocket(connection), POLLIN, 0};
        if (::poll(&socket, 1, 0) <= 0)
            return true;
        if (!libpq().PQconsumeInput(connection))
            break;
    }
    return libpq().PQstatus(connection) == CONNECTION_OK;
}

void PostgresDatabase::reconnect()
{
    m_lostSession = m_session;
    m_inTransaction = false;
    m_connection.reset(connectWithinDeadline(m_uri, m_limit));
    connect();
}

PostgresResult PostgresDatabase::run(const QString& sql, const QVector<QVariant>& parameters)
{
    if (!connectionStands()) {
        // A transaction lost with its connection is not carried on in a new one, statement by statement.
        if (m_inTransaction) {
            m_lostSession = m_session;
            m_inTransaction = false;
            throw providerError(QStringLiteral("The connection to the server was lost during a transaction"),
                                kConnectionLost);
        }
        reconnect();
    }
    const bool wasInTransaction = m_inTransaction;
    PostgresResult result = send(sql, parameters);
    if (libpq().PQstatus(m_connection.get()) != CONNECTION_OK) {
        m_lostSession = m_session;
        // Outside a transaction the statement is run once more on a new connection: it either never
        // reached the server, or it is one whose second run changes nothing more.
        if (!wasInTransaction) {
            reconnect();
            result = send(sql, parameters);
        }
    }
    const PGTransactionStatusType transaction = libpq().PQtransactionStatus(m_connection.get());
    m_inTransaction = transaction == PQTRANS_INTRANS || transaction == PQTRANS_INERROR;
    if (m_gaveUp)
        throw serverSilent(m_uri, m_limit.seconds, kConnectionLost);
    checkResult(m_connection.get(), result);
    return result;
}

PostgresResult PostgresDatabase::send(const QString& sql, const QVector<QVariant>& parameters)
{
    QVector<QByteArray> texts;
    QVector<const char*> pointers;
    texts.reserve(parameters.size());
    for (const QVariant& parameter : parameters) {
        texts.append(parameter.isNull() ? QByteArray() : parameterText(parameter));
        pointers.append(parameter.isNull() ? nullptr : texts.back().constData());
    }
    const QByteArray statement = sql.toUtf8();
    m_gaveUp = false;
    if (!m_limit.by.isForever())
        return sendWithinLimit(statement, pointers);
    return PostgresResult(parameters.isEmpty()
                              ? libpq().PQexec(m_connection.get(), statement.constData())
                              : libpq().PQexecParams(m_connection.get(), statement.constData(),
                                                     int(pointers.size()), nullptr, pointers.constData(),
                                                     nullptr, nullptr, 0));
}

PostgresResult PostgresDatabase::sendWithinLimit(const QByteArray& statement,
                                                 const QVector<const char*>& parameters)
{
    PGconn* connection = m_connection.get();
    if (!connection || libpq().PQsetnonblocking(connection, 1) != 0)
        return PostgresResult();
    const int sent =
        parameters.isEmpty()
            ? libpq().PQsendQuery(connection, statement.constData())
            : libpq().PQsendQueryParams(connection, statement.constData(), int(parameters.size()), nullptr,
                                        parameters.constData(), nullptr, nullptr, 0);
    if (!sent)
        return PostgresResult(); // libpq's message says why
    const auto giveUp = [this] {
        // The connection is in the middle of a statement whose answer may still come: it cannot be used
        // again. Its session is ended on the server's side when the statement's work is looked up.
        m_connection.reset();
        m_gaveUp = true;
        return PostgresResult();
    };
    int flushing = 0;
    while ((flushing = libpq().PQflush(connection)) == 1) {
        if (!socketReady(POLLIN | POLLOUT))
            return giveUp();
        if (!libpq().PQconsumeInput(connection))
            break;
    }
    // As PQexec: the last result of the statements sent, unless one failed, whose failure is kept.
    PostgresResult kept;
    for (;;) {
        while (flushing >= 0 && libpq().PQisBusy(connection)) {
            if (!socketReady(POLLIN))
                return giveUp();
            if (!libpq().PQconsumeInput(connection))
                break;
        }
        PGresult* next = libpq().PQgetResult(connection);
        if (!next)
            return kept;
        const ExecStatusType keptStatus = kept.get() ? libpq().PQresultStatus(kept.get()) : PGRES_COMMAND_OK;
        if (keptStatus != PGRES_FATAL_ERROR && keptStatus != PGRES_NONFATAL_ERROR)
            kept = PostgresResult(next);
        else
            libpq().PQclear(next);
    }
}

bool PostgresDatabase::socketReady(short events)
{
    for (;;) {
        pollfd socket{libpq().PQsocket(m_connection.get()), events, 0};
        // The limit is on silence, not on the length of the statement: a slow server whose answers keep
        // coming is not taken for one that is gone.
        const qint64 left = m_limit.seconds > 0 ? qint64(m_limit.seconds) * 1000 : m_limit.by.remainingTime();
        const int ready = ::poll(&socket, 1, int(std::min<qint64>(left, std::numeric_limits<int>::max())));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

QueryResult PostgresDatabase::readQuery(const QString& sql, const QVector<QVariant>& parameters)
{
    return readPostgresResult(run(sql, parameters), RowKey::None);
}

int PostgresDatabase::change(const QString& sql, const QVector<QVariant>& parameters)
{
    return run(sql, parameters).changes();
}

qint64 PostgresDatabase::insertRow(const QString& table, const QStringList& columns,
                                   const QVector<QVariant>& values)
{
    return run(insertText(table, columns) + QStringLiteral(" RETURNING id"), values).value(0, 0).toLongLong();
}

void PostgresDatabase::transaction(const std::function<void()>& work, const std::function<bool()>& stored)
{
    PostgresTransaction transaction(*this);
    work();
    try {
        transaction.commit();
    } catch (const Failure& failure) {
        if (failure.code() != kOutcomeUnknown || !stored)
            throw;
        bool found = false;
        try {
            waitForLostSession();
            found = stored();
        } catch (const std::exception& error) {
            if (!isServerAway(error))
                throw;
            // Not "not stored": the work may well be there, and written again it would be there twice.
            m_lostUnsettled = true;
            throw providerError(outcomeUnknownText(), kOutcomeUnknown);
        }
        if (!found)
            throw providerError(failure.message(), kConnectionLost);
    }
}

void PostgresDatabase::waitForLostSession()
{
    const QVector<QVariant> backend{m_lostSession.pid, m_lostSession.started};
    const QString lost = QStringLiteral("FROM pg_catalog.pg_stat_activity WHERE pid = $1 AND "
                                        "(extract(epoch FROM backend_start) * 1000000)::bigint = $2");
    try {
        // A session whose COMMIT is still on its way could store the work after it was looked for.
        run(QStringLiteral("SELECT pg_terminate_backend(pid) ") + lost, backend);
    } catch (const Failure& failure) {
        if (failure.code().startsWith(QStringLiteral("08")))
            throw;
        // Not allowed to end it: it is waited for as it ends by itself.
    }
    QElapsedTimer waited;
    waited.start();
    while (run(QStringLiteral("SELECT 1 ") + lost, backend).rowCount() > 0 &&
           waited.elapsed() < kLostSessionWaitMs && !m_limit.by.hasExpired())
        QThread::msleep(20);
}

bool PostgresDatabase::hasTable(const QString& table)
{
    return run(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"), {table}).text(0, 0) ==
           QLatin1String("t");
}

void PostgresDatabase::refuseChanges(const QString& table)
{
    // Row triggers for UPDATE and DELETE, a statement trigger for TRUNCATE; the table's owner may still drop
    // them, which is why the desks' login is not the owner.
    execute(QStringLiteral("CREATE OR REPLACE FUNCTION receipt_only_added_to() RETURNS trigger LANGUAGE plpgsql "
                           "AS $$ BEGIN RAISE EXCEPTION 'the table % is only ever added to', TG_TABLE_NAME "
                           "USING ERRCODE = 'insufficient_privilege'; END $$;"
                           "CREATE OR REPLACE TRIGGER %1_no_change BEFORE UPDATE OR DELETE ON %1 "
                           "FOR EACH ROW EXECUTE FUNCTION receipt_only_added_to();"
                           "CREATE OR REPLACE TRIGGER %1_no_truncate BEFORE TRUNCATE ON %1 "
                           "FOR EACH STATEMENT EXECUTE FUNCTION receipt_only_added_to();"
                           "ALTER TABLE %1 ENABLE TRIGGER %1_no_change")
                .arg(table));
}

void PostgresDatabase::allowChanges(const QString& table)
{
    // Only the owner may; refuseChanges() puts the triggers back as they were.
    execute(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER %1_no_change").arg(table));
}

QString PostgresDatabase::generatedKey() const
{
    return identityKey();
}

QString PostgresDatabase::identityKey()
{
    return QStringLiteral("bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
}

PostgresTransaction::PostgresTransaction(PostgresDatabase& server) : m_server(server)
{
    // The server only warns of a BEGIN inside a transaction; refused as the file refuses it.
    if (m_server.inTransaction())
        throw providerError(QStringLiteral("cannot start a transaction within a transaction"));
    m_server.execute(QStringLiteral("BEGIN"));
}

PostgresTransaction::~PostgresTransaction()
{
    if (m_open) {
        try {
            m_server.execute(QStringLiteral("ROLLBACK"));
        } catch (const std::exception&) {
            // A lost connection has ended the transaction on the server already.
        }
    }
}

void PostgresTransaction::commit()
{
    m_open = false;
    try {
        m_server.execute(QStringLiteral("COMMIT"));
    } catch (const Failure& failure) {
        if (failure.code() != kConnectionLost)
            throw;
        // The COMMIT was sent, and the connection broke before its answer came back.
        throw providerError(failure.message(), kOutcomeUnknown);
    }
}

std::unique_ptr<TableWriter> PostgresDatabase::tableWriter(const QString& table, const QStringList& columns)
{
    return std::make_unique<PostgresTableWriter>(*this, table, columns);
}

qint64 packedTid(const char* tid)
{
    // "(block,offset)": the block below 2^32, the offset below 2^16.
    unsigned long long block = 0;
    unsigned long long offset = 0;
    const char* at = tid + (*tid == '(' ? 1 : 0);
    for (; *at >= '0' && *at <= '9'; ++at)
        block = block * 10 + unsigned(*at - '0');
    if (*at == ',')
        ++at;
    for (; *at >= '0' && *at <= '9'; ++at)
        offset = offset * 10 + unsigned(*at - '0');
    return qint64((block << 16) | offset);
}

QString tidText(qint64 packed)
{
    return QStringLiteral("(%1,%2)").arg(quint64(packed) >> 16).arg(packed & 0xffff);
}

QueryResult readPostgresResult(const PostgresResult& result, RowKey key)
{
    const int firstColumn = key == RowKey::None ? 0 : 1;
    QueryResult read;
    for (int c = firstColumn; c < result.columnCount(); ++c)
        read.fields.append(FieldDef::fromDeclaration(result.columnName(c), result.declaredType(c)));
    read.rows.resize(result.rowCount());
    for (int r = 0; r < result.rowCount(); ++r) {
        StoredRow& row = read.rows[r];
        if (key == RowKey::Rowid)
            row.key = result.value(r, 0);
        else if (key == RowKey::Ctid)
            row.key = packedTid(libpq().PQgetvalue(result.get(), r, 0));
        row.values.reserve(result.columnCount() - firstColumn);
        for (int c = firstColumn; c < result.columnCount(); ++c) {
            row.values.append(result.value(r, c));
            if (const QVariant exact = result.exactText(r, c); exact.isValid()) {
                row.asStored.resize(result.columnCount() - firstColumn);
                row.asStored[c - firstColumn] = exact;
            }
        }
    }
    return read;
}
