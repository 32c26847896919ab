/*
 * Implements Database on an SQLite file opened with a key, together with the statement and
 * transaction helpers that it and the table writer use. Engine statuses pass through check(),
 * which turns a failure into a providerError carrying the extended result code. When the
 * database's folder cannot be written, check() gives a plainer message. SqliteStatement prepares,
 * binds by $n or by position, steps and reads columns; SqliteTransaction begins at once and rolls
 * back unless committed.
 */
#include "store/Sqlite.h"

#include "store/SqliteTableWriter.h"
#include "store/StoreErrors.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

SqliteDatabase::SqliteDatabase(const QString& path, const QString& password, Mode mode)
{
    // Only the absolute folder is kept, for check()'s message about a folder that cannot be
    // written.
    const QFileInfo file(path);
    m_folder = file.absolutePath();
    sqlite3* raw = nullptr;
    // Without Create the file must already exist; it is opened read-write either way.
    const int flags = SQLITE_OPEN_READWRITE | (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(file.absoluteFilePath().toUtf8().constData(), &raw, flags, nullptr);
    // The handle is owned even when opening failed, since the engine can return one that holds the
    // error message and must still be closed.
    m_db.reset(raw);
    // With a handle, the failure uses its message and extended code; without one, the generic text
    // and the number for rc.
    if (rc != SQLITE_OK)
        throw providerError(QString::fromUtf8(m_db ? sqlite3_errmsg(handle()) : sqlite3_errstr(rc)),
                            QString::number(m_db ? sqlite3_extended_errcode(handle()) : rc));
    const QByteArray key = password.toUtf8();
    // The key is set before anything reads the file.
    check(sqlite3_key(handle(), key.constData(), int(key.size())));
    // A lock held by another connection is waited on for up to 2000 ms before the call fails as
    // busy.
    check(sqlite3_busy_timeout(handle(), 2000));
    // Reading the schema makes the key be tried now, so a wrong key or a file that is not a
    // database fails when it is opened.
    if (mode == Mode::OpenExisting)
        execute(QStringLiteral("SELECT count(*) FROM sqlite_master"));
}

void SqliteDatabase::check(int rc) const
{
    // ROW and DONE are step results, not failures.
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    // Every failure carries the extended code. Below, the low byte of rc is the primary code, so
    // each extended CANTOPEN variant matches.
    const QString code = QString::number(sqlite3_extended_errcode(handle()));
    // Once the file is open, the only file the engine can fail to open is the journal beside it.
    if ((rc & 0xff) == SQLITE_CANTOPEN && ::access(QFile::encodeName(m_folder).constData(), W_OK) != 0)
        throw providerError(
            QStringLiteral("Cannot save changes: the folder '%1' of the database is not writable")
                .arg(m_folder),
            code);
    throw providerError(QString::fromUtf8(sqlite3_errmsg(handle())), code);
}

void SqliteDatabase::execute(const QString& sql)
{
    char* message = nullptr;
    // sqlite3_exec runs every statement in the text in turn, stopping at the first failure.
    const int rc = sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, &message);
    // The error text is freed on every path; check() reads the message from the handle instead.
    const std::unique_ptr<char, decltype(&sqlite3_free)> owned(message, &sqlite3_free);
    check(rc);
}

QueryResult SqliteDatabase::readQuery(const QString& sql, const QVector<QVariant>& parameters)
{
    return readSqliteQuery(*this, sql, parameters);
}

int SqliteDatabase::change(const QString& sql, const QVector<QVariant>& parameters)
{
    SqliteStatement statement(*this, sql);
    statement.bindAll(parameters);
    return statement.exec().changes;
}

qint64 SqliteDatabase::insertRow(const QString& table, const QStringList& columns,
                                 const QVector<QVariant>& values)
{
    SqliteStatement statement(*this, insertText(table, columns));
    statement.bindAll(values);
    // lastRowid is the rowid of the row just inserted, read from the same connection right after
    // exec.
    return statement.exec().lastRowid;
}

// The stored check is not used here; if work throws, the transaction's destructor rolls back.
void SqliteDatabase::transaction(const std::function<void()>& work, const std::function<bool()>&)
{
    SqliteTransaction transaction(*this);
    work();
    transaction.commit();
}

bool SqliteDatabase::hasTable(const QString& table)
{
    SqliteStatement statement(
        *this, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    statement.bind(1, table);
    // step() is true only when a row came back, that is, when the table exists.
    return statement.step();
}

// Two triggers abort any UPDATE or DELETE on the table with a message; IF NOT EXISTS lets a
// repeated call pass.
void SqliteDatabase::refuseChanges(const QString& table)
{
    // A trigger also turns off the engine's shortcut for a DELETE without WHERE.
    execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_no_update BEFORE UPDATE ON %1 "
                           "BEGIN SELECT RAISE(ABORT, 'the table %1 is only ever added to'); END;"
                           "CREATE TRIGGER IF NOT EXISTS %1_no_delete BEFORE DELETE ON %1 "
                           "BEGIN SELECT RAISE(ABORT, 'the table %1 is only ever added to'); END")
                .arg(table));
}

