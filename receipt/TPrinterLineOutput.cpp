/*
 * Open makes or reuses the device and starts a document and a page. Write collects text in a
 * pending buffer that is drawn in chunks, and WriteLine, Flush and Close draw what is pending.
 * Drawing splits text at movement characters, trims each run to the printable width by measuring,
 * and advances by the tallest piece plus two pixels. The font is kept as a negative pixel height
 * at a resolution, rescaled to the device's, and selected before every measurement.
 */
#include "receipt/TPrinterLineOutput.h"

#include "text/Characters.h"
#include "text/Cp936.h"
#include "text/Failure.h"

#include <QtGlobal>
#include <cstdlib>
#include <utility>

namespace {
// The pending buffer is drawn once its width reaches this many code page 936 units.
constexpr int kPendingCapacity = 128;
constexpr int kPointsPerInch = 72;
// The font a new output starts with: 8 points at the screen's 96 pixels per inch.
constexpr int kDefaultPoints = 8;
constexpr int kScreenResolution = 96;

constexpr QChar kTab = u'\t';
constexpr QChar kLineFeed = u'\n';
constexpr QChar kFormFeed = u'\f';
constexpr QChar kCarriageReturn = u'\r';

// a × b / c rounded to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    // Example: mulDiv(8, 96, 72) is 768 / 72 = 10.67, computed as (768 + 36) / 72 = 11. The
    // product is taken in 64 bits so it cannot overflow.
    const long long quotient = (std::llabs(product) + std::llabs(c) / 2) / std::llabs(c);
    return static_cast<int>((product < 0) != (c < 0) ? -quotient : quotient);
}

int heightForPoints(int points, int resolution)
{
    return -mulDiv(points, resolution, kPointsPerInch);
}

Failure printerError(const char* message)
{
    return Failure(QString::fromLatin1(message), QStringLiteral("EPrinter"));
}

Failure ioError(int code)
{
    return Failure(QStringLiteral("I/O error %1").arg(code), QStringLiteral("EInOutError"));
}

bool isMovement(QChar c)
{
    return c == kTab || c == kLineFeed || c == kFormFeed || c == kCarriageReturn;
}

// The length of the last character of text, so that a surrogate pair is dropped whole.
qsizetype lastCharacterLength(QStringView text)
{
    const qsizetype size = text.size();
    return size >= 2 && text[size - 1].isLowSurrogate() && text[size - 2].isHighSurrogate() ? 2 : 1;
}
} // namespace

TPrinterLineOutput::TPrinterLineOutput(PrintDeviceFactory factory)
    : m_factory(std::move(factory)), m_fontHeight(heightForPoints(kDefaultPoints, kScreenResolution)),
      m_fontResolution(kScreenResolution)
{
}

TPrinterLineOutput::~TPrinterLineOutput()
{
    endJob();
}

void TPrinterLineOutput::Open()
{
    if (m_printing)
        throw printerError("Printing in progress");
    // The device is made once and kept for later jobs. A factory that returns null leaves none, so
    // the next Open asks again.
    if (!m_device) {
        m_device = m_factory();
        if (!m_device)
            throw printerError("Printer selected is not valid");
    }
    const int resolution = m_device->verticalResolution();
    // The point size is read at the old resolution before m_fontResolution changes. Example: −13
    // at 96 reads as 10 points and becomes −83 at 600.
    if (m_fontResolution != resolution) {
        const int points = fontSize();
        m_fontResolution = resolution;
        m_fontHeight = heightForPoints(points, resolution);
    }
    m_printing = true;
    m_opened = true;
    m_device->startDocument(QString());
    m_device->startPage();
    m_pageStarted = true;
    m_curX = 0;
    m_curY = 0;
    m_rightLimit = m_device->printableWidth();
    m_bottomLimit = m_device->printableHeight();
    m_lineHeight = 0;
    m_pending.clear();
}

void TPrinterLineOutput::SetFontSize(int points)
{
    m_fontHeight = heightForPoints(points, m_fontResolution);
}

int TPrinterLineOutput::fontSize() const
{
    return -mulDiv(m_fontHeight, kPointsPerInch, m_fontResolution);
}

void TPrinterLineOutput::Write(const QString& text)
{
    if (!m_opened)
        throw ioError(105);
    m_pending += text;
    // A full buffer is drawn at once. A double-width character that would straddle the end of the buffer
    // goes whole into the next one.
    for (;;) {
        // Pending text stays only while all of it fits under the capacity. Otherwise the fitting
        // prefix is drawn and the rest is checked again, so one long Write draws several chunks.
        const qsizetype chunk = cp936PrefixLength(m_pending, kPendingCapacity);
        if (chunk == m_pending.size() && cp936Width(m_pending) < kPendingCapacity)
            break;
        const QString full = m_pending.left(chunk);
        m_pending.remove(0, chunk);
        drawText(full);
    }
}

void TPrinterLineOutput::WriteLine(const QString& text)
{
    Write(text);
    // drawText skips the carriage return, and the line feed ends the line.
    Write(QStringLiteral("\r\n"));
    drawPending();
}

