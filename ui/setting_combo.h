// Selectors filled from a setting table (entries with a value and a caption):
// the captions shown, the values behind them.
#pragma once

#include <QComboBox>
#include <QString>

namespace omx::ui {

template <typename Table>
void fill_setting_combo(QComboBox *box, const Table &table)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        box->addItem(QString::fromUtf8(table[i].caption), table[i].value);
}

// Selects the entry of a value; a value without an entry changes nothing.
inline void select_setting(QComboBox *box, int value)
{
    const int i = box->findData(value);
    if (i >= 0)
        box->setCurrentIndex(i);
}

} // namespace omx::ui
