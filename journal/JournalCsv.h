#pragma once

#include "journal/Journal.h"

#include <QByteArray>
#include <QList>

// The receipts as a CSV file for backups and spreadsheets (RFC 4180): UTF-8 with a byte-order mark, so that
// spreadsheet programs read the Chinese right, the header
// 时间,学生,收费项目,金额,合计金额,收款人,打印机,结果,小票号,重印自,核对, one row per item line (a receipt
// without items gives one row with an empty item and amount), rows ended by CR LF. Amounts and totals as
// printed, with "." as their decimal separator; the receipt's number and, for a reprint, the first receipt's;
// the total's check (totalCheck); a text that a spreadsheet would run as a formula is written with a leading
// apostrophe.
QByteArray journalCsv(const QList<JournalEntry>& entries);
