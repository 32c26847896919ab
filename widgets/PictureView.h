#pragma once

#include <QImage>
#include <QWidget>

// A picture shown whole, scaled to the space the view has with its proportions kept, so that it grows and
// shrinks with the window; a one-bit picture keeps its dots sharp.
class PictureView : public QWidget
{
    Q_OBJECT

public:
    explicit PictureView(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};
