#include "journal/DayClosing.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
const QString kTimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString receiptLine(const JournalEntry& entry, const QString& detail)
{
    return QStringLiteral("  小票 %1  %2  %3  %4  %5")
        .arg(receiptNumber(entry))
        .arg(entry.time.toString(QStringLiteral("HH:mm")), entry.fields.student, entry.fields.total, detail);
}
} // namespace

DayClosing dayClosing(Journal& journal, QDate day, const QDateTime& madeAt, const QString& decimalSeparator)
{
    DayClosing closing;
    closing.day = day;
    closing.madeAt = madeAt;
    const QList<JournalEntry> fees = journal.fees(day);
    closing.printed = printedTotal(fees, decimalSeparator);
    QStringList payees;
    for (const JournalEntry& fee : fees) {
        if (!payees.contains(fee.fields.payee))
            payees.append(fee.fields.payee);
    }
    for (const QString& payee : payees) {
        QList<JournalEntry> taken;
        for (const JournalEntry& fee : fees) {
            if (fee.fields.payee == payee)
                taken.append(fee);
        }
        closing.payees.append({payee, printedTotal(taken, decimalSeparator)});
    }
    closing.heads = journal.heads();
    for (const JournalEntry& entry : journal.day(day)) {
        if (!entry.voidReason.isEmpty()) {
            if (!entry.reprintOf)
                closing.voided.append(entry);
        } else if (entry.fate != ReceiptFate::Printed) {
            closing.notPrinted.append(entry);
        } else if (entry.reprintOf) {
            ++closing.reprints;
        }
    }
    return closing;
}

QList<ReceiptLine> closingLines(const DayClosing& closing)
{
    QList<ReceiptLine> lines;
    QStringList texts = closingText(closing).split(u'\n');
    texts.removeLast(); // after the last line's end
    for (const QString& text : texts)
        lines.append(ReceiptLine{lines.isEmpty() ? 12 : 9, text});
    return lines;
}

QString closingText(const DayClosing& closing)
{
    QStringList lines{QStringLiteral("日结单  %1").arg(closing.day.toString(QStringLiteral("yyyy-MM-dd"))),
                      QStringLiteral("制单时间：%1").arg(closing.madeAt.toString(kTimeForm))};
    QStringList anchors{QStringLiteral("记录链（核对用）：")};
    for (const SeriesCheck& head : closing.heads)
        anchors.append(anchorLine(head));
    if (closing.printed.count == 0 && closing.printed.uncounted.isEmpty() && closing.voided.isEmpty() &&
        closing.notPrinted.isEmpty() && closing.reprints == 0) {
        lines.append(QStringLiteral("这一天没有收费记录。"));
        return (lines + anchors).join(u'\n') + u'\n';
    }
    lines.append(
        QStringLiteral("已打印小票：%1 张，合计 %2").arg(closing.printed.count).arg(closing.printed.total));
    for (const JournalEntry& entry : closing.printed.uncounted)
        lines.append(receiptLine(entry, QStringLiteral("合计金额无法计入")));
    lines.append(QStringLiteral("重印：%1 张（不另计）").arg(closing.reprints));
    lines.append(QStringLiteral("按收款人："));
    for (const DayClosing::Payee& payee : closing.payees)
        lines.append(QStringLiteral("  %1：%2 张，合计 %3")
                         .arg(payee.name.isEmpty() ? QStringLiteral("（未填）") : payee.name)
                         .arg(payee.total.count)
                         .arg(payee.total.total));
    lines.append(QStringLiteral("作废：%1 张").arg(closing.voided.size()));
    for (const JournalEntry& entry : closing.voided)
        lines.append(receiptLine(entry, QStringLiteral("原因：%1").arg(entry.voidReason)));
    lines.append(QStringLiteral("未打印、已取消或等待中：%1 张").arg(closing.notPrinted.size()));
    for (const JournalEntry& entry : closing.notPrinted)
        lines.append(receiptLine(entry, fateText(entry.fate)));
    return (lines + anchors).join(u'\n') + u'\n';
}

QString anchorLine(const SeriesCheck& head)
{
    return QStringLiteral("  %1 #%2 %3").arg(head.desk.right(8)).arg(head.headSeq).arg(head.headHash.left(12));
}

QList<ChainAnchor> anchorsIn(const QString& slipText)
{
    static const QRegularExpression line(QStringLiteral("^  (\\S{8}) #(\\d+) ([0-9a-f]{12})$"),
                                         QRegularExpression::MultilineOption);
    QList<ChainAnchor> anchors;
    for (auto match = line.globalMatch(slipText); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        anchors.append({found.captured(1), found.captured(2).toLongLong(), found.captured(3)});
    }
    return anchors;
}

QString anchorMismatch(Journal& journal, const QList<SeriesCheck>& series, const ChainAnchor& anchor)
{
    for (const SeriesCheck& part : series) {
        if (!part.desk.endsWith(anchor.deskEnd))
            continue;
        const QString hash = journal.hashAt(part.desk, anchor.seq);
        if (hash.isEmpty())
            return QStringLiteral("cut: the slip saw record %1 of series %2, the journal holds none")
                .arg(anchor.seq)
                .arg(part.desk);
        if (!hash.startsWith(anchor.hashStart))
            return QStringLiteral("rewritten: record %1 of series %2 is not the one the slip saw")
                .arg(anchor.seq)
                .arg(part.desk);
        return {};
    }
    return QStringLiteral("missing: the journal holds no series ending in %1").arg(anchor.deskEnd);
}
