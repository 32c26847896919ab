/*
 * Closes a journal day into a recorded closing and adds up closings over a period. closeDay reads
 * the journal as of its current heads, builds the day's slip, and for days already closed that
 * changed since the last closing's heads, lists each changed receipt with a signed amount. The
 * closing's text holds its slip lines, the heads it saw and two Tally objects as compact JSON.
 * periodClosing and closedState read that JSON back through keptOf rather than recomputing. Each
 * readAsOf call is followed by readAsOf({}) so that later reads see the live journal.
 */
#include "journal/Closing.h"

#include "journal/DecimalSum.h"
#include "journal/ServerLedger.h"
#include "journal/SlipLines.h"
#include "text/Failure.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>

namespace {
using slip::kTimeForm;
using slip::plain;
using slip::valued;

// The amount with its sign turned: "5", "+5" and "-5" become "-5", "-5" and "5".
QString negated(const QString& amount)
{
    if (amount.startsWith(u'-'))
        return amount.mid(1);
    return u'-' + (amount.startsWith(u'+') ? amount.mid(1) : amount);
}

// Counts and exact sums of fees, in all and per payee and per fee item; amounts with "." as separator. A
// closing keeps its own in the journal, so that a period adds up closings as they were made.
struct Tally
{
    // One named group with its count and exact sum. Names are matched exactly, and parts keep the
    // order in which their names first appeared.
    struct Part
    {
        QString name;
        int count = 0;
        DecimalSum sum;
    };
    int count = 0;
    DecimalSum total;
    QList<Part> payees;
    QList<Part> items;

    // Finds the part by a linear search on name and appends a new one at the end if it is missing.
    // A count of -1 is allowed, so a part's count and sum can reach zero or go negative.
    static void add(QList<Part>& parts, const QString& name, int count, const QString& amount)
    {
        auto part =
            std::find_if(parts.begin(), parts.end(), [&](const Part& known) { return known.name == name; });
        if (part == parts.end())
            part = parts.insert(parts.end(), Part{name, 0, {}});
        part->count += count;
        part->sum.add(amount);
    }

    // A fee taken (sign 1) or no longer taken (-1): its receipt's total, payee and item lines.
    void addFee(const JournalEntry& fee, int sign)
    {
        // The amount is turned into the "." form using the receipt's own separator, so receipts
        // written with different separators still add up.
        const QString amount = plainAmount(fee.fields.total, fee.decimalSeparator);
        const QString signedTotal = sign > 0 ? amount : negated(amount);
        count += sign;
        total.add(signedTotal);
        add(payees, fee.fields.payee, sign, signedTotal);
        for (const ReceiptItem& line : fee.items) {
            const QString amount = plainAmount(line.amount, fee.decimalSeparator);
            // Item names are trimmed before they are grouped, but payee names are not.
            add(items, line.name.trimmed(), sign, sign > 0 ? amount : negated(amount));
        }
    }

    // Sums pass through their "." text, and parts are matched by name. Merging a tally with payee
    // A 2/600 into one with A 1/300 gives A 3/900.
    void addAll(const Tally& other)
    {
        count += other.count;
        total.add(other.total.text(QStringLiteral(".")));
        for (const Part& part : other.payees)
            add(payees, part.name, part.count, part.sum.text(QStringLiteral(".")));
        for (const Part& part : other.items)
            add(items, part.name, part.count, part.sum.text(QStringLiteral(".")));
    }

    static QJsonArray partsJson(const QList<Part>& parts)
    {
        QJsonArray array;
        for (const Part& part : parts)
            array.append(QJsonArray{part.name, part.count, part.sum.text(QStringLiteral("."))});
        return array;
    }

    // Each part is stored as a positional array [name, count, sum]. ofJson reads the array back in
    // that same order.
    QJsonObject json() const
    {
        return {{QStringLiteral("count"), count},
                {QStringLiteral("total"), total.text(QStringLiteral("."))},
                {QStringLiteral("payees"), partsJson(payees)},
                {QStringLiteral("items"), partsJson(items)}};
    }

