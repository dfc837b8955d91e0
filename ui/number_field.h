// A field for a decimal number: takes a point or a comma as the decimal
// separator (the habit of a German desktop), so that "12,342" is 12.342 and
// never 12342; it shows a point, as every number of the program.
#pragma once

#include <QDoubleSpinBox>

namespace omx::ui {

class NumberField : public QDoubleSpinBox {
public:
    explicit NumberField(QWidget *parent = nullptr);

    QValidator::State validate(QString &text, int &pos) const override;
    double valueFromText(const QString &text) const override;
    void fixup(QString &text) const override;
};

// The text a user typed with a comma as the decimal separator, as a point;
// none of its characters is taken as a digit group separator.
QString with_decimal_point(QString text);

} // namespace omx::ui
