#include "widgets/DialogService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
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
        // The box's own frame is known only once it is on screen; the window manager frames it as it framed
        // the window that was active, on whose screen the box stands. Until then the window manager keeps the
        // box's inside where it is put.
        QMargins frame;
        QScreen* place = screen();
        if (const QWidget* active = QApplication::activeWindow(); active && active->windowHandle()) {
            frame = active->windowHandle()->frameMargins();
            place = active->screen();
        }
        const QRect outer = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size().grownBy(frame),
                                                place->availableGeometry());
        setGeometry(outer.marginsRemoved(frame));
    }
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
    box.exec();
    const int chosen = int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    return chosen >= 0 ? chosen : escape;
}
