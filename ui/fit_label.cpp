#include "fit_label.h"

#include <QPainter>
#include <algorithm>

namespace omx::ui {

FitLabel::FitLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void FitLabel::set_text_heights(int smallest, int largest)
{
    smallest_ = smallest;
    // Keeps the limits in order, which std::clamp requires.
    largest_ = std::max(smallest, largest);
    update();
}

void FitLabel::set_preferred_size(const QSize &size)
{
    preferred_ = size;
    updateGeometry();
}

QSize FitLabel::sizeHint() const
{
    return preferred_;
}

QSize FitLabel::minimumSizeHint() const
{
    // With the default 420 x 70 and a smallest height of 12 this gives 120 x 32.
    return {std::min(preferred_.width(), 120), std::min(preferred_.height(), smallest_ * 2 + 8)};
}

int FitLabel::side() const
{
    // clear of the frame by a share of the height: a large text does not touch it
    return std::max(4, contentsRect().height() / 6);
}

int FitLabel::fitted_pixel_size() const
{
    const QRect box = contentsRect().adjusted(margin() + side(), margin() + 2, -margin() - side(), -margin() - 2);
    const QString shown = text().isEmpty() ? QStringLiteral(" ") : text();
    QFont probe = font();
    probe.setPixelSize(100);
    const QFontMetricsF metrics(probe);
    const double width = std::max(1.0, metrics.horizontalAdvance(shown));
    const double height = std::max(1.0, metrics.height());
    const double size = std::min(100.0 * box.width() / width, 100.0 * box.height() / height);
    return std::clamp(static_cast<int>(size), smallest_, largest_);
}

void FitLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    QFont f = font();
    f.setPixelSize(fitted_pixel_size());
    painter.setFont(f);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect().adjusted(margin() + side(), 0, -margin() - side(), 0), static_cast<int>(alignment()), text());
}

} // namespace omx::ui
