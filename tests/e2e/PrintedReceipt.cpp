/*
 * Reads a printed job's PDF back through the pdftotext program, and sets up and drives the window
 * that prints through CUPS. PrintedDocument::read runs pdftotext twice: once for the text lines in
 * order, once for each word's box. Every text is folded, so the paper compares equal to
 * expectedLines of the receipt's own lines. cupsWindow, typeStudent and fieldsOf fill the form and
 * read it, giving the fields a test then looks for on paper.
 */
#include "tests/e2e/PrintedReceipt.h"

#include "app/UnitMain.h"
#include "printing/CupsPrintSystem.h"
#include "printing/QueueDevices.h"
#include "tests/support/WindowFixture.h"
#include "text/FormatSettings.h"
#include "widgets/FlatEdit.h"

#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {
QByteArray pdftotext(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), arguments);
    // A run that is not done within 60 s, or that exits nonzero, marks the test failed and yields
    // empty output, so read() then finds no lines or words.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext " << arguments.join(' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}
} // namespace

QString folded(const QString& text)
{
    // NFKC maps the look-alike radicals to their usual characters; simplified() trims the text and
    // collapses inner whitespace, so " a  b " becomes "a b".
    return text.normalized(QString::NormalizationForm_KC).simplified();
}

PrintedDocument PrintedDocument::read(const QString& path)
{
    PrintedDocument document;
    for (const QString& line : QString::fromUtf8(pdftotext({"-raw", path, "-"})).split(u'\n')) {
        // Lines that fold to nothing are dropped, matching expectedLines, which drops blank
        // receipt lines the same way.
        if (!folded(line).isEmpty())
            document.lines.append(folded(line));
    }
    QXmlStreamReader xml(pdftotext({"-bbox", path, "-"}));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == u"page") {
            document.pages.append(
                {attributes.value("width").toDouble(), attributes.value("height").toDouble()});
        } else if (xml.name() == u"word") {
            // With -bbox, y grows downward from the page top; yMin 10 and yMax 20 give a word 10
            // points high.
            const double top = attributes.value("yMin").toDouble();
            document.words.append({attributes.value("xMin").toDouble(), top,
                                   attributes.value("yMax").toDouble() - top, folded(xml.readElementText())});
        }
    }
    return document;
}

const PrintedWord* PrintedDocument::word(const QString& text) const
{
    for (const PrintedWord& word : words) {
        if (word.text == text)
            return &word;
    }
    ADD_FAILURE() << "no word " << text.toStdString() << " printed";
    return nullptr;
}

QStringList expectedLines(const QList<ReceiptLine>& lines)
{
    QStringList result;
    for (const ReceiptLine& line : lines) {
        if (!folded(line.text).isEmpty())
            result.append(folded(line.text));
    }
    return result;
}

std::unique_ptr<WindowFixture> cupsWindow()
{
    setFormatSettings(FormatSettings());
    auto database = std::make_unique<TestDatabase>();
    database->execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('学费', 300), ('餐费', 12.5)"));
    auto fixture = std::make_unique<WindowFixture>(std::move(database));
    fixture->printSystem = std::make_shared<CupsPrintSystem>();
    fixture->printDevices = queueDevices;
    fixture->open();
    return fixture;
}

void typeStudent(TFormMain& form, const QString& name)
{
    form.FlatEdit9->setFocus();
    // Clearing first makes the name replace whatever an earlier receipt left in the field.
    form.FlatEdit9->clear();
    form.FlatEdit9->insert(name);
}

ReceiptFields fieldsOf(const TFormMain& form)
{
    // The last two fields are fixed texts, not read from the form.
    return {form.FlatEdit1->text(),    form.FlatEdit9->text(),
            form.FlatEdit6->text(),    form.FlatEdit7->text(),
            form.FlatEdit8->text(),    form.FlatEdit2->text(),
            form.FlatEdit3->text(),    QStringLiteral("http://www.example.com"),
            QStringLiteral("80012345")};
}
