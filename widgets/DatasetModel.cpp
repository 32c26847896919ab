/*
 * Adapts a Dataset to a Qt table model: one column per added field name, one row per dataset row,
 * and a vertical header that carries the current row's state mark. setDataset wires the dataset's
 * signals into matching model begin/end calls, and field indexes are looked up by name again on
 * every reset and every added column. An open but empty dataset still shows one blank row, so
 * inserting the first row or removing the last changes only data, not the row count.
 */
#include "widgets/DatasetModel.h"

#include "store/Dataset.h"
#include "store/Field.h"

DatasetModel::DatasetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DatasetModel::setDataset(Dataset* dataset)
{
    // The reset begins before the old dataset is disconnected and replaced, so views drop their
    // indexes first. endReset then resolves the fields against the new dataset; with nullptr every
    // column gets field -1.
    beginResetModel();
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::aboutToReset, this, &DatasetModel::beginResetModel);
        // reset goes through endReset rather than straight to endResetModel, so field indexes are
        // resolved before views query again.
        connect(dataset, &Dataset::reset, this, &DatasetModel::endReset);
        connect(dataset, &Dataset::rowAboutToBeInserted, this, &DatasetModel::rowAboutToBeInserted);
        connect(dataset, &Dataset::rowInserted, this, &DatasetModel::rowInserted);
        connect(dataset, &Dataset::rowAboutToBeRemoved, this, &DatasetModel::rowAboutToBeRemoved);
        connect(dataset, &Dataset::rowRemoved, this, &DatasetModel::rowRemoved);
        connect(dataset, &Dataset::rowChanged, this, &DatasetModel::rowChanged);
    }
    endReset();
}

void DatasetModel::addColumn(const QString& fieldName, const QString& title)
{
    // The new column's index is the old count: with 3 columns it becomes column 3.
    const int column = int(m_columns.size());
    beginInsertColumns(QModelIndex(), column, column);
    m_columns.append(Column{fieldName, title, -1});
    // All columns are resolved again, before endInsertColumns, so views see the new column's field
    // at once.
    resolveFields();
    endInsertColumns();
}

int DatasetModel::fieldOf(int column) const
{
    // Returns -1 for an out-of-range column and for a column whose field name was not found or
    // whose dataset is closed.
    return column >= 0 && column < m_columns.size() ? m_columns[column].field : -1;
}

int DatasetModel::columnOfField(int field) const
{
    // Returns the first column showing the field; a negative field never matches, so unresolved
    // columns are not found for -1.
    for (int column = 0; column < m_columns.size(); ++column)
        if (field >= 0 && m_columns[column].field == field)
            return column;
    return -1;
}

DatasetModel::RowMark DatasetModel::rowMark(int row) const
{
    // Only the dataset's current row gets a mark, chosen by the dataset state; every other row
    // gets None.
    if (!m_dataset || row < 0 || row != m_dataset->currentRow())
        return RowMark::None;
    switch (m_dataset->state()) {
    case Dataset::State::Browse:
        return RowMark::Browse;
    case Dataset::State::Edit:
        return RowMark::Edit;
    case Dataset::State::Insert:
        return RowMark::Insert;
    case Dataset::State::Closed:
        break;
    }
    return RowMark::None;
}

int DatasetModel::shownRows() const
{
    if (!m_dataset || !m_dataset->isOpen())
        return 0;
    // An open, empty dataset reports 0 rows but shows 1 blank row.
    return std::max(m_dataset->rowCount(), 1);
}

void DatasetModel::resolveFields()
{
    for (Column& column : m_columns)
        column.field = m_dataset && m_dataset->isOpen() ? m_dataset->fieldIndex(column.fieldName) : -1;
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shownRows();
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    const int field = fieldOf(index.column());
    if (!m_dataset || field < 0)
        return QVariant();
    const FieldDef& definition = m_dataset->field(field);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Display and edit roles give the same text, so an editor starts from what the cell shows.
        return FieldValue::toText(definition, m_dataset->value(index.row(), field));
    case Qt::TextAlignmentRole:
        return int((definition.isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
            return m_columns[section].title;
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
        // Rows are numbered from 1: section 0 shows "1".
        return QString::number(section + 1);
    case RowMarkRole:
        // The mark is passed as the int value of RowMark.
        return int(rowMark(section));
    case Qt::AccessibleDescriptionRole:
        // The indicator marks spoken for the screen reader.
        switch (rowMark(section)) {
        case RowMark::Browse:
            return QStringLiteral("当前行");
        case RowMark::Edit:
            return QStringLiteral("当前行，正在编辑");
        case RowMark::Insert:
            return QStringLiteral("当前行，新行");
        case RowMark::None:
            break;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only columns resolved to a field are editable.
    if (fieldOf(index.column()) >= 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

void DatasetModel::endReset()
{
    resolveFields();
    endResetModel();
}

// The first row of an empty list takes the place of the blank row, and the last row removed leaves the blank
// row: the count shown stays, only the row's data changes.
void DatasetModel::rowAboutToBeInserted(int row)
{
    // Must pair with rowInserted: empty before the insert means rowCount() is 1 after it, so no
    // begin call is made and dataChanged replaces endInsertRows.
    if (!m_dataset->isEmpty())
        beginInsertRows(QModelIndex(), row, row);
}

void DatasetModel::rowInserted(int row)
{
    if (m_dataset->rowCount() == 1)
        rowChanged(row);
    else
        endInsertRows();
}

void DatasetModel::rowAboutToBeRemoved(int row)
{
    // Must pair with rowRemoved: removing the only row (count 1) skips beginRemoveRows, and row 0
    // then gets dataChanged instead.
    if (m_dataset->rowCount() > 1)
        beginRemoveRows(QModelIndex(), row, row);
}

void DatasetModel::rowRemoved()
{
    if (m_dataset->isEmpty())
        rowChanged(0);
    else
        endRemoveRows();
}

void DatasetModel::rowChanged(int row)
{
    // Guards rows past those shown and an empty column list, where the last column index would be
    // -1.
    if (row < 0 || row >= shownRows() || m_columns.isEmpty())
        return;
    emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}