    // A key that is missing reads as count 0, an empty total and no parts.
    static Tally ofJson(const QJsonObject& json)
    {
        Tally tally;
        tally.count = json.value(QStringLiteral("count")).toInt();
        tally.total.add(json.value(QStringLiteral("total")).toString());
        for (const auto& [key, parts] : {std::pair{QStringLiteral("payees"), &tally.payees},
                                         std::pair{QStringLiteral("items"), &tally.items}}) {
            for (const QJsonValue& part : json.value(key).toArray()) {
                const QJsonArray fields = part.toArray();
                add(*parts, fields[0].toString(), fields[1].toInt(), fields[2].toString());
            }
        }
        return tally;
    }
};

// The day's own fees on its slip, as a tally.
Tally feesOf(const DayClosing& closing, const QString& decimalSeparator)
{
    // Built from the slip's own printed figures rather than from the receipts. The stored fees are
    // therefore exactly what the slip showed.
    Tally tally;
    tally.count = closing.printed.count;
    tally.total.add(plainAmount(closing.printed.total, decimalSeparator));
    for (const DayClosing::Payee& payee : closing.payees)
        Tally::add(tally.payees, payee.name, payee.total.count,
                   plainAmount(payee.total.total, decimalSeparator));
    for (const DayClosing::Item& item : closing.items)
        Tally::add(tally.items, item.name, item.count, plainAmount(item.total, decimalSeparator));
    return tally;
}

// What a closing keeps beside its lines: the series' heads it saw, and its fees and adjustments.
struct Kept
{
    QList<ReceiptLine> lines;
    QList<SeriesCheck> heads;
    Tally fees;
    Tally adjusted;
};

// Lines are stored as [points, text, valueAt] and heads as [desk, headSeq, headHash]. keptOf
// depends on these positions.
QByteArray keptJson(const Kept& kept)
{
    QJsonArray lines;
    for (const ReceiptLine& line : kept.lines)
        lines.append(QJsonArray{line.points, line.text, qint64(line.valueAt)});
    QJsonArray heads;
    for (const SeriesCheck& head : kept.heads)
        heads.append(QJsonArray{head.desk, head.headSeq, head.headHash});
    return QJsonDocument(QJsonObject{{QStringLiteral("lines"), lines},
                                     {QStringLiteral("heads"), heads},
                                     {QStringLiteral("fees"), kept.fees.json()},
                                     {QStringLiteral("adjusted"), kept.adjusted.json()}})
        .toJson(QJsonDocument::Compact);
}

Kept keptOf(const JournalRecord& closing)
{
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(closing.text.toUtf8(), &error).object();
    // A closing whose text is not valid JSON stops closeDay, closedState and periodClosing with
    // this Failure, naming the closing's number.
    if (error.error != QJsonParseError::NoError)
        throw Failure(QStringLiteral("The closing %1 in the journal cannot be read: %2")
                          .arg(closing.closingNumber)
                          .arg(error.errorString()));
    Kept kept;
    for (const QJsonValue& value : json.value(QStringLiteral("lines")).toArray()) {
        const QJsonArray line = value.toArray();
        kept.lines.append({line[0].toInt(), line[1].toString(), qsizetype(line[2].toInteger())});
    }
    for (const QJsonValue& value : json.value(QStringLiteral("heads")).toArray()) {
        const QJsonArray head = value.toArray();
        SeriesCheck check;
        check.desk = head[0].toString();
        check.headSeq = head[1].toInteger();
        check.headHash = head[2].toString();
        kept.heads.append(check);
    }
    kept.fees = Tally::ofJson(json.value(QStringLiteral("fees")).toObject());
    kept.adjusted = Tally::ofJson(json.value(QStringLiteral("adjusted")).toObject());
    return kept;
}

QDate closedDay(const JournalRecord& closing)
{
    // Takes the second colon-separated field of about as an ISO date. For example,
    // prefix:2024-03-05 gives 5 March 2024.
    return QDate::fromString(closing.about.section(u':', 1), Qt::ISODate);
}

// How the fees of a day closed already changed between two moments, receipt by receipt.
void adjustDay(Journal& journal, QDate day, const QList<SeriesCheck>& since, const QList<SeriesCheck>& until,
               const QString& decimalSeparator, DayClosing& closing, Tally& tally)
{
    // The day is read twice, as of the two sets of heads. fees() gives the entries that count as
    // fees and day() gives every entry of the day. The journal then goes back to live reading.
    journal.readAsOf(since);
    const QList<JournalEntry> feesBefore = journal.fees(day);
    const QList<JournalEntry> before = journal.day(day);
    journal.readAsOf(until);
    const QList<JournalEntry> feesAfter = journal.fees(day);
    const QList<JournalEntry> after = journal.day(day);
    journal.readAsOf({});
    const auto has = [](const QList<JournalEntry>& entries, qint64 id) {
        return std::any_of(entries.begin(), entries.end(),
                           [id](const JournalEntry& e) { return e.id == id; });
    };
    // Dereferences without a check. It is only called in branches below where known is true, so
    // the id is in before.
    const auto find = [](const QList<JournalEntry>& entries, qint64 id) {
        return *std::find_if(entries.begin(), entries.end(),
                             [id](const JournalEntry& e) { return e.id == id; });
    };
    // With sign 0 the amount shown is "0" and the tally is left alone. Otherwise the signed total
    // is shown with the closing's separator and the receipt is added to the tally. If DecimalSum
    // rejects the total, the line still shows "0" while the tally changes.
    const auto list = [&](const QString& what, const JournalEntry& receipt, int sign) {
        QString amount = QStringLiteral("0");
        if (sign != 0) {
            const QString total = plainAmount(receipt.fields.total, receipt.decimalSeparator);
            DecimalSum change;
            if (change.add(sign > 0 ? total : negated(total)))
                amount = change.text(decimalSeparator);
            tally.addFee(receipt, sign);
        }
        closing.adjustments.append({what, receipt, amount});
    };
    // Only receipts present at until are examined.
    for (const JournalEntry& receipt : after) {
        const bool wasFee = has(feesBefore, receipt.id);
        const bool isFee = has(feesAfter, receipt.id);
        const bool known = has(before, receipt.id);
        // Branch order matters. For example, a receipt known at since but not then a fee, and a
        // fee at until, gets sign +1 and the "later learned printed" label. An unknown one that
        // became a fee is listed as added later.
        if (isFee && !wasFee)
            list(known ? QStringLiteral("后来得知已打印") : QStringLiteral("补记"), receipt, 1);
        else if (wasFee && !isFee)
            list(receipt.voidReason.isEmpty() ? QStringLiteral("后来得知%1").arg(fateText(receipt.fate))
                                              : QStringLiteral("作废：%1").arg(receipt.voidReason),
                 receipt, -1);
        else if (!known)
            list(QStringLiteral("补记，%1").arg(fateText(receipt.fate)), receipt, 0);
        else if (!receipt.copyVoidReason.isEmpty() && find(before, receipt.id).copyVoidReason.isEmpty())
            list(QStringLiteral("补打作废（收费不变）：%1").arg(receipt.copyVoidReason), receipt, 0);
        else if (!receipt.voidReason.isEmpty() && find(before, receipt.id).voidReason.isEmpty() && !isFee)
            list(QStringLiteral("作废：%1").arg(receipt.voidReason), receipt, 0);
    }
}
} // namespace