void TPrinterLineOutput::WriteLineWhole(const QString& text, int column)
{
    // Drawing the pending lead first makes m_curX the position where the value would start.
    Flush();
    const int width = measure(text).width();
    // At the start of a line a line end gains nothing, so a value too wide there goes on to
    // drawPiece and is broken.
    if (m_curX > 0 && m_curX + width > m_rightLimit) {
        endLine();
        // Example: column 21 with characters 10 pixels wide on average indents by 210 pixels. When
        // that leaves too little room, the value starts at 0, where endLine put it.
        const int indent = column * m_device->averageCharWidth();
        if (indent + width <= m_rightLimit)
            m_curX = indent;
    }
    WriteLine(text);
}

void TPrinterLineOutput::Flush()
{
    if (!m_opened)
        throw ioError(103);
    drawPending();
}

void TPrinterLineOutput::Close()
{
    if (!m_opened)
        throw ioError(103);
    drawPending();
    checkPrinting();
    // A page left unstarted after a break is not ended, so no empty page is sent.
    if (m_pageStarted)
        m_device->endPage();
    m_device->endDocument();
    m_printing = false;
}

void TPrinterLineOutput::endJob() noexcept
{
    if (!m_printing)
        return;
    m_pending.clear();
    if (m_pageStarted)
        m_device->endPage();
    m_device->endDocument();
    m_printing = false;
}

void TPrinterLineOutput::drawPending()
{
    // The buffer is emptied before drawing, so text that fails to draw is not drawn again by a
    // later Flush.
    drawText(std::exchange(m_pending, QString()));
}

void TPrinterLineOutput::drawText(QStringView text)
{
    qsizetype runStart = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (!isMovement(c))
            continue;
        if (at > runStart)
            drawPiece(text.sliced(runStart, at - runStart));
        runStart = at + 1;
        // A carriage return has no branch here: it only ends the run and leaves the position as it
        // is.
        if (c == kTab)
            moveToTabStop();
        else if (c == kLineFeed)
            endLine();
        else if (c == kFormFeed)
            newPage();
    }
    if (runStart < text.size())
        drawPiece(text.sliced(runStart));
}

void TPrinterLineOutput::drawPiece(QStringView piece)
{
    checkPrinting();
    QStringView rest = piece;
    while (!rest.isEmpty()) {
        QStringView part = rest;
        QSize extent = measure(part);
        // Characters come off the end one at a time, measured again each time, until the part fits
        // the rest of the line.
        while (!part.isEmpty() && m_curX + extent.width() > m_rightLimit) {
            part.chop(lastCharacterLength(part));
            extent = measure(part);
        }
        if (part.isEmpty() && m_curX == 0) {
            // A character wider than the whole line fits nowhere: it goes alone on its line, cut by the
            // paper's edge, instead of pushing out empty lines and pages for ever.
            part = rest.first(characterEnd(rest, 0));
            extent = measure(part);
        }
        if (extent.height() > m_lineHeight)
            m_lineHeight = extent.height() + 2;
        // Blanks alone do not start a page: a page that shows nothing is not sent.
        if (!part.isEmpty() && (m_pageStarted || !part.trimmed().isEmpty())) {
            startPendingPage();
            m_device->drawText(m_curX, m_curY, part.toString());
        }
        rest = rest.sliced(part.size());
        // A part cut short means the line is full: the line ends and the rest continues on the
        // next one.
        if (rest.isEmpty())
            m_curX += extent.width();
        else
            endLine();
    }
}

void TPrinterLineOutput::moveToTabStop()
{
    selectFont();
    // Tab stops fall every eight average character widths, truncated to 16 bits and at least one
    // pixel. With 10-pixel characters, x 0 goes to 80 and x 80 goes to 160.
    const int step = qMax(1, int(quint16(8 * m_device->averageCharWidth())));
    m_curX = ((m_curX + 1) / step + 1) * step;
    if (m_curX > m_rightLimit)
        endLine();
}

void TPrinterLineOutput::endLine()
{
    m_curX = 0;
    if (m_lineHeight != 0) {
        m_curY += m_lineHeight;
    } else {
        // A line with nothing drawn on it advances by the current font's cell height.
        selectFont();
        m_curY += m_device->cellHeight();
    }
    if (m_curY > m_bottomLimit - 2 * m_lineHeight)
        newPage();
    m_lineHeight = 0;
}

void TPrinterLineOutput::newPage()
{
    checkPrinting();
    m_curX = 0;
    m_curY = 0;
    // A page of nothing but breaks is still a page; only the last one, if it stays empty, is never sent.
    startPendingPage();
    m_device->endPage();
    m_pageStarted = false;
}

void TPrinterLineOutput::startPendingPage()
{
    if (m_pageStarted)
        return;
    m_device->startPage();
    m_pageStarted = true;
}

void TPrinterLineOutput::checkPrinting() const
{
    if (!m_printing)
        throw printerError("Printer is not currently printing");
}

void TPrinterLineOutput::selectFont()
{
    // The device takes the positive pixel height. SetFontSize only stores the height, so each
    // measurement and tab selects the font first.
    m_device->selectFont(-m_fontHeight);
}

QSize TPrinterLineOutput::measure(QStringView text)
{
    selectFont();
    return m_device->textExtent(text.toString());
}
