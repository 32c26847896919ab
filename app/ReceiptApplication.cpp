#include "app/ReceiptApplication.h"

#include "assets/Assets.h"
#include "text/Failure.h"
#include "text/FailureReport.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMetaEnum>
#include <QTranslator>
#include <QWidget>
#include <malloc.h>

ReceiptApplication::ReceiptApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // A paint's off-screen picture and a font's tables are large and short-lived. With a fixed threshold
    // they are mapped apart and given back when freed; glibc's moving threshold would keep them in the heap
    // for the rest of the day. Only another allocator (a sanitizer's) refuses it, and then nothing else
    // changes, so the refusal is not worth a word.
    static_cast<void>(mallopt(M_MMAP_THRESHOLD, 128 * 1024));
    // The desktop matches the windows to the installed menu entry by this name; windows without an icon of
    // their own (the message boxes) show the program's icon, while the main window keeps its printer.
    setDesktopFileName(QStringLiteral("com.example.Receipt"));
    setWindowIcon(QIcon(Assets::programIcon()));
    // The window is Chinese whatever the desktop's language, and so are Qt's own texts in it: the fields'
    // menus and the standard buttons.
    auto* translator = new QTranslator(this);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), folder))
        installTranslator(translator);
    else
        qWarning("Qt's Chinese translations are missing from %s; its menus stay in English",
                 qPrintable(folder));
}

bool ReceiptApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // A press or drag in progress must not outlive the failure that interrupted it.
        if (QWidget* grabber = QWidget::mouseGrabber())
            grabber->releaseMouse();
        unguardedFailure(receiver, event, error);
        return true;
    }
}

QString ReceiptApplication::describe(const QObject* receiver, const QEvent* event)
{
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    return QStringLiteral("%1 for %2 '%3'")
        .arg(type ? QString::fromLatin1(type) : QString::number(event->type()),
             QString::fromLatin1(receiver->metaObject()->className()), receiver->objectName());
}

void ReceiptApplication::unguardedFailure(const QObject* receiver, const QEvent* event,
                                          const std::exception& error)
{
    qCritical("Unguarded failure in the handling of %s: %s", qPrintable(describe(receiver, event)),
              qPrintable(failureMessage(error)));
    reportFailure(error);
}
