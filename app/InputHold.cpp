/*
 * Installs itself as an event filter on the whole application from construction until destruction,
 * and swallows keys, input-method text, mouse buttons and wheel turns whose receiver is the held
 * widget or one of its children. All other events pass. Once the widget is gone, its QPointer is
 * null and nothing is held.
 */
#include "app/InputHold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

InputHold::InputHold(QWidget* widget) : m_widget(widget)
{
    QCoreApplication::instance()->installEventFilter(this);
}

InputHold::~InputHold()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool InputHold::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: {
        auto* target = qobject_cast<QWidget*>(watched);
        return target && m_widget && (target == m_widget || m_widget->isAncestorOf(target));
    }
    default:
        return false;
    }
}
