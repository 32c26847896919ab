#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The texts a receipt is made of, each taken as it stands.
struct ReceiptFields
{
    QString title;
    QString student;
    QString total;
    QString remark1;
    QString remark2;
    QString dateTime;
    QString payee;
    QString webAddress;
    QString contactNumber;
    // Printed on the feed lines at the end in place of their dots, one a line (the receipt's number, a copy's
    // mark): the receipt's lines and columns stay where they are. None by default.
    QStringList marks = {};
};

struct ReceiptItem
{
    QString name;
    QString amount;

    friend bool operator==(const ReceiptItem&, const ReceiptItem&) = default;
};

// The byte column the header's "金额" starts at, and every amount under it.
constexpr int kAmountColumn = 21;

struct ReceiptLine
{
    int points = 10;
    QString text;
    // Where the line's value starts (an amount, the total), which is printed whole; -1: no value.
    qsizetype valueAt = -1;

    friend bool operator==(const ReceiptLine&, const ReceiptLine&) = default;
};

// One space, plus n more when n is positive.
QString PadSpaces(int n);

// The spaces after an item name that bring its amount under the header's "金额" (byte column 21).
QString itemFiller(const QString& name);

// Title, student and column header, in the order they are printed.
QList<ReceiptLine> receiptHeaderLines(const ReceiptFields& fields);
// Everything after the item lines: rule, total, remarks, date, payee, vendor lines and the paper feed.
QList<ReceiptLine> receiptFooterLines(const ReceiptFields& fields);
// The whole receipt as the printer shows it, one line per item line.
QList<ReceiptLine> receiptLines(const ReceiptFields& fields, const QList<ReceiptItem>& items);
