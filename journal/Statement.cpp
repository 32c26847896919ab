/*
 * Gathers one student's receipts over a range of days from the journal and lays them out as a
 * statement slip or as plain text. statement() scans the days and fills a Statement,
 * statementLines() formats it through appendReceipt and the slip helpers, and statementText()
 * joins those lines.
 */
#include "journal/Statement.h"

#include "journal/SlipLines.h"

#include <QSet>

namespace {
using slip::plain;
using slip::valued;
const QString kDayForm = QStringLiteral("yyyy-MM-dd");

void appendReceipt(QList<ReceiptLine>& lines, const JournalEntry& entry, const QString& mark)
{
    lines.append(plain(QStringLiteral("小票 %1  %2%3")
                           .arg(receiptNumber(entry), entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm")), mark)));
    for (const ReceiptItem& item : entry.items)
        lines.append(valued(QStringLiteral("  %1  ").arg(item.name.trimmed()), item.amount));
    lines.append(valued(QStringLiteral("  合计 "), entry.fields.total));
}
} // namespace

Statement statement(Journal& journal, const QString& student, QDate first, QDate last, const QDateTime& madeAt,
                    const QString& decimalSeparator)
{
    // When first is after last, the day loop never runs and the statement has no receipts and a
    // total of nothing.
    Statement result{student.trimmed(), first, last, madeAt, {}, {}, {}};
    // A day's fees name each fee by the receipt that took it; its lines come with the day's receipts.
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        // Fees are matched by the trimmed student name and remembered by id. The day's entries,
        // walked in their own order, then supply those receipts with their items.
        QSet<qint64> taken;
        for (const JournalEntry& fee : journal.fees(day)) {
            if (fee.fields.student.trimmed() == result.student)
                taken.insert(fee.id);
        }
        for (const JournalEntry& entry : journal.day(day)) {
            // An entry that took none of the student's fees is listed as voided only when it has a
            // void reason and is not a reprint, so a voided reprint never shows.
            if (taken.contains(entry.id))
                result.fees.append(entry);
            else if (!entry.voidReason.isEmpty() && !entry.reprintOf &&
                     entry.fields.student.trimmed() == result.student)
                result.voided.append(entry);
        }
    }
    result.total = printedTotal(result.fees, decimalSeparator);
    return result;
}

QList<ReceiptLine> statementLines(const Statement& statement)
{
    QList<ReceiptLine> lines{
        slip::title(QStringLiteral("缴费明细")), plain(QStringLiteral("学生：%1").arg(statement.student)),
        plain(QStringLiteral("期间：%1 至 %2")
                  .arg(statement.first.toString(kDayForm), statement.last.toString(kDayForm))),
        plain(QStringLiteral("制单时间：%1")
                  .arg(statement.madeAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))))};
    // Fees come before voided receipts, each group in journal order, and a fee that is a reprint
    // is marked as such.
    for (const JournalEntry& entry : statement.fees)
        appendReceipt(lines, entry, entry.reprintOf ? QStringLiteral("（补打）") : QString());
    for (const JournalEntry& entry : statement.voided)
        appendReceipt(lines, entry, QStringLiteral("（作废：%1，不计入）").arg(entry.voidReason));
    lines.append(valued(QStringLiteral("共 %1 张，合计 ").arg(statement.total.count), statement.total.total));
    // Receipts whose total printedTotal could not count are named after the sum, each by its
    // number and its total as printed.
    for (const JournalEntry& entry : statement.total.uncounted)
        lines.append(plain(QStringLiteral("另有小票 %1 的合计“%2”无法计入").arg(receiptNumber(entry), entry.fields.total)));
    return lines;
}

QString statementText(const Statement& statement)
{
    QString text;
    for (const ReceiptLine& line : statementLines(statement))
        text += line.text + u'\n';
    return text;
}
