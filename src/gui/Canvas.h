// A control that shows one picture, its backdrop, unscaled from its top-left corner. Where the
// picture is transparent, the window behind it shows through.
#pragma once

#include <QPixmap>
#include <QWidget>

class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr);

    const QPixmap& Backdrop() const { return backdrop_; }
    void SetBackdrop(const QPixmap& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap backdrop_;
};
