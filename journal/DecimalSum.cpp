/*
 * Keeps the sum as an exact integer of units scaled by a power of ten. add() parses the text,
 * brings it and the sum to the larger of their two scales, and adds them. It returns before the
 * sum is assigned on any failure, so a refused text changes nothing. text() writes the units back
 * with the separator placed.
 */
#include "journal/DecimalSum.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace {
// More places than any amount a desk writes; beyond them the sum could not stay exact.
constexpr int kMostPlaces = 18;

std::optional<__int128> timesPowerOfTen(__int128 value, int power)
{
    for (int at = 0; at < power; ++at) {
        if (__builtin_mul_overflow(value, __int128(10), &value))
            return std::nullopt;
    }
    return value;
}
} // namespace

bool DecimalSum::add(const QString& amount)
{
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d{1,4}))?\s*$)"));
    const QRegularExpressionMatch parts = number.match(amount);
    // A sign or a lone point without a digit is refused.
    if (!parts.hasMatch() || parts.captured(2).size() + parts.captured(3).size() == 0)
        return false;
    const QString digits = parts.captured(2) + parts.captured(3);
    // Fraction digits less the exponent: "1.2345678901234E15" has 13 and 15, so the scale is -2
    // and the units are multiplied by 100 below.
    int scale = int(parts.captured(3).size()) - parts.captured(4).toInt();
    __int128 units = 0;
    for (const QChar digit : digits) {
        if (__builtin_mul_overflow(units, __int128(10), &units) ||
            __builtin_add_overflow(units, __int128(digit.digitValue()), &units))
            return false;
    }
    if (scale < 0) {
        const auto whole = timesPowerOfTen(units, -scale);
        if (!whole)
            return false;
        units = *whole;
        scale = 0;
    }
    // Zeros after the last significant place add nothing and need no room.
    while (scale > 0 && units % 10 == 0) {
        units /= 10;
        --scale;
    }
    if (scale > kMostPlaces)
        return false;
    if (parts.captured(1) == QStringLiteral("-"))
        units = -units;
    // 312.5 (3125 at scale 1) plus -5 (scale 0): -5 becomes -50, and the total, 3075 at scale 1,
    // is written 307.5.
    const int common = std::max(scale, m_scale);
    const auto sumSoFar = timesPowerOfTen(m_units, common - m_scale);
    const auto added = timesPowerOfTen(units, common - scale);
    __int128 total = 0;
    if (!sumSoFar || !added || __builtin_add_overflow(*sumSoFar, *added, &total))
        return false;
    m_units = total;
    m_scale = common;
    return true;
}

bool DecimalSum::readable(const QString& amount)
{
    return DecimalSum().add(amount);
}

QString DecimalSum::text(const QString& decimalSeparator) const
{
    // Negated as unsigned, so even the most negative value gets its magnitude.
    unsigned __int128 magnitude = m_units < 0 ? -static_cast<unsigned __int128>(m_units) : m_units;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    // Pads to one digit more than the scale: 5 at scale 2 becomes "005", written 0.05.
    if (digits.size() <= m_scale)
        digits.prepend(QString(m_scale - digits.size() + 1, u'0'));
    QString whole = digits.left(digits.size() - m_scale);
    QString fraction = digits.right(m_scale);
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    QString result = fraction.isEmpty() ? whole : whole + decimalSeparator + fraction;
    const bool zero = whole == QStringLiteral("0") && fraction.isEmpty();
    return m_units < 0 && !zero ? u'-' + result : result;
}
