#pragma once

#include "receipt/ReceiptComposition.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>

class TFormMain;
class WindowFixture;

// One half-width column of the 10-point receipt font at 203 dpi, in PDF points: 14 pixels.
constexpr double kColumnPoints = 14 * 72.0 / 203;

// pdftotext reads some Chinese characters back as the look-alike Kangxi radicals that share their glyph
// in the font (⽣ for 生); the compatibility form folds them together again.
QString folded(const QString& text);

struct PrintedWord
{
    double x = 0;
    double y = 0;
    double height = 0;
    QString text;
};

// The printed document as it lies on the queue's device: its lines of text in order and its words with
// their places, in PDF points.
struct PrintedDocument
{
    QStringList lines;
    QList<PrintedWord> words;
    QList<QSizeF> pages;

    static PrintedDocument read(const QString& path);
    // The first word of that text; a test failure and null when there is none.
    const PrintedWord* word(const QString& text) const;
};

// What the receipt's lines must read as, once printed: blank lines leave no text.
QStringList expectedLines(const QList<ReceiptLine>& lines);

// The window over the real print system and devices, shown, with two fee items: 学费 300 and 餐费 12.5.
std::unique_ptr<WindowFixture> cupsWindow();

// Chinese arrives through the input method as committed text, not as key clicks.
void typeStudent(TFormMain& form, const QString& name);
// The receipt's fields as the window shows them.
ReceiptFields fieldsOf(const TFormMain& form);
