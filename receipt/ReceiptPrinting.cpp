/*
 * Sends composed receipt lines to a TPrinterLineOutput, one guarded job per Open and Close.
 * printReceipt writes the header and footer from the fields. It reads item lines straight from the
 * item source, writing name, filler and amount as writeReceiptLines writes a valued line.
 */
#include "receipt/ReceiptPrinting.h"

#include "receipt/ReceiptItems.h"
#include "receipt/TPrinterLineOutput.h"

void writeReceiptLines(TPrinterLineOutput& output, const QList<ReceiptLine>& lines)
{
    for (const ReceiptLine& line : lines) {
        output.SetFontSize(line.points);
        if (line.valueAt < 0) {
            output.WriteLine(line.text);
        } else {
            // The lead goes through Write, so WriteLineWhole's Flush draws it first and measures
            // the value from where the lead ends.
            output.Write(line.text.first(line.valueAt));
            output.WriteLineWhole(line.text.sliced(line.valueAt), kAmountColumn);
        }
    }
}

void writeItemName(TPrinterLineOutput& output, const QString& name)
{
    output.Write(name);
    output.Write(itemFiller(name));
    output.Flush();
}

void printLines(TPrinterLineOutput& output, const QList<ReceiptLine>& lines)
{
    output.Open();
    // The guard is made only once Open has succeeded, so an Open refused for a job in progress
    // never ends that other job.
    PrintJobGuard job(output);
    writeReceiptLines(output, lines);
    output.Close();
}

void printReceipt(TPrinterLineOutput& output, const ReceiptFields& fields, ReceiptItemSource& items)
{
    output.Open();
    PrintJobGuard job(output);
    writeReceiptLines(output, receiptHeaderLines(fields));
    for (items.first(); !items.eof(); items.next()) {
        writeItemName(output, items.name());
        output.WriteLineWhole(items.amount(), kAmountColumn);
    }
    writeReceiptLines(output, receiptFooterLines(fields));
    output.Close();
}
