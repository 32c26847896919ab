#include "widgets/DialogService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

namespace {
// A message box in the middle of the screen, frame and all. Qt places a box before the box takes its final
// size and without its frame, which leaves it above the middle.
class CentredMessageBox : public QMessageBox
{
protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        // The box's own frame is known only once the window manager has framed it; until then the frame of
        // the window that was active foretells it, and the box stands on that window's screen.
        QMargins frame;
        m_screen = screen();
        if (const QWidget* active = QApplication::activeWindow(); active && active->windowHandle()) {
            frame = active->windowHandle()->frameMargins();
            m_screen = active->screen();
        }
        centre(frame);
    }

    // Once framed, the box stands again in the middle by its own frame, where the foretold one was wrong (no
    // window was active, or the box's frame differs, or the window manager framed the window late), and
    // again when it took another size after that (its layout settles late on a busy machine). A few times
    // at most, so that a window manager that places it otherwise is not fought for ever.
    bool event(QEvent* event) override
    {
        const bool handled = QMessageBox::event(event);
        const QEvent::Type type = event->type();
        if (m_recentred < kMostRecentres &&
            (type == QEvent::WindowActivate || type == QEvent::Paint || type == QEvent::Move ||
             type == QEvent::Resize) &&
            windowHandle() && !windowHandle()->frameMargins().isNull()) {
            const QPoint off = frameGeometry().center() - outerPlace(windowHandle()->frameMargins()).center();
            if (off.manhattanLength() > 1) {
                ++m_recentred;
                centre(windowHandle()->frameMargins());
            }
        }
        return handled;
    }

private:
    QRect outerPlace(const QMargins& frame) const
    {
        return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size().grownBy(frame),
                                   (m_screen ? m_screen.data() : screen())->availableGeometry());
    }

    void centre(const QMargins& frame) { setGeometry(outerPlace(frame).marginsRemoved(frame)); }

    static constexpr int kMostRecentres = 3;
    QPointer<QScreen> m_screen;
    int m_recentred = 0;
};
} // namespace

int MessageBoxDialogService::show(const MessageBoxRequest& request)
{
    CentredMessageBox box;
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    box.setTextFormat(Qt::PlainText);
    switch (request.icon) {
    case MessageBoxRequest::Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MessageBoxRequest::Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageBoxRequest::Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    QList<QPushButton*> buttons;
    for (int i = 0; i < request.buttons.size(); ++i) {
        const auto role = i == request.escapeButton ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        buttons.append(box.addButton(request.buttons[i], role));
    }
    box.setDefaultButton(buttons.value(request.defaultButton));
    const int escape = request.escapeButton >= 0 ? request.escapeButton : request.defaultButton;
    box.setEscapeButton(buttons.value(escape));
    bool closed = false;
    if (request.closer) {
        QObject::connect(request.closer, &BoxCloser::closeBox, &box, [&] {
            closed = true;
            box.reject();
        });
    }
    box.exec();
    if (closed)
        return kClosed;
    const int chosen = int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    return chosen >= 0 ? chosen : escape;
}