void SqliteDatabase::allowChanges(const QString& table)
{
    // Dropping both triggers lifts the refusal; IF EXISTS lets this run on a table that has none.
    execute(QStringLiteral("DROP TRIGGER IF EXISTS %1_no_update; DROP TRIGGER IF EXISTS %1_no_delete").arg(table));
}

QString SqliteDatabase::generatedKey() const
{
    // A column declared this way is the rowid itself, filled in on insert when left null.
    return QStringLiteral("INTEGER PRIMARY KEY");
}

std::unique_ptr<TableWriter> SqliteDatabase::tableWriter(const QString& table, const QStringList& columns)
{
    return std::make_unique<SqliteTableWriter>(*this, table, columns);
}

SqliteStatement::SqliteStatement(SqliteDatabase& db, const QString& sql) : m_db(db)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db.handle(), utf8.constData(), int(utf8.size()), &raw, nullptr);
    // The statement is owned even when rc is an error, so it is finalised by its owner after
    // check() throws.
    m_statement.reset(raw);
    db.check(rc);
}

void SqliteStatement::bindAll(const QVector<QVariant>& values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Example: the first value binds to $1 when the statement names it, else to position 1, so
        // one vector serves SQL written with $n or with ?.
        const QByteArray name = '$' + QByteArray::number(i + 1);
        const int named = sqlite3_bind_parameter_index(m_statement.get(), name.constData());
        bind(named > 0 ? named : int(i + 1), values[i]);
    }
}

void SqliteStatement::bind(int index, const QVariant& value)
{
    sqlite3_stmt* statement = m_statement.get();
    int rc = SQLITE_OK;
    // A null QVariant of any type binds as NULL.
    switch (value.isNull() ? QMetaType::UnknownType : value.typeId()) {
    case QMetaType::UnknownType:
        rc = sqlite3_bind_null(statement, index);
        break;
    case QMetaType::LongLong:
    case QMetaType::Int:
        rc = sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    case QMetaType::Double:
        rc = sqlite3_bind_double(statement, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes the engine copy the bytes, because the local array ends with the
        // case.
        rc = sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                 SQLITE_TRANSIENT);
        break;
    }
    // Any other type, booleans and dates included, is bound as its string form.
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        rc = sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
    m_db.check(rc);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_statement.get());
    m_db.check(rc);
    return rc == SQLITE_ROW;
}

SqliteStatement::Outcome SqliteStatement::exec()
{
    // A statement that gives rows is read with step(); running it here would drop them unseen, so it is
    // refused before it runs.
    if (columnCount() > 0)
        throw providerError(QStringLiteral("The statement returns rows: %1")
                                .arg(QString::fromUtf8(sqlite3_sql(m_statement.get()))));
    // Steps until done; a failing step throws through check().
    while (step()) {
    }
    sqlite3* db = m_db.handle();
    // Both counts are read from the connection, so they describe the last statement finished on
    // it.
    return Outcome{sqlite3_changes(db), sqlite3_last_insert_rowid(db)};
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement.get());
}

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_statement.get(), column));
}

QString SqliteStatement::declaredType(int column) const
{
    const char* type = sqlite3_column_decltype(m_statement.get(), column);
    // The engine gives no declared type for an expression column; that comes back as an empty
    // string.
    return type ? QString::fromUtf8(type) : QString();
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement.get(), column) == SQLITE_NULL;
}

qint64 SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement.get(), column);
}

QString SqliteStatement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement.get(), column));
    // The length from column_bytes is taken after column_text, so it counts the UTF-8 bytes that
    // call produced.
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement.get(), column));
}

QVariant SqliteStatement::value(int column) const
{
    sqlite3_stmt* statement = m_statement.get();
    // The variant follows the storage class of this row's value, not the column's declared type.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(statement, column)));
    }
    default:
        return QVariant();
    }
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : m_db(db)
{
    // IMMEDIATE takes the write lock at once, so a busy database fails at BEGIN, after the busy
    // timeout, rather than at the first write.
    m_db.execute(QStringLiteral("BEGIN IMMEDIATE"));
}

// m_open is cleared only by a commit that succeeded.
SqliteTransaction::~SqliteTransaction()
{
    // The engine may have rolled back by itself (a full disk, an I/O error); a failed rollback leaves the
    // transaction open, and the next BEGIN reports it.
    if (m_open && !sqlite3_get_autocommit(m_db.handle()))
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit()
{
    m_db.execute(QStringLiteral("COMMIT"));
    // Cleared only after COMMIT returned without throwing, so a failed commit still rolls back in
    // the destructor.
    m_open = false;
}
