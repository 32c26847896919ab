/*
 * Runs a grid form in GUI tests. The constructor builds a test database, opens the form and keeps
 * handles to its query, grid, second edit and recorded dialogs. `addRows` fills the xiaoshou
 * table. `open` shows the form and gives the grid focus. `press` sends a script of keys to
 * whichever widget holds focus at each keystroke. The readers then compare what the table stores
 * (`fileRows`), what the grid's model shows (`gridRows`), the current row's marker and where focus
 * is.
 */
#include "tests/gui/grid/GridHost.h"

#include "widgets/DBGrid.h"
#include "widgets/DatasetModel.h"
#include "widgets/FlatEdit.h"

#include <QAbstractItemModelTester>
#include <QHash>
#include <QTest>

namespace {
// One script word's keystroke: the key plus the modifiers held with it.
struct NamedKey
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Script word to keystroke, built once on first call; "S+", "C+" and "A+" prefixes mean Shift,
// Control and Alt, and "S+Tab" is sent as Backtab with Shift.
const QHash<QString, NamedKey>& namedKeys()
{
    static const QHash<QString, NamedKey> keys = {
        {QStringLiteral("Enter"), {Qt::Key_Return, Qt::NoModifier}},
        {QStringLiteral("Tab"), {Qt::Key_Tab, Qt::NoModifier}},
        {QStringLiteral("S+Tab"), {Qt::Key_Backtab, Qt::ShiftModifier}},
        {QStringLiteral("C+Tab"), {Qt::Key_Tab, Qt::ControlModifier}},
        {QStringLiteral("A+Tab"), {Qt::Key_Tab, Qt::AltModifier}},
        {QStringLiteral("Up"), {Qt::Key_Up, Qt::NoModifier}},
        {QStringLiteral("Down"), {Qt::Key_Down, Qt::NoModifier}},
        {QStringLiteral("Left"), {Qt::Key_Left, Qt::NoModifier}},
        {QStringLiteral("Right"), {Qt::Key_Right, Qt::NoModifier}},
        {QStringLiteral("Home"), {Qt::Key_Home, Qt::NoModifier}},
        {QStringLiteral("End"), {Qt::Key_End, Qt::NoModifier}},
        {QStringLiteral("PgUp"), {Qt::Key_PageUp, Qt::NoModifier}},
        {QStringLiteral("PgDn"), {Qt::Key_PageDown, Qt::NoModifier}},
        {QStringLiteral("C+Up"), {Qt::Key_Up, Qt::ControlModifier}},
        {QStringLiteral("C+Down"), {Qt::Key_Down, Qt::ControlModifier}},
        {QStringLiteral("C+Left"), {Qt::Key_Left, Qt::ControlModifier}},
        {QStringLiteral("C+Right"), {Qt::Key_Right, Qt::ControlModifier}},
        {QStringLiteral("C+Home"), {Qt::Key_Home, Qt::ControlModifier}},
        {QStringLiteral("C+End"), {Qt::Key_End, Qt::ControlModifier}},
        {QStringLiteral("C+PgUp"), {Qt::Key_PageUp, Qt::ControlModifier}},
        {QStringLiteral("C+PgDn"), {Qt::Key_PageDown, Qt::ControlModifier}},
        {QStringLiteral("Ins"), {Qt::Key_Insert, Qt::NoModifier}},
        {QStringLiteral("S+Ins"), {Qt::Key_Insert, Qt::ShiftModifier}},
        {QStringLiteral("Del"), {Qt::Key_Delete, Qt::NoModifier}},
        {QStringLiteral("C+Del"), {Qt::Key_Delete, Qt::ControlModifier}},
        {QStringLiteral("Esc"), {Qt::Key_Escape, Qt::NoModifier}},
        {QStringLiteral("F2"), {Qt::Key_F2, Qt::NoModifier}},
        {QStringLiteral("Bksp"), {Qt::Key_Backspace, Qt::NoModifier}},
        {QStringLiteral("C+A"), {Qt::Key_A, Qt::ControlModifier}},
        {QStringLiteral("C+V"), {Qt::Key_V, Qt::ControlModifier}},
        {QStringLiteral("C+X"), {Qt::Key_X, Qt::ControlModifier}},
    };
    return keys;
}

// Makes an SQL string literal by doubling each single quote, e.g. O'Neil becomes 'O''Neil'; the
// copy is needed because the argument is const.
QString sqlText(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}
} // namespace

