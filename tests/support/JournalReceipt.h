#pragma once

#include "journal/Journal.h"

// A receipt as the journal keeps it, printed on POS58 as job 1 at the given ISO time, with the date field
// the window shows at that time.
inline JournalEntry journalReceipt(const QString& time, const QString& student, const QString& total,
                                   const QString& payee, ReceiptFate fate, QList<ReceiptItem> items)
{
    JournalEntry entry;
    entry.time = QDateTime::fromString(time, Qt::ISODate);
    entry.fields.title = QStringLiteral("禾岚幼儿园收费收据");
    entry.fields.student = student;
    entry.fields.total = total;
    entry.fields.payee = payee;
    entry.fields.dateTime = entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    entry.items = std::move(items);
    entry.printer = QStringLiteral("POS58");
    entry.job = 1;
    entry.fate = fate;
    return entry;
}
