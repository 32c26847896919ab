// The window on a real X server with a window manager (tests/support/x11-session): what the offscreen
// platform cannot show, the focus coming back with the window or after a pop-up, the selection clipboard
// and the style's own painting.
#include "store/Dataset.h"
#include "tests/support/Clerk.h"
#include "tests/support/TestApplication.h"
#include "tests/support/WindowFixture.h"
#include "widgets/DBGrid.h"
#include "widgets/DialogService.h"
#include "widgets/FlatEdit.h"
#include "widgets/FlatSpeedButton.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <functional>

namespace {
enum class Cause
{
    Tab,
    Backtab,
    Enter,
    Program,
    Click,
    ContextMenu,
    Reactivation,
    ModalBox
};

// Dismisses the next modal box once it is up and active.
bool dismissModalBox()
{
    QWidget* box = QApplication::activeModalWidget();
    if (!box || !box->isActiveWindow())
        return false;
    box->close();
    return true;
}

// Chooses an entry of the open context menu by its text with the mouse, or leaves the menu with Esc.
std::function<bool()> chooseFromContextMenu(const QString& action)
{
    return [action] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return false;

        if (action.isEmpty()) {
            QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
            return true;
        }
        for (QAction* entry : menu->actions()) {
            if (entry->text().section(QLatin1Char('\t'), 0, 0) == action) {
                const QPoint point = menu->actionGeometry(entry).center();
                QTest::mouseMove(menu, point);
                QTest::mouseClick(menu, Qt::LeftButton, {}, point);
                return true;
            }
        }
        return false;
    };
}

QPoint inWindow(const QWidget& widget, QPoint point)
{
    return widget.mapTo(widget.window(), point);
}

// The right button: the window asks the field for its context menu.
void rightClick(QWidget& widget, QPoint point)
{
    QTest::mouseClick(widget.window()->windowHandle(), Qt::RightButton, {}, inWindow(widget, point));
}

void leftClick(QWidget& widget, QPoint point)
{
    QTest::mouseClick(widget.window()->windowHandle(), Qt::LeftButton, {}, inWindow(widget, point));
}

// The fee items item01 .. item17, more than the grid shows at once.
void addSeventeenItems(const TestDatabase& database)
{
    for (int i = 1; i <= 17; ++i)
        database.execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('item%1', %2)")
                             .arg(i, 2, 10, QLatin1Char('0'))
                             .arg(i));
}

// Whether the grid shows a row whole, between the title row and the bottom edge.
bool wholeRowShown(const DBGrid& grid, int row)
{
    const QRect cell = grid.visualRect(grid.model()->index(row, 0));
    return cell.isValid() && grid.viewport()->rect().contains(cell);
}

// The texts of a menu's entries, without their accelerator marks and shortcuts.
QStringList entryTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* entry : menu.actions())
        if (!entry->isSeparator())
            texts.append(entry->text().section(QLatin1Char('\t'), 0, 0));
    return texts;
}

enum class Scroll
{
    Wheel,
    ArrowDown,
    PageDown,
    ThumbDragged,
    ScrolledAway // the view moved without the grid's own scroll actions, as "scroll here" does
};
} // namespace

class WindowX11Test : public QObject
{
    Q_OBJECT

private slots:
    void init() { QGuiApplication::clipboard()->clear(QClipboard::Selection); }

    // The field's whole text is selected when the focus comes by Enter, Tab or the program; a click puts
    // the caret where it falls; focus that only comes back leaves the caret and selection alone.
    void focusCauses_data()
    {
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("selected"); // "*": as the click left it
        QTest::addColumn<int>("caret");
        const QString whole = QStringLiteral("abcdef");
        const QString kept = QStringLiteral("cd");
        QTest::newRow("Tab") << int(Cause::Tab) << whole << 6;
        QTest::newRow("Shift+Tab") << int(Cause::Backtab) << whole << 6;
        QTest::newRow("Enter chain") << int(Cause::Enter) << whole << 6;
        QTest::newRow("program") << int(Cause::Program) << whole << 6;
        QTest::newRow("click") << int(Cause::Click) << QString() << -1;
        QTest::newRow("context menu left with Esc") << int(Cause::ContextMenu) << kept << 4;
        QTest::newRow("window active again") << int(Cause::Reactivation) << kept << 4;
        QTest::newRow("modal box closed") << int(Cause::ModalBox) << kept << 4;
    }

