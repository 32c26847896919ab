/*
 * Keeps every row a query read in memory and moves a current row over them through the states
 * Closed, Browse, Edit and Insert. Each change to the rows is bracketed by an about-to signal and
 * a done signal, so a model can follow it. Every move first completes a pending edit. A post or
 * delete goes at once to a TableWriter from the connection's database, and only a dataset over one
 * plain table has one. If an insert fails without knowing whether the server stored the row, the
 * row is kept and checked on the next post, so it is never stored twice.
 */
#include "store/Dataset.h"

#include "store/Connection.h"
#include "store/StoreErrors.h"

#include <algorithm>
#include <utility>

Dataset::Dataset(Connection& connection, QString name, QObject* parent)
    : QObject(parent), m_connection(connection), m_name(std::move(name))
{
}

// Only while closed, since the rows and the table in memory were read by the previous SQL.
void Dataset::setSql(const QString& sql)
{
    if (isOpen())
        throw datasetError(m_name, QStringLiteral("Cannot perform this operation on an open dataset"));
    m_sql = sql;
}

void Dataset::open()
{
    if (isOpen())
        return;
    load();
}

void Dataset::refresh()
{
    checkOpen();
    // load replaces the rows and returns to Browse, so a pending edit is dropped rather than
    // posted.
    load();
}

void Dataset::load()
{
    m_connection.open();
    Database& db = m_connection.database();
    const QString table = TableWriter::tableOf(m_sql);
    // The read happens before any signal or field changes. If it throws, the dataset keeps the
    // rows, state and current row it had.
    QueryResult result = table.isEmpty() ? db.readQuery(m_sql) : db.tableWriter(table)->readAll();

    emit aboutToReset();
    m_table = table;
    m_fields = std::move(result.fields);
    m_rows = std::move(result.rows);
    // The first row becomes current, or -1 with eof set when the query returned nothing.
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    m_changed.clear();
    m_state = State::Browse;
    emit reset();
    emit stateChanged();
    emit currentRowChanged(m_current);
}

void Dataset::close()
{
    // Closing a closed dataset does nothing.
    if (!isOpen())
        return;
    emit aboutToReset();
    m_rows.clear();
    m_fields.clear();
    m_table.clear();
    m_changed.clear();
    m_current = -1;
    m_eof = true;
    m_state = State::Closed;
    emit reset();
    emit stateChanged();
    emit currentRowChanged(-1);
}

