#pragma once

#include "journal/DayClosing.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// A day's closing as the journal keeps it: made the first time the day is closed, then given as it was, line
// for line, however the journal changed since.
struct RecordedClosing
{
    qint64 number = 0;
    QDate day;
    QList<ReceiptLine> lines;
    bool printed = false;
};

// Closes the day. The first time, records its closing: the day's figures as the journal holds them now, a
// number of its own, who made it and when, and what changed on days closed already since the closing before
// (receipts recorded late, voids, copies voided, fates learned late). Afterwards gives that same closing.
RecordedClosing closeDay(Journal& journal, QDate day, const QDateTime& now, const QString& decimalSeparator);
// The day's figures so far, like a till's reading during the day: recorded nowhere, and it says so.
QList<ReceiptLine> dayReading(Journal& journal, QDate day, const QDateTime& now,
                              const QString& decimalSeparator);
// Whether the day was closed, and whether records added since its closing change it (they go on the next
// closing): what the window says under the day.
struct ClosedState
{
    qint64 number = 0; // 0: not closed
    bool changedSince = false;
};
ClosedState closedState(Journal& journal, QDate day);
// Records that the day's closing was printed.
void closingPrinted(Journal& journal, QDate day);
// The closings of the days from first to last summed (a month, a term): their fees with the adjustments they
// listed, per payee and per fee item, and the days of the period with receipts that were never closed.
QList<ReceiptLine> periodClosing(Journal& journal, QDate first, QDate last, const QDateTime& now,
                                 const QString& decimalSeparator);
