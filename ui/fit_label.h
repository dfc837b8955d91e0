// A text display whose letters grow and shrink with the space the window
// gives it: the text fills its box as far as width and height allow.
#pragma once

#include <QLabel>

namespace omx::ui {

class FitLabel : public QLabel {
public:
    explicit FitLabel(const QString &text = QString(), QWidget *parent = nullptr);

    // The smallest and largest letter height in pixels.
    void set_text_heights(int smallest, int largest);
    // The size the layout starts from.
    void set_preferred_size(const QSize &size);
    // The room left free at each side of the text.
    int side() const;
    // The letter height the text is drawn with in the box it has now.
    int fitted_pixel_size() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int smallest_ = 12;
    int largest_ = 400;
    QSize preferred_{420, 70};
};

} // namespace omx::ui