void Dataset::checkOpen() const
{
    if (!isOpen())
        throw datasetError(m_name, QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void Dataset::checkCanModify() const
{
    if (!canModify())
        throw datasetError(m_name, QStringLiteral("Cannot modify a read-only dataset"));
}

void Dataset::completePendingEdit()
{
    if (!isEditing())
        return;
    // The hook runs first, so text still in a cell editor counts toward isModified. A post that
    // fails, for example over a required field, throws and stops the move that asked for it.
    if (m_updateRecord)
        m_updateRecord();
    if (isModified())
        post();
    else
        cancel();
}

void Dataset::setCurrent(int row)
{
    // The signal is emitted only when the index actually changes.
    if (row == m_current)
        return;
    m_current = row;
    emit currentRowChanged(row);
}

void Dataset::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void Dataset::first()
{
    checkOpen();
    completePendingEdit();
    setCurrent(m_rows.isEmpty() ? -1 : 0);
    m_eof = m_rows.isEmpty();
}

void Dataset::last()
{
    checkOpen();
    completePendingEdit();
    // On an empty dataset this gives -1. eof is set even when rows exist.
    setCurrent(int(m_rows.size()) - 1);
    m_eof = true;
}

void Dataset::next()
{
    moveBy(1);
}

void Dataset::prior()
{
    moveBy(-1);
}

void Dataset::moveBy(int distance)
{
    checkOpen();
    completePendingEdit();
    if (m_rows.isEmpty()) {
        m_eof = true;
        return;
    }
    // With 3 rows and current 2, next gives target 3. That is clamped to 2 and sets eof. A prior
    // from row 0 clamps to 0 and leaves eof clear. m_current is read after completePendingEdit,
    // which may remove a cancelled blank row.
    const int target = m_current + distance;
    const int lastRow = int(m_rows.size()) - 1;
    setCurrent(std::clamp(target, 0, lastRow));
    m_eof = distance > 0 && target > lastRow;
}

void Dataset::moveTo(int row)
{
    checkOpen();
    completePendingEdit();
    if (m_rows.isEmpty())
        return;
    setCurrent(std::clamp(row, 0, int(m_rows.size()) - 1));
    m_eof = false;
}

void Dataset::edit()
{
    checkOpen();
    if (isEditing())
        return;
    // An empty dataset has no row to edit, so an edit starts a new row instead.
    if (m_rows.isEmpty()) {
        insert();
        return;
    }
    checkCanModify();
    // The snapshot is used both to restore the row on cancel and to identify the stored row when
    // posting an update.
    m_original = m_rows[m_current].values;
    m_changed.clear();
    setState(State::Edit);
}

void Dataset::insert()
{
    checkOpen();
    completePendingEdit();
    checkCanModify();
    // The new row takes the current row's index and pushes that row down. With no current row it
    // goes first.
    startNewRow(m_current < 0 ? 0 : m_current);
}

void Dataset::append()
{
    checkOpen();
    completePendingEdit();
    checkCanModify();
    startNewRow(int(m_rows.size()));
}

void Dataset::startNewRow(int at)
{
    // A new row has nothing to do with an earlier insert whose outcome was unknown.
    m_inDoubt.reset();
    m_rowBeforeInsert = m_current;
    emit rowAboutToBeInserted(at);
    // The new row has a null value in every field. The about-to and done signals bracket the
    // insertion itself, and the current row moves only afterwards.
    m_rows.insert(at, Row{0, QVector<QVariant>(m_fields.size()), {}});
    m_changed.clear();
    m_eof = false;
    emit rowInserted(at);
    m_current = at;
    setState(State::Insert);
    emit currentRowChanged(at);
}

void Dataset::cancel()
{
    if (m_state == State::Edit) {
        m_rows[m_current].values = m_original;
        m_changed.clear();
        setState(State::Browse);
        emit rowChanged(m_current);
    } else if (m_state == State::Insert) {
        m_inDoubt.reset();
        const int removed = m_current;
        emit rowAboutToBeRemoved(removed);
        m_rows.removeAt(removed);
        m_changed.clear();
        // Back to the row that was current before the insert; an insert pushed that row down by one.
        int back = m_rowBeforeInsert;
        if (back > removed)
            --back;
        back = std::min(back, int(m_rows.size()) - 1);
        if (back < 0 && !m_rows.isEmpty())
            back = 0;
        m_current = back;
        m_state = State::Browse;
        emit rowRemoved(removed);
        emit stateChanged();
        emit currentRowChanged(m_current);
    }
}

void Dataset::post()
{
    checkOpen();
    if (!isEditing())
        return;
    // If the write throws, the state and changed columns stay as they were, so the same post can
    // be tried again.
    if (m_updateRecord)
        m_updateRecord();
    checkRequiredFields();
    writePendingRow();
    m_changed.clear();
    setState(State::Browse);
    emit rowChanged(m_current);
}

void Dataset::checkRequiredFields()
{
    for (int c = 0; c < m_fields.size(); ++c) {
        if (m_fields[c].required && m_rows[m_current].values[c].isNull()) {
            // The hook lets the view focus the column before the failure is raised.
            if (m_focusField)
                m_focusField(c);
            throw fieldError(QStringLiteral("Field '%1' must have a value").arg(m_fields[c].name));
        }
    }
}

std::unique_ptr<TableWriter> Dataset::writer() const
{
    QStringList columns;
    // Columns follow m_fields, so the indices in m_changed and in each row's values line up with
    // the writer's.
    for (const FieldDef& field : m_fields)
        columns.append(field.name);
    return m_connection.database().tableWriter(m_table, columns);
}

void Dataset::writePendingRow()
{
    Row& row = m_rows[m_current];
    if (m_state == State::Insert)
        row = insertPendingRow(row);
    else if (!m_changed.isEmpty()) {
        Row asRead = row;
        asRead.values = m_original;
        row = writer()->update(asRead, m_changed, row.values);
    }
}

StoredRow Dataset::insertPendingRow(const Row& row)
{
    const std::unique_ptr<TableWriter> table = writer();
    try {
        if (!m_inDoubt)
            return table->insert(m_changed, row.values);
        // The row from the unresolved insert is looked up first. If it is absent, a plain insert
        // is tried again.
        if (!table->holds(*m_inDoubt)) {
            m_inDoubt.reset();
            return table->insert(m_changed, row.values);
        }
        // Stored after all: the row is that one, changed as typed since.
        const StoredRow stored = *std::exchange(m_inDoubt, std::nullopt);
        QList<int> changed;
        for (int c = 0; c < m_fields.size(); ++c) {
            // For example, stored {1, "tea", 2.5} against typed {1, "tea", 3} gives changed {2},
            // and only that column is updated. If nothing differs, the stored row is taken as it
            // is.
            if (stored.values.value(c) != row.values.value(c))
                changed.append(c);
        }
        return changed.isEmpty() ? stored : table->update(stored, changed, row.values);
    } catch (const InsertInDoubt& doubt) {
        // The doubtful row is kept for the next post, and the failure still reaches the caller.
        m_inDoubt = doubt.row();
        throw;
    }
}

void Dataset::remove()
{
    checkOpen();
    // A row being inserted is not stored, so deleting it just cancels the insert.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_rows.isEmpty())
        throw datasetError(m_name, QStringLiteral("Cannot perform this operation on an empty dataset"));
    checkCanModify();
    // Cancelling an edit first means the row handed to the writer holds its values as read.
    if (m_state == State::Edit)
        cancel();
    // The store is written before memory changes, so a failed delete leaves the rows untouched.
    writer()->remove(m_rows[m_current]);
    const int removed = m_current;
    emit rowAboutToBeRemoved(removed);
    m_rows.removeAt(removed);
    // Deleting the last row makes the new last row current. Emptying the dataset gives -1.
    m_current = std::min(removed, int(m_rows.size()) - 1);
    m_eof = m_rows.isEmpty();
    emit rowRemoved(removed);
    emit currentRowChanged(m_current);
}

int Dataset::fieldIndex(const QString& name) const
{
    // Case-insensitive. The first matching field wins, and no match gives -1.
    for (int c = 0; c < m_fields.size(); ++c)
        if (m_fields[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

Field Dataset::fieldByName(const QString& name)
{
    const int column = fieldIndex(name);
    if (column < 0)
        throw datasetError(m_name, QStringLiteral("Field '%1' not found").arg(name));
    return Field(*this, column);
}

QVariant Dataset::value(int row, int column) const
{
    // Out-of-range indices give a null value, so with no current row currentValue is null.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_fields.size())
        return QVariant();
    return m_rows[row].values[column];
}

QVariant Dataset::currentValue(int column) const
{
    return value(m_current, column);
}

void Dataset::setCurrentValue(int column, const QVariant& value)
{
    if (!isEditing())
        throw datasetError(m_name, QStringLiteral("Dataset not in edit or insert mode"));
    m_rows[m_current].values[column] = value;
    // Each column is listed once, in the order it was first set.
    if (!m_changed.contains(column))
        m_changed.append(column);
    emit rowChanged(m_current);
}

const FieldDef& Field::definition() const
{
    return m_dataset.field(m_column);
}

QVariant Field::value() const
{
    return m_dataset.currentValue(m_column);
}

QString Field::asString() const
{
    return FieldValue::toText(definition(), value());
}

double Field::asFloat() const
{
    return FieldValue::toFloat(definition(), value());
}

void Field::setAsString(const QString& text)
{
    // fromText converts the text first and can throw before the dataset changes.
    m_dataset.setCurrentValue(m_column, FieldValue::fromText(definition(), text));
}
