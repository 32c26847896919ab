/*
 * Gathers a day's figures from the journal into a DayClosing and lays them out as slip lines, then
 * prints and reads back the series anchors that tie the paper to the journal. dayClosing reads the
 * day's fees for the printed total and the per-payee totals, the day's receipts for each desk's
 * number range, the fees' lines for the per-item sums, and sorts the receipts into voids, spoiled
 * copies, unprinted ones and reprints. closingLines writes the body, then a tail of adjustments
 * and anchors. anchorLine writes each head in the form anchorsIn parses, and anchorMismatch checks
 * such an anchor against the journal through hashAt.
 */
#include "journal/DayClosing.h"

#include "journal/DecimalSum.h"
#include "journal/SlipLines.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {
using slip::kTimeForm;
using slip::plain;
using slip::valued;

// A receipt on the slip: its number, time and student, then what became of it and its total.
void appendReceipt(QList<ReceiptLine>& lines, const JournalEntry& entry, const QString& detail)
{
    lines.append(plain(
        QStringLiteral("  小票 %1  %2  %3")
            .arg(receiptNumber(entry), entry.time.toString(QStringLiteral("HH:mm")), entry.fields.student)));
    lines.append(valued(QStringLiteral("    %1，合计 ").arg(detail), entry.fields.total));
}
} // namespace

