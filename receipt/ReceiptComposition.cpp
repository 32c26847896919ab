/*
 * Builds a receipt as a list of lines. Each line has a font size and, for an amount or the total,
 * the point where its unbreakable value begins. The header and footer come from the fields alone.
 * receiptLines puts one line per item between them, padding each name so its amount starts at
 * kAmountColumn. Widths are counted in code page 936 units, so a double-width character takes two
 * columns.
 */
#include "receipt/ReceiptComposition.h"

#include "text/Cp936.h"

namespace {
constexpr int kTitlePoints = 12;
constexpr int kBodyPoints = 10;
// The columns a name may fill before the one space that always precedes its amount: 20.
constexpr int kNameColumns = kAmountColumn - 1;
const QString kRule = QStringLiteral("..........................");

// A line whose value, after its lead, is printed whole.
ReceiptLine valued(const QString& lead, const QString& value)
{
    // valueAt is the lead's length in QChars, so the printer splits the text exactly where the
    // value begins.
    return {kBodyPoints, lead + value, lead.size()};
}
} // namespace

QString PadSpaces(int n)
{
    return QString(1 + qMax(0, n), u' ');
}

QString itemFiller(const QString& name)
{
    // Example: a name 8 units wide gets 20 − 8 = 12, so PadSpaces gives 13 spaces and the amount
    // starts at unit 21. A name 24 units wide still gets one space, and its amount lands past the
    // column.
    return PadSpaces(kNameColumns - cp936Width(name));
}

QList<ReceiptLine> receiptHeaderLines(const ReceiptFields& fields)
{
    return {
        {kTitlePoints, fields.title},
        {kBodyPoints, kRule},
        {kBodyPoints, QStringLiteral("学生:") + fields.student},
        {kBodyPoints, kRule},
        {kBodyPoints, QStringLiteral("收费项目             金额")},
    };
}

QList<ReceiptLine> receiptFooterLines(const ReceiptFields& fields)
{
    return {
        {kBodyPoints, kRule},
        valued(QStringLiteral("合计金额:"), fields.total),
        {kBodyPoints, fields.remark1},
        {kBodyPoints, fields.remark2},
        {kBodyPoints, QStringLiteral("日期:") + fields.dateTime},
        {kBodyPoints, QStringLiteral("收款人:") + fields.payee},
        {kBodyPoints, QStringLiteral("网址:") + fields.webAddress},
        {kBodyPoints, QStringLiteral("软件购买联系QQ:") + fields.contactNumber},
        {kBodyPoints, fields.marks.value(0, QStringLiteral("."))},
        {kBodyPoints, fields.marks.value(1, QStringLiteral("."))},
        {kBodyPoints, fields.marks.value(2, QStringLiteral("."))},
        {kBodyPoints, fields.marks.value(3, QStringLiteral("."))},
        {kBodyPoints, QStringLiteral(" ")},
    };
}

QList<ReceiptLine> receiptLines(const ReceiptFields& fields, const QList<ReceiptItem>& items)
{
    QList<ReceiptLine> lines = receiptHeaderLines(fields);
    for (const ReceiptItem& item : items)
        lines.append(valued(item.name + itemFiller(item.name), item.amount));
    lines.append(receiptFooterLines(fields));
    return lines;
}
