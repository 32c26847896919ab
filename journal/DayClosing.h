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
    QList<JournalEntry> spoiledCopies; // reprints voided alone: their fees stand
    // Each fee item of the day's fees, by its name as printed (trimmed), in the order first taken: how many
    // lines, their exact total, and how many lines' amounts are not an amount and are not added.
    struct Item
    {
        QString name;
        int count = 0;
        QString total;
        int uncounted = 0;
    };
    QList<Item> items;
    // The head of each series of the journal when the slip was made: the paper anchors the journal, so that
    // a later rewrite of a whole series no longer matches it.
    QList<SeriesCheck> heads;
    // Receipts an earlier program wrote outside any series: in no figure, so the slip says so.
    qint64 outsideSeries = 0;
    // The first and last receipt number of each desk's series among the day's receipts.
    struct Numbers
    {
        QString first;
        QString last;
    };
    QList<Numbers> numbers;

    // A closing as recorded: its number (0 for a reading during the day, which closes nothing) and who made
    // it.
    qint64 number = 0;
    QString madeBy;
    // What changed on days closed already since the closing before: a receipt recorded late, a fee voided,
    // a copy voided, a fate learned late; the receipt, and by how much the fees of its day changed.
    struct Adjustment
    {
        QString what;
        JournalEntry receipt;
        QString amount; // signed, with the decimal separator; "0" when the fees did not change
    };
    QList<Adjustment> adjustments;
    QString adjusted; // their sum
};

// A series' head as a slip prints it ("  <series' last 8 characters> #<place> <hash's first 12>"), and the heads
// a slip's text names.
QString anchorLine(const SeriesCheck& head);
struct ChainAnchor
{
    QString deskEnd;
    qint64 seq = 0;
    QString hashStart;
};
QList<ChainAnchor> anchorsIn(const QString& slipText);
// What is wrong with the journal against one anchor of a slip; empty when it still holds that record.
QString anchorMismatch(Journal& journal, const QList<SeriesCheck>& series, const ChainAnchor& anchor);

// The figures of the day as the journal holds it now (as read: Journal::readAsOf), not recorded.
DayClosing dayClosing(Journal& journal, QDate day, const QDateTime& madeAt, const QString& decimalSeparator);

// The slip's lines as it prints them: the first (its title) larger, and every amount printed whole, moved
// to a line of its own rather than broken.
QList<ReceiptLine> closingLines(const DayClosing& closing);
// The same lines as text, a line each, as the command line writes it.
QString closingText(const DayClosing& closing);
QString slipText(const QList<ReceiptLine>& lines);