DayClosing dayClosing(Journal& journal, QDate day, const QDateTime& madeAt, const QString& decimalSeparator)
{
    DayClosing closing;
    closing.day = day;
    closing.madeAt = madeAt;
    const QList<JournalEntry> fees = journal.fees(day);
    // printedTotal adds only entries whose fate is Printed; a fee whose total is not an amount
    // goes to its uncounted list instead of the sum.
    closing.printed = printedTotal(fees, decimalSeparator);
    // Payees in the order their first fee appears; an empty payee is one of its own, printed later
    // as （未填）.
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
    // The journal's heads at this moment, printed in the tail, so that a later rewrite of a series
    // no longer matches the paper.
    closing.heads = journal.heads();
    closing.outsideSeries = journal.outsideSeries();
    // Only receipts among the fees give item lines below, so voided and unprinted receipts add
    // nothing to any item.
    QList<qint64> feeIds;
    for (const JournalEntry& fee : fees)
        feeIds.append(fee.id);
    QHash<QString, DecimalSum> sums;
    const QList<JournalEntry> receipts = journal.day(day);
    for (const JournalEntry& entry : receipts) {
        const QString number = receiptNumber(entry);
        // A number that does not parse gives no range; the first part groups numbers by desk and
        // the second orders them within it.
        const auto parts = receiptNumberParts(number);
        if (!parts)
            continue;
        // Only numbers that parsed are ever stored in closing.numbers, so this dereference always
        // has a value.
        const auto place = [](const QString& known) { return receiptNumberParts(known)->second; };
        auto known =
            std::find_if(closing.numbers.begin(), closing.numbers.end(), [&](const DayClosing::Numbers& n) {
                return receiptNumberParts(n.first)->first == parts->first;
            });
        if (known == closing.numbers.end()) {
            closing.numbers.append({number, number});
            continue;
        }
        // Receipts come in time order, not number order: 3F9A-000117 then 3F9A-000115 starts the
        // desk at 117 to 117 and ends at 115 to 117.
        if (parts->second < place(known->first))
            known->first = number;
        if (parts->second > place(known->last))
            known->last = number;
    }
    for (const JournalEntry& entry : receipts) {
        if (!feeIds.contains(entry.id))
            continue;
        for (const ReceiptItem& line : entry.items) {
            // Trimmed, so "Books" and "Books " are one item.
            const QString name = line.name.trimmed();
            auto item = std::find_if(closing.items.begin(), closing.items.end(),
                                     [&](const DayClosing::Item& known) { return known.name == name; });
            if (item == closing.items.end()) {
                DayClosing::Item first;
                first.name = name;
                item = closing.items.insert(closing.items.end(), first);
            }
            // Each line is read with its own receipt's separator turned into "."; a line that is
            // not an amount leaves the sum unchanged and counts as uncounted.
            if (sums[name].add(plainAmount(line.amount, entry.decimalSeparator)))
                ++item->count;
            else
                ++item->uncounted;
        }
    }
    for (DayClosing::Item& item : closing.items)
        item.total = sums[item.name].text(decimalSeparator);
    // Each receipt lands in at most one place, by the first test that holds. A fee's void, which a
    // reprint shares with its first receipt, lists only that first receipt, so a voided fee
    // appears once. Then come a voided copy, a receipt not printed, and a printed reprint, which
    // is counted. A printed first receipt matches none of these, since it is among the fees
    // already.
    for (const JournalEntry& entry : receipts) {
        if (!entry.voidReason.isEmpty()) {
            if (!entry.reprintOf)
                closing.voided.append(entry);
        } else if (!entry.copyVoidReason.isEmpty()) {
            closing.spoiledCopies.append(entry);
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
    const QString day = closing.day.toString(QStringLiteral("yyyy-MM-dd"));
    QList<ReceiptLine> lines;
    // Number 0 is a reading during the day: its title and a line say nothing is closed.
    if (closing.number == 0) {
        lines.append(slip::title(QStringLiteral("日中读数  %1").arg(day)));
        lines.append(plain(QStringLiteral("只是读数，不结账。")));
    } else {
        lines.append(slip::title(QStringLiteral("日结单  %1").arg(day)));
        lines.append(plain(QStringLiteral("日结号：%1").arg(closing.number)));
    }
    lines.append(plain(QStringLiteral("制单时间：%1").arg(closing.madeAt.toString(kTimeForm))));
    if (!closing.madeBy.isEmpty())
        lines.append(plain(QStringLiteral("制单人：%1").arg(closing.madeBy)));
    // The tail is built apart and appended last on both paths, so even a day without fees ends
    // with its adjustments and anchors.
    QList<ReceiptLine> tail;
    if (!closing.adjustments.isEmpty()) {
        tail.append(
            valued(QStringLiteral("以前日结的日子的补记和调整：%1 项，合计 ").arg(closing.adjustments.size()),
                   closing.adjusted));
        for (const DayClosing::Adjustment& change : closing.adjustments) {
            tail.append(plain(QStringLiteral("  小票 %1  %2  %3")
                                  .arg(receiptNumber(change.receipt),
                                       change.receipt.time.toString(QStringLiteral("yyyy-MM-dd")),
                                       change.receipt.fields.student)));
            tail.append(valued(QStringLiteral("    %1，收费变动 ").arg(change.what), change.amount));
        }
    }
    tail.append(plain(QStringLiteral("记录链（核对用）：")));
    for (const SeriesCheck& head : closing.heads)
        tail.append(plain(anchorLine(head)));
    if (closing.outsideSeries > 0)
        tail.append(plain(QStringLiteral("另有 %1 张小票不在任何记录链里，没有算进来，请核对。")
                              .arg(closing.outsideSeries)));
    // Nothing at all happened on the day: one line and the tail, instead of a run of zero counts.
    if (closing.printed.count == 0 && closing.printed.uncounted.isEmpty() && closing.voided.isEmpty() &&
        closing.notPrinted.isEmpty() && closing.reprints == 0 && closing.spoiledCopies.isEmpty()) {
        lines.append(plain(QStringLiteral("这一天没有收费记录。")));
        return lines + tail;
    }
    for (const DayClosing::Numbers& numbers : closing.numbers)
        lines.append(plain(QStringLiteral("小票号：%1 至 %2").arg(numbers.first, numbers.last)));
    lines.append(
        valued(QStringLiteral("已打印小票：%1 张，合计 ").arg(closing.printed.count), closing.printed.total));
    for (const JournalEntry& entry : closing.printed.uncounted)
        appendReceipt(lines, entry, QStringLiteral("合计金额无法计入"));
    lines.append(plain(QStringLiteral("重印：%1 张（不另计）").arg(closing.reprints)));
    lines.append(plain(QStringLiteral("按收款人：")));
    for (const DayClosing::Payee& payee : closing.payees)
        lines.append(valued(QStringLiteral("  %1：%2 张，合计 ")
                                .arg(payee.name.isEmpty() ? QStringLiteral("（未填）") : payee.name)
                                .arg(payee.total.count),
                            payee.total.total));
    lines.append(plain(QStringLiteral("按收费项目：")));
    for (const DayClosing::Item& item : closing.items) {
        const QString name = item.name.isEmpty() ? QStringLiteral("（未填）") : item.name;
        lines.append(valued(QStringLiteral("  %1：%2 项，合计 ").arg(name).arg(item.count), item.total));
        if (item.uncounted > 0)
            lines.append(plain(QStringLiteral("    另有 %1 项的金额无法计入").arg(item.uncounted)));
    }
    // Voids and unprinted receipts print their count even at zero; spoiled copies only when there
    // are any.
    lines.append(plain(QStringLiteral("作废：%1 张").arg(closing.voided.size())));
    for (const JournalEntry& entry : closing.voided)
        appendReceipt(lines, entry, QStringLiteral("原因：%1").arg(entry.voidReason));
    if (!closing.spoiledCopies.isEmpty()) {
        lines.append(plain(QStringLiteral("补打作废（收费不变）：%1 张").arg(closing.spoiledCopies.size())));
        for (const JournalEntry& entry : closing.spoiledCopies)
            appendReceipt(lines, entry, QStringLiteral("原因：%1").arg(entry.copyVoidReason));
    }
    lines.append(plain(QStringLiteral("未打印、已取消或等待中：%1 张").arg(closing.notPrinted.size())));
    for (const JournalEntry& entry : closing.notPrinted)
        appendReceipt(lines, entry, fateText(entry.fate));
    return lines + tail;
}

QString closingText(const DayClosing& closing)
{
    return slipText(closingLines(closing));
}

QString slipText(const QList<ReceiptLine>& lines)
{
    QString text;
    for (const ReceiptLine& line : lines)
        text += line.text + u'\n';
    return text;
}

QString anchorLine(const SeriesCheck& head)
{
    // A desk or hash shorter than 8 or 12 characters is written whole.
    return QStringLiteral("  %1 #%2 %3")
        .arg(head.desk.right(8))
        .arg(head.headSeq)
        .arg(head.headHash.left(12));
}

QList<ChainAnchor> anchorsIn(const QString& slipText)
{
    // Matched line by line: two spaces, eight non-space characters, a place, then twelve lowercase
    // hex digits and nothing more, so the slip's other lines are not taken for anchors.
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
    // The first series whose name ends with the anchor's characters decides: its record at the
    // anchor's place must exist, and its hash must begin with the anchor's.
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
