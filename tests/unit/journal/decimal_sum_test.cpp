// The day's total: exact to the last written digit, never rounded, and an amount that cannot be read is
// refused rather than taken for 0.
#include "journal/DecimalSum.h"
#include "tests/support/GTestQt.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {
// One table row: the amounts fed to add() in order, the text the sum must write afterwards, and
// the amounts add() must answer false for.
struct SumCase
{
    const char* name;
    QStringList amounts;
    QString sum;              // with "." as the separator
    QStringList refused = {}; // the amounts not added
};

// Each row is worked by hand: 1.2345678901234E15 is 1234567890123400, and adding 1E+3 gives
// 1234567890124400, written without an exponent. An empty refused list means every amount must be
// accepted.
const SumCase kSums[] = {
    {"nothing", {}, "0"},
    {"cents that binary floating point misses", {"0.1", "0.2"}, "0.3"},
    {"a long total kept whole", {"10123456789180.65"}, "10123456789180.65"},
    {"long totals and cents", {"10123456789180.65", "0.35", "99999999999999.99"}, "110123456789180.99"},
    {"the digits each was written with", {"312.50", "0.125"}, "312.625"},
    {"trailing zeros dropped", {"1.10", "2.90"}, "4"},
    {"a refund below zero", {"-5", "3.5"}, "-1.5"},
    {"a negative zero is zero", {"-0.5", "0.5"}, "0"},
    {"a leading point, a trailing point and a plus", {".5", "2.", "+1"}, "3.5"},
    {"the exponent form of a large computed total", {"1.2345678901234E15", "1E+3"}, "1234567890124400"},
    {"an exponent below zero", {"125E-2"}, "1.25"},
    {"spaces around are no part of the amount", {" 12.5 "}, "12.5"},
    {"thousands separators and other forms are refused",
     {"1,500", "1.234,5", "", "abc", "1.2.3", "--1", "1e", "."},
     "0",
     {"1,500", "1.234,5", "", "abc", "1.2.3", "--1", "1e", "."}},
    {"refused among readable ones", {"168", "一百", "32"}, "200", {"一百"}},
    {"too large to be a fee", {"1E99", "1"}, "1", {"1E99"}},
};

// Lets GoogleTest name a row by its description rather than print the struct's bytes.
void PrintTo(const SumCase& c, std::ostream* out)
{
    *out << c.name;
}

class DecimalSumTest : public testing::TestWithParam<SumCase>
{
};

TEST_P(DecimalSumTest, AddsExactlyAndRefusesWhatIsNoAmount)
{
    const SumCase& c = GetParam();
    DecimalSum sum;
    QStringList refused;
    for (const QString& amount : c.amounts) {
        // A refused amount is recorded and the loop goes on, so these rows also check that a
        // refusal leaves the running sum untouched.
        if (!sum.add(amount))
            refused.append(amount);
    }
    EXPECT_EQ(sum.text(QStringLiteral(".")), c.sum);
    EXPECT_EQ(refused, c.refused);
}

INSTANTIATE_TEST_SUITE_P(Sums, DecimalSumTest, testing::ValuesIn(kSums),
                         [](const testing::TestParamInfo<SumCase>& info) {
                             // GoogleTest takes only letters, digits and underscores in test
                             // names, so each other character becomes '_'; the cast to unsigned
                             // char keeps std::isalnum defined for bytes above 127.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(DecimalSum, WritesTheSumWithTheDesksSeparator)
{
    DecimalSum sum;
    ASSERT_TRUE(sum.add(QStringLiteral("1234.5")));
    EXPECT_EQ(sum.text(QStringLiteral(",")), QStringLiteral("1234,5"));
}

// Days of 50 to 300 receipts with cents, against an oracle in whole cents.
TEST(DecimalSum, RandomDaysAddUpToTheCent)
{
    // A fixed seed draws the same days on every run, so a failing day can be run again.
    QRandomGenerator random(20261213);
    for (int day = 0; day < 2000; ++day) {
        const int receipts = 50 + int(random.bounded(251));
        DecimalSum sum;
        // The oracle: whole cents lose no digit, and 300 receipts under 100,000,000 cents each
        // stay far inside qint64.
        qint64 cents = 0;
        for (int at = 0; at < receipts; ++at) {
            const qint64 amount = random.bounded(Q_INT64_C(0), Q_INT64_C(100000000)); // up to 999,999.99
            cents += amount;
            // Cents become a two-digit fraction, so 5 cents is written "0.05" and 120000 cents
            // "1200.00".
            const QString text = QStringLiteral("%1.%2").arg(amount / 100).arg(amount % 100, 2, 10, QChar(u'0'));
            ASSERT_TRUE(sum.add(text)) << text.toStdString();
        }
        QString expected = QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QChar(u'0'));
        // Matches how text() drops trailing zeros and then a bare point: "1200.00" becomes "1200."
        // and then "1200", and "0.00" becomes "0".
        while (expected.endsWith(u'0'))
            expected.chop(1);
        if (expected.endsWith(u'.'))
            expected.chop(1);
        ASSERT_EQ(sum.text(QStringLiteral(".")), expected) << "day " << day;
    }
}
} // namespace