namespace {
// An empty table text gives the default database; otherwise the beizhu table is created after it
// in the same ';'-separated script.
std::unique_ptr<TestDatabase> databaseWith(const QString& itemsTable)
{
    if (itemsTable.isEmpty())
        return std::make_unique<TestDatabase>();
    return std::make_unique<TestDatabase>(
        itemsTable +
        QStringLiteral(";CREATE TABLE beizhu (备注1 TEXT(50), 备注2 TEXT(50), 收银员 TEXT(20))"));
}
} // namespace

// The model tester is parented to the grid, so it checks the model for as long as the grid lives.
GridHost::GridHost(const QString& itemsTable)
    : fixture(databaseWith(itemsTable)), form(fixture.open(false)), database(fixture.database()),
      items(*form.ADOQuery1), dialogs(fixture.dialogs), grid(form.DBGrid1), other(form.FlatEdit6)
{
    // Every change the grid's model announces is checked against what the model shows before and after it.
    new QAbstractItemModelTester(grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest, grid);
}

void GridHost::addRows(const QStringList& rows) const
{
    for (const QString& row : rows) {
        // Each row is "name|amount"; "笔|3.5" inserts ('笔', 3.5), and "笔" or "笔|" inserts a NULL
        // amount, since a missing field reads as empty.
        const QStringList values = row.split(QLatin1Char('|'));
        const QString amount = values.value(1);
        database.execute(
            QStringLiteral("INSERT INTO xiaoshou (品名, 金额) VALUES (%1, %2)")
                .arg(sqlText(values.value(0)), amount.isEmpty() ? QStringLiteral("NULL") : amount));
    }
}

void GridHost::open()
{
    // The grid gets focus only once the form is reported shown and active.
    if (showActive(form))
        grid->setFocus();
}

void GridHost::press(const QString& script) const
{
    // Words are split on spaces with empty parts skipped, so a space itself can never be typed.
    // "Tab ab" sends Tab, then 'a', then 'b'; a named word wins over typing its letters.
    for (const QString& word : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto named = namedKeys().constFind(word);
        if (named != namedKeys().constEnd()) {
            QTest::keyClick(QApplication::focusWidget(), named->key, named->modifiers);
            continue;
        }
        for (const QChar c : word) {
            // ASCII goes as an ordinary key; other characters arrive as text alone with
            // `Key_unknown`, as an input method delivers them.
            if (c.unicode() < 0x80)
                QTest::keyClick(QApplication::focusWidget(), char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }
}

QStringList GridHost::fileRows() const
{
    // printf('%g') gives amounts the short form gridRows compares against, e.g. 5.50 reads "5.5";
    // NULL stays NULL, and rows come in insertion order.
    return database.rows(
        QStringLiteral("SELECT 品名, CASE WHEN 金额 IS NULL THEN NULL ELSE printf('%g', 金额) END "
                       "FROM xiaoshou ORDER BY rowid"));
}

QStringList GridHost::gridRows() const
{
    QStringList rows;
    const QAbstractItemModel* model = grid->model();
    // Rows are joined as "col0|col1", the same shape addRows takes.
    for (int row = 0; row < model->rowCount(); ++row)
        rows.append(model->index(row, 0).data().toString() + QLatin1Char('|') +
                    model->index(row, 1).data().toString());
    return rows;
}

QString GridHost::mark() const
{
    const int row = items.currentRow();
    // With no current row there is no marker.
    if (row < 0)
        return QString();
    switch (DatasetModel::RowMark(
        grid->model()->headerData(row, Qt::Vertical, DatasetModel::RowMarkRole).toInt())) {
    case DatasetModel::RowMark::Browse:
        return QStringLiteral(">");
    case DatasetModel::RowMark::Edit:
        return QStringLiteral("I");
    case DatasetModel::RowMark::Insert:
        return QStringLiteral("*");
    case DatasetModel::RowMark::None:
        break;
    }
    return QString();
}

bool GridHost::hasFocus() const
{
    const QWidget* focus = QApplication::focusWidget();
    // A widget inside the grid, such as an open cell editor, also counts as the grid having focus.
    return focus && (focus == grid || grid->isAncestorOf(focus));
}
