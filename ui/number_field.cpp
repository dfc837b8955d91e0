#include "number_field.h"

#include <QLocale>

namespace omx::ui {

QString with_decimal_point(QString text)
{
    return text.replace(QLatin1Char(','), QLatin1Char('.'));
}

NumberField::NumberField(QWidget *parent) : QDoubleSpinBox(parent)
{
    setLocale(QLocale::c()); // a point, whatever the desktop's language
    setGroupSeparatorShown(false);
}

QValidator::State NumberField::validate(QString &text, int &pos) const
{
    // The comma becomes the point as it is typed: what the field shows is
    // what it takes.
    text = with_decimal_point(text);
    return QDoubleSpinBox::validate(text, pos);
}

double NumberField::valueFromText(const QString &text) const
{
    return QDoubleSpinBox::valueFromText(with_decimal_point(text));
}

void NumberField::fixup(QString &text) const
{
    text = with_decimal_point(text);
    QDoubleSpinBox::fixup(text);
}

} // namespace omx::ui
