#pragma once

#include <QString>

// The exact sum of amounts written as decimal text ("312.5", "-5", "1.2345678901234E15"), in whatever digits
// they were written with: no binary floating point, so a day of receipts with cents adds up to the cent,
// and the sum is written without rounding.
class DecimalSum
{
public:
    // Adds the amount written with "." as its decimal separator; false, adding nothing, for a text that is
    // not a plain decimal number ("1,500", "1.234,5", "") or too large to be a fee.
    bool add(const QString& amount);
    // The sum in plain digits with the given decimal separator, without trailing zeros after it.
    QString text(const QString& decimalSeparator) const;
    // Whether the text is an amount that add() takes.
    static bool readable(const QString& amount);

private:
    __int128 m_units = 0; // the sum times 10^m_scale
    int m_scale = 0;
};
