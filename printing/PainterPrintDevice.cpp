#include "printing/PainterPrintDevice.h"

#include "text/Cp936.h"

#include <QPaintDevice>

namespace {
const QString kFontFamily = QStringLiteral("Noto Sans Mono CJK SC");
} // namespace

PainterPrintDevice::PainterPrintDevice() : m_font(kFontFamily)
{
    m_font.setStyleHint(QFont::TypeWriter);
    m_font.setPixelSize(1);
}

bool PainterPrintDevice::beginPainting()
{
    if (!m_painter.begin(&paintDevice()))
        return false;
    m_painter.setPen(Qt::black);
    // The white background is laid under each run's cells by drawText, not under each glyph's own box.
    m_painter.setBackgroundMode(Qt::TransparentMode);
    m_painter.setFont(m_font);
    return true;
}

bool PainterPrintDevice::endPainting()
{
    return m_painter.end();
}

void PainterPrintDevice::selectFont(int characterHeight)
{
    const int pixels = qMax(1, characterHeight);
    if (pixels == m_font.pixelSize())
        return;
    m_font.setPixelSize(pixels);
    if (m_painter.isActive())
        m_painter.setFont(m_font);
}

QSize PainterPrintDevice::textExtent(const QString& text)
{
    const QFontMetrics metrics = fontMetrics();
    return {cp936Width(text) * metrics.horizontalAdvance(u'x'), metrics.height()};
}

int PainterPrintDevice::cellHeight()
{
    return fontMetrics().height();
}

// As the printing system defines it, the width of "x": one half-width column in this font. (The font's own
// average is taken over its Chinese characters too, and would put tab stops 16 columns apart.)
int PainterPrintDevice::averageCharWidth()
{
    return fontMetrics().horizontalAdvance(u'x');
}

void PainterPrintDevice::drawText(int x, int y, const QString& text)
{
    const QFontMetrics metrics = fontMetrics();
    const int column = metrics.horizontalAdvance(u'x');
    const int baseline = y + metrics.ascent();
    m_painter.fillRect(QRect(x, y, cp936Width(text) * column, metrics.height()), Qt::white);
    // Characters that fill their cells go as one piece of text, as the document keeps them searchable as one
    // string; the others each into their own cell.
    qsizetype runStart = 0;
    int runX = x;
    int cellX = x;
    const auto drawRun = [&](qsizetype end) {
        if (end > runStart)
            m_painter.drawText(runX, baseline, text.sliced(runStart, end - runStart));
    };
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length =
            text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
        const QString character = text.sliced(at, length);
        const int cell = cp936Width(character) * column;
        const int advance = metrics.horizontalAdvance(character);
        if (advance != cell) {
            drawRun(at);
            drawInCell(cellX, cell, baseline, character, advance);
            runStart = at + length;
            runX = cellX + cell;
        }
        cellX += cell;
        at += length;
    }
    drawRun(text.size());
}

void PainterPrintDevice::drawInCell(int cellX, int cellWidth, int baseline, const QString& character,
                                    int advance)
{
    if (advance <= cellWidth) {
        m_painter.drawText(cellX + (cellWidth - advance) / 2, baseline, character);
        return;
    }
    m_painter.save();
    m_painter.translate(cellX, baseline);
    m_painter.scale(double(cellWidth) / advance, 1);
    m_painter.drawText(0, 0, character);
    m_painter.restore();
}

QFontMetrics PainterPrintDevice::fontMetrics()
{
    return QFontMetrics(m_font, &paintDevice());
}
