/*
 * Paints the held picture whole, scaled with its proportions kept, centred across the view and set
 * against its top edge over the palette's base colour; each new picture schedules a repaint.
 */
#include "widgets/PictureView.h"

#include <QPainter>

PictureView::PictureView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PictureView::setPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

QSize PictureView::sizeHint() const
{
    // A 58 mm receipt's width at half its dots, beside the lists.
    return {200, 300};
}

void PictureView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    if (m_picture.isNull())
        return;
    // For example, a 400×600 picture in a 300×300 view scales to 200×300 and starts 50 pixels from
    // the left.
    const QSize shown = m_picture.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - shown.width()) / 2, 0), shown);
    painter.drawImage(target, m_picture);
}
