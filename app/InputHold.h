#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Holds back the clerk's keys, typed text, clicks and wheel turns meant for one widget or its children for
// as long as it lives. The fee item list must not change while a receipt of it is composed and handed
// over: the window's event loop runs meanwhile, and the list is read again afterwards.
class InputHold : public QObject
{
public:
    explicit InputHold(QWidget* widget);
    ~InputHold() override;
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_widget;
};
