// The stored device settings: activating a slot, storing into a slot, and
// renaming slots.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace omx {

// The activation dialog: the instrument recalls the chosen slot and the
// program reads the resulting state.
void activate_memory();
// The store dialog: the instrument's current settings go into the chosen
// slot (not the default slot); right-click renames a slot.
void save_memory();
// Renames the slot chosen in the list.
void change_mem_label(QWidget *panel, QListWidget *list);

// The text of slot n's list item: "n,label", or "Default,label" for slot 32.
QString memory_item_text(int slot);

class MemoryDialog : public QDialog {
public:
    // store: the store dialog; else the activation dialog.
    explicit MemoryDialog(bool store);

    QListWidget *slots_list;
    QPushButton *action_button;
    QPushButton *cancel_button;

    int CB_DeviceSettingsActivate();
    int CB_DeviceSettingsSave();
};

} // namespace omx
