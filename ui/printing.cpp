/*
 * Prints a widget on one page, scaled to fit, after the user has confirmed the printer dialog; the
 * stored print attributes set up the printer first.
 */
#include "printing.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include "modal.h"

namespace omx::ui {

void apply_print_attributes(const PrintAttributes &a, QPrinter &printer)
{
    // A resolution of zero or less, like an orientation other than 1 or 2, leaves the printer's
    // own setting in place.
    if (a.x_resolution > 0)
        printer.setResolution(a.x_resolution); // one resolution for both directions in Qt
    printer.setColorMode(a.color_mode == 1 ? QPrinter::GrayScale : QPrinter::Color);
    if (a.orientation == 1)
        printer.setPageOrientation(QPageLayout::Portrait);
    else if (a.orientation == 2)
        printer.setPageOrientation(QPageLayout::Landscape);
}

bool print_widget(QWidget &widget)
{
    QPrinter printer(QPrinter::HighResolution);
    // Done before the dialog opens, so that it starts from these attributes and the user's changes
    // there come last.
    apply_print_attributes(print_attributes, printer);
    QPrintDialog dialog(&printer, widget.window());
    if (exec_dialog(dialog) != QDialog::Accepted)
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // the whole page, keeping the proportions of the widget
    const QRect page = painter.viewport();
    // A widget of 800 x 600 on a page of 4000 x 6000 becomes 4000 x 3000. The window set below
    // maps widget coordinates onto that area.
    QSize size = widget.size();
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.setViewport(page.x(), page.y(), size.width(), size.height());
    painter.setWindow(widget.rect());
    widget.render(&painter);
    return painter.end();
}

} // namespace omx::ui
