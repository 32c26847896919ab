/*
 * Draws each receipt into an in-memory PDF. Every document gets a fresh QPdfWriter writing into
 * m_buffer, with the queue's paper size, margins and resolution. endDocument keeps the finished
 * bytes for finishedJob, which hands them over as application/pdf. m_drawn collects each step's
 * success, so one failed begin, newPage or end makes finishedJob throw. Calls go startDocument,
 * then startPage and endPage for each page, then endDocument.
 */
#include "printing/PdfPrintDevice.h"

#include "printing/PrintMessages.h"
#include "text/Failure.h"

#include <QPageSize>
#include <QPdfWriter>

PdfPrintDevice::PdfPrintDevice(const PrinterQueue& queue)
    : m_layout(QPageSize(queue.paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
               QPageLayout::Portrait, queue.margins, QPageLayout::Millimeter, QMarginsF()),
      m_resolution(queue.resolution)
{
    // Text is measured before the first document starts, so there is always a writer to measure on.
    newWriter(QString());
}

PdfPrintDevice::~PdfPrintDevice()
{
    if (isPainting())
        endPainting();
}

void PdfPrintDevice::newWriter(const QString& title)
{
    if (isPainting())
        endPainting();
    // The old writer is destroyed before its buffer is closed and emptied, so no writer is left
    // pointing at a closed buffer.
    m_writer.reset();
    m_buffer.close();
    m_buffer.setData(QByteArray());
    m_buffer.open(QIODevice::WriteOnly);
    m_writer = std::make_unique<QPdfWriter>(&m_buffer);
    m_writer->setResolution(m_resolution);
    m_writer->setPageLayout(m_layout);
    m_writer->setTitle(title);
}

void PdfPrintDevice::startDocument(const QString& name)
{
    newWriter(name);
    m_document.clear();
    m_drawn = beginPainting(); // Qt opens the first page with the document
    // Set because the first page is already open. The first startPage therefore adds no page,
    // while each later startPage, coming after endPage, calls newPage.
    m_pageOpen = true;
}

void PdfPrintDevice::endDocument()
{
    // endPainting stands on the left so that it still runs after an earlier failure.
    m_drawn = endPainting() && m_drawn;
    m_buffer.close();
    m_document = m_buffer.data();
}

void PdfPrintDevice::startPage()
{
    if (!m_pageOpen)
        m_drawn = m_writer->newPage() && m_drawn;
    m_pageOpen = true;
}

void PdfPrintDevice::endPage()
{
    m_pageOpen = false;
}

int PdfPrintDevice::printableWidth() const
{
    return m_layout.paintRectPixels(m_resolution).width();
}

int PdfPrintDevice::printableHeight() const
{
    return m_layout.paintRectPixels(m_resolution).height();
}

int PdfPrintDevice::verticalResolution() const
{
    return m_resolution;
}

JobDocument PdfPrintDevice::finishedJob() const
{
    if (!m_drawn || m_document.isEmpty())
        throw printerFailure(PrintMessages::notDrawn());
    return {QByteArrayLiteral("application/pdf"), m_document};
}

QPaintDevice& PdfPrintDevice::paintDevice()
{
    return *m_writer;
}
