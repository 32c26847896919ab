#pragma once

#include "receipt/ReceiptComposition.h"

#include <QString>

// The journal's slips (closings, readings, statements) print in two sizes: a larger title, then body lines,
// each amount a line's value that prints whole.
namespace slip {
constexpr int kTitlePoints = 12;
constexpr int kBodyPoints = 9;
inline const QString kTimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

inline ReceiptLine title(const QString& text)
{
    return {kTitlePoints, text};
}

inline ReceiptLine plain(const QString& text)
{
    return {kBodyPoints, text};
}

// A line that ends with an amount, which prints whole.
inline ReceiptLine valued(const QString& lead, const QString& amount)
{
    return {kBodyPoints, lead + amount, lead.size()};
}
} // namespace slip
