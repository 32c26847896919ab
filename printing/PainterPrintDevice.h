#pragma once

#include "printing/DocumentDevice.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

class QPaintDevice;

// The text side of a print device, drawn with QPainter onto any paint device: black text on an opaque white
// background, in a font chosen by its character height in device pixels. Text lies on the code page 936
// grid: a single-byte character takes one column, the width of "x", and any other character two, whatever
// its glyph's own advance (Greek, Cyrillic, pinyin with tones and many symbols are narrower in the font; a
// glyph from a fallback font may be wider), so that columns counted in code page 936 units line up.
class PainterPrintDevice : public DocumentDevice
{
public:
    void selectFont(int characterHeight) override;
    QSize textExtent(const QString& text) override;
    int cellHeight() override;
    int averageCharWidth() override;
    void drawText(int x, int y, const QString& text) override;

protected:
    PainterPrintDevice();

    // What text is measured on and drawn onto. A device whose drawing may still be going on when it is
    // destroyed ends it in its own destructor, while its paint device still exists.
    virtual QPaintDevice& paintDevice() = 0;
    // Starts drawing onto paintDevice() in the selected font; QPainter::begin's result.
    bool beginPainting();
    // Ends the drawing begun last; QPainter::end's result.
    bool endPainting();
    bool isPainting() const { return m_painter.isActive(); }

private:
    QFontMetrics fontMetrics();
    // Draws a glyph whose advance is not its cell's width in the middle of the cell, narrowed to it if wider.
    void drawInCell(int cellX, int cellWidth, int baseline, const QString& character, int advance);

    QPainter m_painter;
    QFont m_font;
};
