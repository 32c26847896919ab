// The export's bytes: what a spreadsheet program or a backup script reads.
#include "journal/JournalCsv.h"
#include "tests/support/GTestQt.h"

#include <gtest/gtest.h>

namespace {
const QByteArray kBom("\xEF\xBB\xBF");
// Twelve columns, and one row per item line; the header ends with CR LF like every row and is the
// same bytes in every case.
const QByteArray kHeader =
    QStringLiteral("时间,学生,收费项目,金额,合计金额,收款人,打印机,结果,小票号,重印自,核对,作废\r\n")
        .toUtf8();

// Builds a receipt from the fields the cases vary. The title is fixed, and id, desk, number,
// reprint and void fields stay as a default JournalEntry leaves them, so the cases that don't set
// them expect those columns empty.
JournalEntry receipt(const QString& time, const QString& student, const QString& total, const QString& payee,
                     const QString& printer, ReceiptFate fate, QList<ReceiptItem> items,
                     const QString& decimalSeparator = QStringLiteral("."))
{
    JournalEntry entry;
    // Parsed as ISO 8601 with a "T"; the expected rows write the same moment with a space, as
    // "2024-03-05 09:07:30".
    entry.time = QDateTime::fromString(time, Qt::ISODate);
    entry.fields.student = student;
    entry.fields.total = total;
    entry.fields.payee = payee;
    entry.fields.title = QStringLiteral("幼儿园收费收据");
    entry.printer = printer;
    entry.job = 7; // handed over whole: its total is checked against its lines
    entry.fate = fate;
    entry.items = std::move(items);
    entry.decimalSeparator = decimalSeparator;
    return entry;
}

struct CsvCase
{
    const char* name;
    QList<JournalEntry> entries;
    QString rows; // after the header, each row ended by CR LF
};

// The case names are already plain identifiers, so they serve as GoogleTest names unchanged.
std::string caseName(const testing::TestParamInfo<CsvCase>& info)
{
    return info.param.name;
}

class JournalCsvTest : public testing::TestWithParam<CsvCase>
{
};

TEST_P(JournalCsvTest, WritesTheseBytes)
{
    // Both comparisons must hold: the first is over decoded text, the second over raw bytes, so
    // output that differs only in bytes the decoding smooths over still fails.
    const QByteArray csv = journalCsv(GetParam().entries);
    EXPECT_EQ(QString::fromUtf8(csv), QString::fromUtf8(kBom + kHeader) + GetParam().rows);
    EXPECT_EQ(csv, kBom + kHeader + GetParam().rows.toUtf8());
}

const ReceiptFate kPrinted = ReceiptFate::Printed;

// An empty journal still writes BOM and header. A receipt with no items still gets one row, with
// empty item and amount columns. Spaces around a field or inside it don't quote it; a CR alone
// does. The fate column turns Printed, NotPrinted, Waiting and Cancelled into fixed words. With a
// comma separator the amounts and total are rewritten with ".", an exponent kept as written:
// "-1,2E-5" becomes "-1.2E-5".
INSTANTIATE_TEST_SUITE_P(
    Tables, JournalCsvTest,
    testing::Values(
        CsvCase{"NoReceipts", {}, QString()},
        CsvCase{"OneRowPerItemLine",
                {receipt(QStringLiteral("2024-03-05T09:07:30"), QStringLiteral("王小明"),
                         QStringLiteral("305.5"), QStringLiteral("李老师"), QStringLiteral("POS58"), kPrinted,
                         {{QStringLiteral("学费"), QStringLiteral("300")},
                          {QStringLiteral("餐费"), QStringLiteral("5.5")}})},
                QStringLiteral("2024-03-05 09:07:30,王小明,学费,300,305.5,李老师,POS58,已打印,,,,\r\n"
                               "2024-03-05 09:07:30,王小明,餐费,5.5,305.5,李老师,POS58,已打印,,,,\r\n")},
        // A comma, a quote and a line break each quote their field, quotes doubled, the text kept as it is.
        CsvCase{
            "FieldsQuoted",
            {receipt(QStringLiteral("2024-03-05T10:00:00"), QStringLiteral("王小明,大班"),
                     QStringLiteral("20"), QStringLiteral("李\"老师\""), QStringLiteral("POS58"), kPrinted,
                     {{QStringLiteral("书费\n杂费"), QStringLiteral("20")}}),
             receipt(QStringLiteral("2024-03-05T10:01:02"), QStringLiteral("\"乐乐\""), QStringLiteral("1"),
                     QStringLiteral("王老师\r"), QStringLiteral("POS 58"), kPrinted,
                     {{QStringLiteral(" 校车费 "), QStringLiteral("1")}})},
            QStringLiteral(
                "2024-03-05 10:00:00,\"王小明,大班\",\"书费\n杂费\",20,20,\"李\"\"老师\"\"\",POS58,已打印,,,,\r\n"
                "2024-03-05 10:01:02,\"\"\"乐乐\"\"\", 校车费 ,1,1,\"王老师\r\",POS 58,已打印,,,,\r\n")},
        CsvCase{"ReceiptWithoutItems",
                {receipt(QStringLiteral("2024-03-06T08:00:00"), QStringLiteral("张三"), QStringLiteral("0"),
                         QString(), QString(), ReceiptFate::Waiting, {})},
                QStringLiteral("2024-03-06 08:00:00,张三,,,0,,,等待中,,,,\r\n")},
        // Only the amounts and the total change their separator: a comma in a text stays a comma. The lines
        // add up to 1234.559988, not the total printed: the receipt is marked.
        CsvCase{
            "DecimalCommaPrinted",
            {receipt(QStringLiteral("2024-03-06T08:30:00"), QStringLiteral("王,五"),
                     QStringLiteral("1234,56"), QStringLiteral("赵老师"), QStringLiteral("POS58"),
                     ReceiptFate::NotPrinted,
                     {{QStringLiteral("学费,上"), QStringLiteral("1234,5")},
                      {QStringLiteral("杂费"), QStringLiteral("0,06")},
                      {QStringLiteral("押金"), QStringLiteral("-1,2E-5")}},
                     QStringLiteral(","))},
            QStringLiteral("2024-03-06 08:30:00,\"王,五\",\"学费,上\",1234.5,1234.56,赵老师,POS58,未打印,,,合计与收费项目不符,\r\n"
                           "2024-03-06 08:30:00,\"王,五\",杂费,0.06,1234.56,赵老师,POS58,未打印,,,合计与收费项目不符,\r\n"
                           "2024-03-06 08:30:00,\"王,五\",押金,-1.2E-5,1234.56,赵老师,POS58,未打印,,,合计与收费项目不符,\r\n")},
        // A total the clerk typed is written as printed, whatever it holds.
        CsvCase{"EveryFate",
                {receipt(QStringLiteral("2024-03-07T23:59:59"), QStringLiteral("甲"), QStringLiteral("1"),
                         QStringLiteral("丙"), QStringLiteral("POS58"), ReceiptFate::Printed,
                         {{QStringLiteral("a"), QStringLiteral("1")}}),
                 receipt(QStringLiteral("2024-03-08T00:00:00"), QStringLiteral("乙"), QStringLiteral("合计"),
                         QStringLiteral("丙"), QStringLiteral("POS58"), ReceiptFate::NotPrinted,
                         {{QStringLiteral("b"), QStringLiteral("2")}}),
                 receipt(QStringLiteral("2024-03-08T00:00:01"), QStringLiteral("丁"), QStringLiteral("3"),
                         QStringLiteral("丙"), QStringLiteral("POS58"), ReceiptFate::Waiting,
                         {{QStringLiteral("c"), QStringLiteral("3")}}),
                 receipt(QStringLiteral("2024-03-08T00:00:02"), QStringLiteral("戊"), QStringLiteral("4"),
                         QStringLiteral("丙"), QStringLiteral("POS58"), ReceiptFate::Cancelled,
                         {{QStringLiteral("d"), QStringLiteral("4")}})},
                QStringLiteral("2024-03-07 23:59:59,甲,a,1,1,丙,POS58,已打印,,,,\r\n"
                               "2024-03-08 00:00:00,乙,b,2,合计,丙,POS58,未打印,,,,\r\n"
                               "2024-03-08 00:00:01,丁,c,3,3,丙,POS58,等待中,,,,\r\n"
                               "2024-03-08 00:00:02,戊,d,4,4,丙,POS58,已取消,,,,\r\n")},
        // A text a spreadsheet would run as a formula is kept a text; amounts that are numbers stay numbers.
        // Each row names its receipt, and a reprint the first receipt.
        CsvCase{"FormulasStayTextsAndReprintsNameTheirReceipt",
                [] {
                    // Student and payee start with "=", the items with "@", "-" and a tab, and
                    // each gets a leading apostrophe. The amounts "+3" and "-8" and the total "-5"
                    // read as numbers and stay bare, while "=2" is no number and is prefixed like
                    // a text.
                    JournalEntry first = receipt(
                        QStringLiteral("2024-03-09T08:00:00"), QStringLiteral("=1+1"), QStringLiteral("-5"),
                        QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("POS58"), kPrinted,
                        {{QStringLiteral("@SUM(A1:A9)"), QStringLiteral("+3")},
                         {QStringLiteral("-退费"), QStringLiteral("-8")},
                         {QStringLiteral("\t杂费"), QStringLiteral("=2")}});
                    first.id = 41;
                    // The expected receipt number joins the desk's last four characters,
                    // upper-cased, with the number padded to six digits: "9f3a" and 117 give
                    // "9F3A-000117".
                    first.desk = QStringLiteral("0c1d2e3f4a5b6c7d8e9f0a1b2c3d9f3a");
                    first.number = 117;
                    // The copy keeps time, student, total, payee, printer and fate, so only id,
                    // number, reprint link and items set its row apart.
                    JournalEntry reprint = first;
                    reprint.id = 42;
                    reprint.number = 118;
                    // Points at the first entry's id; the reprint's row then carries its own
                    // number, 9F3A-000118, followed by the first receipt's.
                    reprint.reprintOf = 41;
                    reprint.reprintNumber = QStringLiteral("9F3A-000117");
                    // An amount that can't be read with "." as separator is written as given, only
                    // quoted for its comma.
                    reprint.items = {{QStringLiteral("学费"), QStringLiteral("1,500")}};
                    return QList<JournalEntry>{first, reprint};
                }(),
                QStringLiteral("2024-03-09 08:00:00,'=1+1,'@SUM(A1:A9),+3,-5,'=cmd|' /C calc'!A0,POS58,已打印,9F3A-000117,,,\r\n"
                               "2024-03-09 08:00:00,'=1+1,'-退费,-8,-5,'=cmd|' /C calc'!A0,POS58,已打印,9F3A-000117,,,\r\n"
                               "2024-03-09 08:00:00,'=1+1,'\t杂费,'=2,-5,'=cmd|' /C calc'!A0,POS58,已打印,9F3A-000117,,,\r\n"
                               "2024-03-09 08:00:00,'=1+1,学费,\"1,500\",-5,'=cmd|' /C calc'!A0,POS58,已打印,9F3A-000118,9F3A-000117,,\r\n")},
        CsvCase{"AVoidGivesItsReasonOnEachLine",
                [] {
                    JournalEntry voided = receipt(QStringLiteral("2024-03-10T09:00:00"), QStringLiteral("钱多多"),
                                                  QStringLiteral("300"), QStringLiteral("李老师"),
                                                  QStringLiteral("POS58"), kPrinted,
                                                  {{QStringLiteral("学费"), QStringLiteral("300")}});
                    voided.id = 50;
                    // A prefix before the hex doesn't matter: the number still takes the last four
                    // characters, "4e5f" and 50 giving "4E5F-000050".
                    voided.desk = QStringLiteral("carried-0c1d2e3f4a5b6c7d8e9f0a1b2c3d4e5f");
                    voided.number = 50;
                    // Starts with "=" and holds a comma, so it is written with a leading
                    // apostrophe and then quoted, in the last column.
                    voided.voidReason = QStringLiteral("=重复收费, 已退款");
                    return QList<JournalEntry>{voided};
                }(),
                QStringLiteral("2024-03-10 09:00:00,钱多多,学费,300,300,李老师,POS58,已打印,4E5F-000050,,,\"'=重复收费, 已退款\"\r\n")}),
    caseName);
} // namespace