// If the day is already closed, the recorded closing is returned unchanged. Calling this again
// therefore never makes a second closing.
RecordedClosing closeDay(Journal& journal, QDate day, const QDateTime& now, const QString& decimalSeparator)
{
    std::optional<JournalRecord> recorded = journal.closingOf(day);
    if (!recorded) {
        // A day not begun has no receipts yet: closed now, its receipts would all be late.
        if (day > now.date())
            throw Failure(QStringLiteral("%1 还没有到，不能日结。").arg(day.toString(Qt::ISODate)));
        if (!journal.mayVoidAndClose())
            throw Failure(bursarOnlyText());
        // What the journal holds at this moment is what the closing covers: its heads, read first.
        const QList<SeriesCheck> heads = journal.heads();
        // The slip is built as of the heads read just before, so writes by other desks during the
        // closing are not covered by it.
        journal.readAsOf(heads);
        DayClosing closing = dayClosing(journal, day, now, decimalSeparator);
        journal.readAsOf({});
        closing.heads = heads;
        closing.madeBy = deskLogin();
        Kept kept;
        kept.heads = heads;
        kept.fees = feesOf(closing, decimalSeparator);
        const QList<JournalRecord> closings = journal.closings();
        if (!closings.isEmpty()) {
            // Adjustments cover days touched between the last closing's heads and these heads,
            // only when the day already has a closing and is not this day. The first closing ever
            // has none.
            const QList<SeriesCheck> since = keptOf(closings.last()).heads;
            QSet<QDate> closed;
            for (const JournalRecord& earlier : closings)
                closed.insert(closedDay(earlier));
            for (const QDate touched : journal.daysTouched(since, heads)) {
                if (touched != day && closed.contains(touched))
                    adjustDay(journal, touched, since, heads, decimalSeparator, closing, kept.adjusted);
            }
        }
        closing.adjusted = kept.adjusted.total.text(decimalSeparator);
        JournalRecord record;
        record.setTime(now);
        record.login = closing.madeBy;
        // The lines are built inside the callback because they carry the closing number, which is
        // known only as the record is written.
        recorded = journal.recordClosing(day, record, [&](qint64 number) {
            closing.number = number;
            kept.lines = closingLines(closing);
            return QString::fromUtf8(keptJson(kept));
        });
    }
    RecordedClosing result;
    result.number = recorded->closingNumber;
    result.day = day;
    // Lines come from the stored JSON, so a repeat call prints the slip as it was recorded even if
    // the journal has changed since.
    result.lines = keptOf(*recorded).lines;
    result.printed = journal.closingPrinted(day);
    return result;
}