    void focusCauses()
    {
        QFETCH(int, cause);
        QFETCH(QString, selected);
        QFETCH(int, caret);
        WindowFixture fixture;
        TFormMain& form = fixture.open();
        FlatEdit& field = *form.FlatEdit8;
        field.setText(QStringLiteral("abcdef"));
        const auto selectCd = [&] { field.setSelection(2, 2); };
        const QPoint clickPoint(field.width() / 4, field.height() / 2);

        switch (Cause(cause)) {
        case Cause::Tab:
            form.FlatEdit7->setFocus();
            selectCd();
            QTest::keyClick(form.FlatEdit7, Qt::Key_Tab);
            break;
        case Cause::Backtab:
            form.FlatEdit9->setFocus();
            selectCd();
            QTest::keyClick(form.FlatEdit9, Qt::Key_Backtab, Qt::ShiftModifier);
            break;
        case Cause::Enter:
            form.FlatEdit7->setFocus();
            selectCd();
            QTest::keyClick(form.FlatEdit7, Qt::Key_Return);
            break;
        case Cause::Program:
            selectCd();
            field.setFocus();
            break;
        case Cause::Click:
            selectCd();
            caret = field.cursorPositionAt(clickPoint);
            QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, inWindow(field, clickPoint));
            break;
        case Cause::ContextMenu: {
            field.setFocus();
            selectCd();
            Clerk clerk(chooseFromContextMenu(QString()));
            rightClick(field, clickPoint);
            QTRY_VERIFY(clerk.done());
            QTRY_VERIFY(!QApplication::activePopupWidget());
            break;
        }
        case Cause::Reactivation: {
            field.setFocus();
            selectCd();
            QWidget other;
            other.resize(200, 100);
            QVERIFY(showActive(other));
            QVERIFY(!form.isActiveWindow());
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            break;
        }
        case Cause::ModalBox: {
            // A save that fails shows the real error box.
            field.setFocus();
            selectCd();
            MessageBoxDialogService boxes;
            fixture.dialogs.onShow = [&](const MessageBoxRequest& request) { boxes.show(request); };
            form.ADOQuery2->close();
            Clerk clerk(dismissModalBox);
            QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                              inWindow(*form.FlatSpeedButton3, {60, 16}));
            QCOMPARE(fixture.errors(), QStringList{QStringLiteral(
                                           "ADOQuery2: Cannot perform this operation on a closed dataset.")});
            QVERIFY(QTest::qWaitForWindowActive(&form));
            break;
        }
        }
        QCOMPARE(QApplication::focusWidget(), &field);
        QCOMPARE(field.selectedText(), selected);
        QCOMPARE(field.cursorPosition(), caret);
        QCOMPARE(field.text(), QStringLiteral("abcdef"));
    }

    // A context-menu action acts on the selection, and "保存备注" stores what it left.
    void contextMenuActionsActOnTheSelection_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("Paste") << QStringLiteral("粘贴(&P)") << "abXYef"
                               << "XY";
        QTest::newRow("Cut") << QStringLiteral("剪切(&T)") << "abef"
                             << "cd";
        QTest::newRow("Delete") << QStringLiteral("删除") << "abef"
                                << "XY";
        QTest::newRow("Copy") << QStringLiteral("复制(&C)") << "abcdef"
                              << "cd";
    }

    void contextMenuActionsActOnTheSelection()
    {
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(QString, clipboard);
        WindowFixture fixture;
        TFormMain& form = fixture.open();
        FlatEdit& field = *form.FlatEdit3;
        field.setText(QStringLiteral("abcdef"));
        field.setFocus();
        field.setSelection(2, 2);
        QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
        {
            Clerk clerk(chooseFromContextMenu(action));
            rightClick(field, {field.width() / 4, field.height() / 2});
            // The process's first context menu (the Paste row) may take seconds to map on a loaded machine.
            QTRY_VERIFY_WITH_TIMEOUT(clerk.done(), 30000);
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }
        QTRY_COMPARE(field.text(), text);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                          inWindow(*form.FlatSpeedButton3, {60, 16}));
        QCOMPARE(fixture.database().rows(QStringLiteral("SELECT 收银员 FROM beizhu")), QStringList{text});
        QVERIFY(fixture.dialogs.requests.isEmpty());
    }

    // The middle button pastes the X11 selection into the open cell editor as an editing key would: the row
    // enters editing, Enter writes the text, and a move saves it.
    void middleButtonPasteStartsTheRowsEditing()
    {
        WindowFixture fixture;
        fixture.database().execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('学费', 300)"));
        TFormMain& form = fixture.open();
        form.DBGrid1->setFocus();
        QTest::keyClick(form.DBGrid1, Qt::Key_F2);
        QLineEdit* editor = form.DBGrid1->cellEditor();
        QVERIFY(editor);
        QCOMPARE(form.ADOQuery1->state(), Dataset::State::Browse);
        QGuiApplication::clipboard()->setText(QStringLiteral("班"), QClipboard::Selection);
        QTest::mouseClick(editor, Qt::MiddleButton, {}, {editor->width() - 2, editor->height() / 2});
        QCOMPARE(editor->text(), QStringLiteral("学费班"));
        QCOMPARE(form.ADOQuery1->state(), Dataset::State::Edit);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(fixture.dialogs.requests.isEmpty());
        QCOMPARE(fixture.database().rows(QStringLiteral("SELECT 品名 FROM xiaoshou")),
                 QStringList{QStringLiteral("学费班")});
    }

    void gridCornerIsAFixedCell()
    {
        WindowFixture fixture;
        TFormMain& form = fixture.open();
        auto* corner = form.DBGrid1->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(corner);
        QVERIFY(corner->isVisible());
        const QImage shot = form.grab().toImage();
        const QColor fixed(0x77, 0xBB, 0xFF);
        for (const QPoint point : {QPoint(1, 1), QPoint(corner->width() / 2, corner->height() / 2),
                                   QPoint(corner->width() - 2, corner->height() - 2)})
            QCOMPARE(shot.pixelColor(inWindow(*corner, point)), fixed);
    }

    // The wheel and the scroll bar move the current row and keep it in sight, so typing changes the row the
    // clerk sees as current, never one scrolled out of sight.
    void scrollingKeepsTheCurrentRowInSight_data()
    {
        QTest::addColumn<int>("scroll");
        QTest::addColumn<int>("changed"); // the row index that takes the typing
        QTest::newRow("wheel down 6 notches") << int(Scroll::Wheel) << 6;
        QTest::newRow("scroll bar arrow") << int(Scroll::ArrowDown) << 1;
        QTest::newRow("scroll bar page") << int(Scroll::PageDown) << -1; // a page: the rows shown
        QTest::newRow("thumb dragged to the end") << int(Scroll::ThumbDragged) << -2; // the top row shown
        QTest::newRow("view scrolled away") << int(Scroll::ScrolledAway) << 0;
    }

    void scrollingKeepsTheCurrentRowInSight()
    {
        QFETCH(int, scroll);
        QFETCH(int, changed);
        WindowFixture fixture;
        addSeventeenItems(fixture.database());
        TFormMain& form = fixture.open();
        DBGrid& grid = *form.DBGrid1;
        leftClick(*grid.viewport(), grid.visualRect(grid.model()->index(0, 0)).center());
        QCOMPARE(QApplication::focusWidget(), &grid);
        QCOMPARE(form.ADOQuery1->currentRow(), 0);
        QScrollBar& bar = *grid.verticalScrollBar();
        QVERIFY(bar.isVisible());
        const int arrow = bar.width();
        const int page = grid.viewport()->height() / grid.verticalHeader()->defaultSectionSize();

        switch (Scroll(scroll)) {
        case Scroll::Wheel:
            for (int notch = 0; notch < 6; ++notch) {
                const QPoint at = grid.viewport()->rect().center();
                QWheelEvent wheel(at, grid.viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(grid.viewport(), &wheel);
            }
            break;
        case Scroll::ArrowDown:
            leftClick(bar, {arrow / 2, bar.height() - arrow / 2});
            break;
        case Scroll::PageDown:
            leftClick(bar, {arrow / 2, bar.height() - arrow - 3});
            changed = page;
            break;
        case Scroll::ThumbDragged: {
            QWindow* window = form.windowHandle();
            QTest::mousePress(window, Qt::LeftButton, {}, inWindow(bar, {arrow / 2, arrow + 4}));
            for (int y = arrow + 24; y < bar.height(); y += 20)
                QTest::mouseMove(window, inWindow(bar, {arrow / 2, y}));
            QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(bar, {arrow / 2, bar.height() - 1}));
            QCOMPARE(bar.value(), bar.maximum());
            changed = grid.rowAt(0) + (wholeRowShown(grid, grid.rowAt(0)) ? 0 : 1);
            break;
        }
        case Scroll::ScrolledAway:
            bar.setValue(bar.maximum());
            break;
        }
        QCoreApplication::processEvents();
        if (Scroll(scroll) != Scroll::ScrolledAway) {
            QCOMPARE(form.ADOQuery1->currentRow(), changed);
            QVERIFY(wholeRowShown(grid, changed));
        }

        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Z"));
        QCOMPARE(form.ADOQuery1->currentRow(), changed);
        QVERIFY2(wholeRowShown(grid, changed), "typing went into a row out of sight");
        QVERIFY(grid.cellEditor() && grid.cellEditor()->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(fixture.dialogs.requests.isEmpty());

        QStringList expected;
        for (int i = 1; i <= 17; ++i)
            expected.append(i - 1 == changed ? QStringLiteral("Z")
                                             : QStringLiteral("item%1").arg(i, 2, 10, QLatin1Char('0')));
        QCOMPARE(fixture.database().rows(QStringLiteral("SELECT 品名 FROM xiaoshou ORDER BY rowid")),
                 expected);
    }

    // A key that moves or edits shows the current row, even where the view had moved away from it.
    void keysBringTheCurrentRowIntoView_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("row");
        QTest::newRow("Up on the first row") << int(Qt::Key_Up) << int(Qt::NoModifier) << 0;
        QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier) << 0;
        QTest::newRow("F2") << int(Qt::Key_F2) << int(Qt::NoModifier) << 0;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << 0;
    }

    void keysBringTheCurrentRowIntoView()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, row);
        WindowFixture fixture;
        addSeventeenItems(fixture.database());
        TFormMain& form = fixture.open();
        DBGrid& grid = *form.DBGrid1;
        grid.setFocus();
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        QVERIFY(!wholeRowShown(grid, 0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCoreApplication::processEvents();
        QCOMPARE(form.ADOQuery1->currentRow(), row);
        QVERIFY(wholeRowShown(grid, row));
    }

    // At the end of a long list the top row is partly under the title row; Ctrl+Up and Ctrl+PgUp take the
    // first row shown whole, Ctrl+Down and Ctrl+PgDn the last.
    void controlUpTakesTheTopRowShownWhole()
    {
        WindowFixture fixture;
        addSeventeenItems(fixture.database());
        TFormMain& form = fixture.open();
        DBGrid& grid = *form.DBGrid1;
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QCOMPARE(form.ADOQuery1->currentRow(), 16);
        const int top = grid.rowAt(0);
        QVERIFY2(!wholeRowShown(grid, top), "the fixture needs a top row that is partly hidden");
        for (const Qt::Key key : {Qt::Key_Up, Qt::Key_PageUp}) {
            QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(&grid, key, Qt::ControlModifier);
            QCOMPARE(form.ADOQuery1->currentRow(), top + 1);
        }
        QTest::keyClick(&grid, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(form.ADOQuery1->currentRow(), 16);
        QCOMPARE(grid.rowAt(0), top);
    }

    // The current cell shows the selection colour only while the grid has the focus.
    void theCurrentCellIsHighlightedOnlyWithTheFocus()
    {
        WindowFixture fixture;
        addSeventeenItems(fixture.database());
        TFormMain& form = fixture.open();
        DBGrid& grid = *form.DBGrid1;
        QCOMPARE(QApplication::focusWidget(), form.FlatEdit2);
        const QRect cell = grid.visualRect(grid.model()->index(0, 0));
        // Right of the short item name: the cell's own fill.
        const QPoint fill = grid.viewport()->mapTo(&form, QPoint(cell.right() - 4, cell.center().y()));
        const QColor highlight = grid.palette().color(QPalette::Active, QPalette::Highlight);
        const QColor base = grid.palette().color(QPalette::Active, QPalette::Base);
        QCOMPARE(form.grab().toImage().pixelColor(fill), base);
        grid.setFocus();
        QCOMPARE(form.grab().toImage().pixelColor(fill), highlight);
        form.FlatEdit9->setFocus();
        QCOMPARE(form.grab().toImage().pixelColor(fill), base);
    }

    // The fields are 26 px high, 6 px apart one above the other, and their text lies whole inside the frame.
    void fieldFramesAndTheirText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("date") << QStringLiteral("FlatEdit2");
        QTest::newRow("student") << QStringLiteral("FlatEdit9");
        QTest::newRow("remark 2") << QStringLiteral("FlatEdit8");
    }

    void fieldFramesAndTheirText()
    {
        QFETCH(QString, name);
        WindowFixture fixture;
        TFormMain& form = fixture.open();
        form.FlatEdit9->setText(QStringLiteral("王小明"));
        // No field selects its text: a selection would count as ink.
        form.DBGrid1->setFocus();
        auto* field = form.findChild<FlatEdit*>(name);
        QVERIFY(field);
        QCOMPARE(form.FlatEdit9->y() - (form.FlatEdit2->y() + form.FlatEdit2->height()), 6);
        const QImage shot = form.grab().toImage();
        const QColor border(0xA0, 0x96, 0x83);
        const int x = field->width() - 2;
        const auto at = [&](int y) { return shot.pixelColor(inWindow(*field, {x, y})); };
        QCOMPARE(at(-1) == border, false);
        QCOMPARE(at(0), border);
        QCOMPARE(at(25), border);
        QCOMPARE(at(26) == border, false);
        for (const int y : {1, 2, 23, 24})
            QCOMPARE(at(y), QColor(Qt::white));

        // The rows that carry ink of the text: inside the frame, and a readable height.
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < field->height(); ++y) {
            for (int column = FlatEdit::frameWidth; column < field->width() - FlatEdit::frameWidth;
                 ++column) {
                if (shot.pixelColor(inWindow(*field, {column, y})).lightness() < 128) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    break;
                }
            }
        }
        QVERIFY(top >= FlatEdit::frameWidth);
        QVERIFY(bottom < field->height() - FlatEdit::frameWidth);
        QVERIFY2(bottom - top + 1 >= 10, qPrintable(QStringLiteral("ink %1 px high").arg(bottom - top + 1)));
    }

    // The fields' and the cell editor's menus are Qt's own, in Chinese like the rest of the window.
    void contextMenusSpeakChinese()
    {
        WindowFixture fixture;
        fixture.database().execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('学费', 300)"));
        TFormMain& form = fixture.open();
        const QStringList expected = {QStringLiteral("撤消(&U)"), QStringLiteral("重做(&R)"),
                                      QStringLiteral("剪切(&T)"), QStringLiteral("复制(&C)"),
                                      QStringLiteral("粘贴(&P)"), QStringLiteral("删除"),
                                      QStringLiteral("全选")};
        QStringList fieldMenu;
        QStringList editorMenu;
        const auto readMenu = [](QStringList& texts) {
            return [&texts] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu || !menu->isVisible())
                    return false;
                texts = entryTexts(*menu);
                QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
                return true;
            };
        };
        {
            Clerk clerk(readMenu(fieldMenu));
            rightClick(*form.FlatEdit3, {10, 10});
            QTRY_VERIFY(clerk.done());
        }
        form.DBGrid1->setFocus();
        QTest::keyClick(form.DBGrid1, Qt::Key_F2);
        QLineEdit* editor = form.DBGrid1->cellEditor();
        QVERIFY(editor);
        {
            Clerk clerk(readMenu(editorMenu));
            rightClick(*editor, {10, editor->height() / 2});
            QTRY_VERIFY(clerk.done());
        }
        QCOMPARE(fieldMenu, expected);
        QCOMPARE(editorMenu, expected);
        QCOMPARE(form.DBGrid1->cellEditor(), editor);
        QCOMPARE(QApplication::focusWidget(), editor);
    }

    // The cell editor's menu changes the text as the keys do: the row enters editing first, and a move saves
    // it. Where the list cannot change, the entries that change the text are off.
    void cellEditorMenuEditsAsTheKeysDo_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::newRow("Paste") << QStringLiteral("粘贴(&P)") << QStringLiteral("班费");
        QTest::newRow("Cut") << QStringLiteral("剪切(&T)") << QStringLiteral("费");
        QTest::newRow("Delete") << QStringLiteral("删除") << QStringLiteral("费");
    }

    void cellEditorMenuEditsAsTheKeysDo()
    {
        QFETCH(QString, action);
        QFETCH(QString, text);
        WindowFixture fixture;
        fixture.database().execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('学费', 300)"));
        TFormMain& form = fixture.open();
        form.DBGrid1->setFocus();
        QTest::keyClick(form.DBGrid1, Qt::Key_F2);
        QLineEdit* editor = form.DBGrid1->cellEditor();
        QVERIFY(editor);
        editor->setSelection(0, 1);
        QGuiApplication::clipboard()->setText(QStringLiteral("班"));
        {
            Clerk clerk(chooseFromContextMenu(action));
            rightClick(*editor, {editor->width() / 2, editor->height() / 2});
            QTRY_VERIFY(clerk.done());
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }
        QTRY_COMPARE(editor->text(), text);
        QCOMPARE(form.ADOQuery1->state(), Dataset::State::Edit);
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(fixture.dialogs.requests.isEmpty());
        QCOMPARE(fixture.database().rows(QStringLiteral("SELECT 品名 FROM xiaoshou")), QStringList{text});
    }

    void cellEditorMenuChangesNothingInAListThatCannotChange()
    {
        WindowFixture fixture;
        fixture.database().execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('学费', 300)"));
        TFormMain& form = fixture.open();
        // A query the grid cannot write back gives a read-only list.
        form.ADOQuery1->close();
        form.ADOQuery1->setSql(QStringLiteral("select 品名, 金额 from xiaoshou where 1"));
        form.ADOQuery1->open();
        QVERIFY(!form.ADOQuery1->canModify());
        form.DBGrid1->setFocus();
        QTest::keyClick(form.DBGrid1, Qt::Key_F2);
        QLineEdit* editor = form.DBGrid1->cellEditor();
        QVERIFY(editor);
        editor->setSelection(0, 1);
        QStringList enabled;
        {
            Clerk clerk([&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu || !menu->isVisible())
                    return false;
                for (const QAction* entry : menu->actions())
                    if (!entry->isSeparator() && entry->isEnabled())
                        enabled.append(entry->text().section(QLatin1Char('\t'), 0, 0));
                QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
                return true;
            });
            rightClick(*editor, {editor->width() / 2, editor->height() / 2});
            QTRY_VERIFY(clerk.done());
        }
        QCOMPARE(enabled, (QStringList{QStringLiteral("复制(&C)"), QStringLiteral("全选")}));
        QCOMPARE(form.ADOQuery1->state(), Dataset::State::Browse);
    }

    // The taskbar entry is named by the application title; the title bar keeps the caption.
    void theTaskbarNamesTheProgramByItsTitle()
    {
        WindowFixture fixture;
        TFormMain& form = fixture.open();
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), QString::number(form.winId()),
                     QStringLiteral("_NET_WM_ICON_NAME"), QStringLiteral("_NET_WM_NAME")});
        QVERIFY(xprop.waitForFinished());
        const QStringList lines = QString::fromUtf8(xprop.readAllStandardOutput()).split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("_NET_WM_ICON_NAME(UTF8_STRING) = \"Receipt\""));
        QCOMPARE(lines.value(1),
                 QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"%1\"").arg(form.windowTitle()));
    }

    // The confirmation and error boxes stand in the middle of the screen, frame and all.
    void boxesStandInTheMiddleOfTheScreen_data()
    {
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("confirmation")
            << int(MessageBoxRequest::Icon::Question) << QStringLiteral("Delete record?")
            << QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")};
        QTest::newRow("error") << int(MessageBoxRequest::Icon::Error)
                               << QStringLiteral(
                                      "ADOQuery1: Cannot perform this operation on a closed dataset.")
                               << QStringList{QStringLiteral("OK")};
        QTest::newRow("long error") << int(MessageBoxRequest::Icon::Error) << QString(300, QChar(u'错'))
                                    << QStringList{QStringLiteral("OK")};
    }

    void boxesStandInTheMiddleOfTheScreen()
    {
        QFETCH(int, icon);
        QFETCH(QString, text);
        QFETCH(QStringList, buttons);
        WindowFixture fixture;
        TFormMain& form = fixture.open();
        // The window manager frames the window a moment after it is active, the sooner the less busy the
        // machine; the box takes its frame from the window's.
        QTRY_VERIFY(!form.windowHandle()->frameMargins().isNull());
        MessageBoxRequest request;
        request.caption = QStringLiteral("Receipt");
        request.text = text;
        request.icon = MessageBoxRequest::Icon(icon);
        request.buttons = buttons;
        QRect frame;
        QRect screen;
        QElapsedTimer framed;
        Clerk clerk([&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || !box->isActiveWindow() || box->windowHandle()->frameMargins().isNull())
                return false;
            frame = box->frameGeometry();
            screen = box->screen()->availableGeometry();
            // The box may move once to the middle when the window manager has framed it.
            if (!framed.isValid())
                framed.start();
            const QPoint off = frame.center() - screen.center();
            if ((std::abs(off.x()) > 2 || std::abs(off.y()) > 2) && framed.elapsed() < 1000)
                return false;
            box->close();
            return true;
        });
        MessageBoxDialogService().show(request);
        QVERIFY(clerk.done());
        // Within the difference of the frames: a box that cannot be resized may have a thinner lower edge
        // than the window whose frame foretold its own.
        const QPoint off = frame.center() - screen.center();
        QVERIFY2(std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2,
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 on a screen of %5x%6")
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(screen.width())
                                .arg(screen.height())));
    }

    // Minimising and restoring the window runs no step again: the rows and fields stay as they were.
    void minimiseAndRestoreReloadNothing()
    {
        WindowFixture fixture;
        fixture.database().execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('学费', 300), ('餐费', 5)"));
        TFormMain& form = fixture.open();
        form.ADOQuery1->last();
        form.FlatEdit3->setText(QStringLiteral("王老师"));
        fixture.database().execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('书费', 20)"));
        form.showMinimized();
        QTRY_VERIFY(form.isMinimized());
        form.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(!form.isMinimized());
        QCOMPARE(form.ADOQuery1->rowCount(), 2);
        QCOMPARE(form.ADOQuery1->currentRow(), 1);
        QCOMPARE(form.FlatEdit3->text(), QStringLiteral("王老师"));
        QVERIFY(fixture.dialogs.requests.isEmpty());
    }
};

int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    WindowX11Test test;
    return app.run(test, argc, argv);
}

#include "window_x11_test.moc"
