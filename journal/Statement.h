#pragma once

#include "journal/Journal.h"
#include "receipt/ReceiptComposition.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// A child's statement for a parent: the fees taken for the student over a period, each receipt by its number
// with its date, items and total, the voided ones marked and left out of the period's exact total.
struct Statement
{
    QString student;
    QDate first;
    QDate last;
    QDateTime madeAt;
    QList<JournalEntry> fees;   // taken, in time order, with their items
    QList<JournalEntry> voided; // voided fees, in time order, with their items
    DayTotal total;             // of the fees taken
};

// The statement of the student (the name as printed, exactly) from the first day to the last, both included.
Statement statement(Journal& journal, const QString& student, QDate first, QDate last, const QDateTime& madeAt,
                    const QString& decimalSeparator);

// Its lines as a slip prints them (amounts whole), and as text, a line each.
QList<ReceiptLine> statementLines(const Statement& statement);
QString statementText(const Statement& statement);
