#pragma once

#include "journal/Journal.h"
#include "receipt/ReceiptComposition.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// The day's closing slip (日结单) for the bursar, from the journal: the printed receipts and their exact
// total, the same for each payee, the voided fees, the receipts that did not print (not printed, cancelled,
// still waiting), the reprints counted apart, and when it was made.
struct DayClosing
{
    struct Payee
    {
        QString name;
        DayTotal total;
    };

    QDate day;
    QDateTime madeAt;
    DayTotal printed;           // the day's fees (a receipt and its reprints once; void fees none)
    QList<Payee> payees;        // in the order their first fee was taken
    QList<JournalEntry> voided; // the fees voided, by their first receipt of the day
    QList<JournalEntry>
        notPrinted;   // the receipts of the day not printed, cancelled or waiting, void ones apart
    int reprints = 0; // the reprints of the day that printed, which add nothing
};

// The closing of the day as the journal holds it now.
DayClosing dayClosing(Journal& journal, QDate day, const QDateTime& madeAt, const QString& decimalSeparator);

// The slip's text, a line each, as the command line writes it.
QString closingText(const DayClosing& closing);
// The same lines as the slip prints them, the first (its title) larger.
QList<ReceiptLine> closingLines(const DayClosing& closing);
