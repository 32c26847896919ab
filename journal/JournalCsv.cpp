#include "journal/JournalCsv.h"

#include "journal/DecimalSum.h"

#include <QStringList>

namespace {
const QString kHeader =
    QStringLiteral("时间,学生,收费项目,金额,合计金额,收款人,打印机,结果,小票号,重印自,核对,作废");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A field as RFC 4180 writes it: quoted, with its quotes doubled, when it holds a separator, a quote or a
// line break.
QString csvField(const QString& text)
{
    static const QString special = QStringLiteral(",\"\r\n");
    for (const QChar c : text) {
        if (special.contains(c)) {
            QString quoted = text;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            return QLatin1Char('"') + quoted + QLatin1Char('"');
        }
    }
    return text;
}

// A text as a spreadsheet takes it as text: one that begins like a formula gets a leading apostrophe, so
// that a student "=1+1" or a payee "=cmd|' /C calc'!A0" is never run.
QString textCell(const QString& text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && formulaStarts.contains(text.front()) ? u'\'' + text : text;
}

// A number as printed, with the decimal separator the file uses whatever the desk's locale; what is not a
// number is a text.
QString fileNumber(const QString& printed, const QString& decimalSeparator)
{
    QString number = printed;
    if (!decimalSeparator.isEmpty() && decimalSeparator != QStringLiteral("."))
        number.replace(decimalSeparator, QStringLiteral("."));
    return DecimalSum::readable(number) ? number : textCell(printed);
}

void appendRow(QByteArray& csv, const QStringList& fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& field : fields)
        quoted.append(csvField(field));
    csv.append(quoted.join(QLatin1Char(',')).toUtf8());
    csv.append("\r\n");
}
} // namespace

QByteArray journalCsv(const QList<JournalEntry>& entries)
{
    QByteArray csv("\xEF\xBB\xBF");
    appendRow(csv, kHeader.split(QLatin1Char(',')));
    for (const JournalEntry& entry : entries) {
        const QString check = totalCheck(entry);
        const auto row = [&](const QString& item, const QString& amount) {
            appendRow(csv,
                      {entry.time.toString(kTimeFormat), textCell(entry.fields.student), textCell(item),
                       fileNumber(amount, entry.decimalSeparator),
                       fileNumber(entry.fields.total, entry.decimalSeparator), textCell(entry.fields.payee),
                       textCell(entry.printer), fateText(entry.fate), receiptNumber(entry),
                       entry.reprintNumber, check,
                       textCell(entry.copyVoidReason.isEmpty()
                                    ? entry.voidReason
                                    : QStringLiteral("补打作废：") + entry.copyVoidReason)});
        };
        if (entry.items.isEmpty())
            row(QString(), QString());
        for (const ReceiptItem& item : entry.items)
            row(item.name, item.amount);
    }
    return csv;
}
