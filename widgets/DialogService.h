#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

// Closes an open box from outside, when what it asks about has settled meanwhile.
class BoxCloser : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void closeBox();
};

// What a modal message box shows.
struct MessageBoxRequest
{
    enum class Icon
    {
        None,
        Error,
        Question
    };

    QString caption;
    QString text;
    Icon icon = Icon::None;
    QStringList buttons = {QStringLiteral("OK")};
    int defaultButton = 0;
    int escapeButton = -1; // the button chosen by Esc and the close button; -1: the default button
    QPointer<BoxCloser> closer; // closes the box without an answer; none: only the clerk closes it
};

// Every modal box of the program goes through this, so window tests can answer boxes instead of blocking.
class DialogService
{
public:
    virtual ~DialogService() = default;
    // Shows the box modally; returns the index of the chosen button, or kClosed when its closer closed it.
    virtual int show(const MessageBoxRequest& request) = 0;

    static constexpr int kClosed = -1;
};

// The real boxes: QMessageBox, centred on the screen, modal to the whole program.
class MessageBoxDialogService : public DialogService
{
public:
    int show(const MessageBoxRequest& request) override;
};