QList<ReceiptLine> dayReading(Journal& journal, QDate day, const QDateTime& now,
                              const QString& decimalSeparator)
{
    // Builds the same slip as a closing from the live journal, but records nothing.
    DayClosing reading = dayClosing(journal, day, now, decimalSeparator);
    reading.madeBy = deskLogin();
    return closingLines(reading);
}

ClosedState closedState(Journal& journal, QDate day)
{
    const std::optional<JournalRecord> closing = journal.closingOf(day);
    if (!closing)
        return {};
    // Gives the closing number, and whether the day was touched between that closing's heads and
    // the journal's current heads.
    return {closing->closingNumber,
            journal.daysTouched(keptOf(*closing).heads, journal.heads()).contains(day)};
}

void closingPrinted(Journal& journal, QDate day)
{
    journal.setClosingPrinted(day);
}

QList<ReceiptLine> periodClosing(Journal& journal, QDate first, QDate last, const QDateTime& now,
                                 const QString& decimalSeparator)
{
    const QString dayForm = QStringLiteral("yyyy-MM-dd");
    QList<ReceiptLine> lines{
        slip::title(
            QStringLiteral("期间结算  %1 至 %2").arg(first.toString(dayForm), last.toString(dayForm))),
        plain(QStringLiteral("制单时间：%1").arg(now.toString(kTimeForm))),
        plain(QStringLiteral("制单人：%1").arg(deskLogin())),
        plain(QStringLiteral("汇总这些日子的日结（连同日结列出的补记和调整），本身不结账。"))};
    Tally fees;
    Tally adjusted;
    QSet<QDate> closed;
    QList<ReceiptLine> listed;
    // Only closings whose day lies in [first, last], both ends included, count. Their stored
    // tallies are added, not recomputed.
    for (const JournalRecord& closing : journal.closings()) {
        const QDate day = closedDay(closing);
        if (day < first || day > last)
            continue;
        const Kept kept = keptOf(closing);
        fees.addAll(kept.fees);
        adjusted.addAll(kept.adjusted);
        closed.insert(day);
        listed.append(
            plain(QStringLiteral("  %1  日结号 %2").arg(day.toString(dayForm)).arg(closing.closingNumber)));
    }
    // Each listed line starts with two spaces and a yyyy-MM-dd date, so sorting by text sorts the
    // closings by day.
    std::sort(listed.begin(), listed.end(),
              [](const ReceiptLine& a, const ReceiptLine& b) { return a.text < b.text; });
    lines.append(plain(QStringLiteral("日结：%1 份").arg(listed.size())));
    lines += listed;
    QStringList open;
    // Days that have receipts but no closing are only listed. They add nothing to the figures
    // below.
    for (const QDate day : journal.receiptDays(first, last)) {
        if (!closed.contains(day))
            open.append(day.toString(dayForm));
    }
    if (!open.isEmpty()) {
        lines.append(
            plain(QStringLiteral("有收费记录但没有日结的日子（不在下面的数字里）：%1 天").arg(open.size())));
        for (const QString& day : open)
            lines.append(plain(QStringLiteral("  ") + day));
    }
    // Net is fees plus adjustments. For example, 3 fees totalling 900 and one adjustment of -300
    // with count -1 give 2 fees totalling 600.
    Tally net = fees;
    net.addAll(adjusted);
    lines.append(valued(QStringLiteral("日结的收费：%1 张，合计 ").arg(fees.count),
                        fees.total.text(decimalSeparator)));
    lines.append(valued(QStringLiteral("补记和调整：%1 张，合计 ").arg(adjusted.count),
                        adjusted.total.text(decimalSeparator)));
    lines.append(
        valued(QStringLiteral("净收费：%1 张，合计 ").arg(net.count), net.total.text(decimalSeparator)));
    for (const auto& [title, parts, unit] :
         {std::tuple{QStringLiteral("按收款人（净）："), &net.payees, QStringLiteral("张")},
          std::tuple{QStringLiteral("按收费项目（净）："), &net.items, QStringLiteral("项")}}) {
        lines.append(plain(title));
        for (const Tally::Part& part : *parts)
            lines.append(valued(QStringLiteral("  %1：%2 %3，合计 ")
                                    .arg(part.name.isEmpty() ? QStringLiteral("（未填）") : part.name)
                                    .arg(part.count)
                                    .arg(unit),
                                part.sum.text(decimalSeparator)));
    }
    return lines;
}
