#include "memory_dialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "connection.h"
#include "dialog_parts.h"
#include "measure_panel_state.h"
#include "modal.h"
#include "model.h"
#include "name_prompt.h"
#include "pause.h"
#include "popups.h"
#include "qv4710.h"
#include "upload.h"

namespace omx {

// Slot 4 labelled coil gives 4,coil. change_mem_label() takes the label from after the first
// comma, so the part in front must not contain one.
QString memory_item_text(int slot)
{
    const QString label = QString::fromLatin1(text_of(memory.slot_label[slot]));
    return slot == 32 ? QStringLiteral("Default,") + label : QStringLiteral("%1,%2").arg(slot).arg(label);
}

MemoryDialog::MemoryDialog(bool store)
{
    setObjectName(store ? QStringLiteral("save_memory") : QStringLiteral("activate_memory"));
    setWindowTitle(store ? QStringLiteral("Einstellung speichern") : QStringLiteral("Gespeicherte Einstellung aktivieren"));
    if (!store)
        ui::without_frame_controls(*this);
    auto *layout = new QVBoxLayout(this);
    slots_list = ui::named(new QListWidget(this), "slots");
    slots_list->setMinimumSize(260, 320);
    for (int s = 0; s < memory_slots; ++s) {
        auto *item = new QListWidgetItem(memory_item_text(s), slots_list);
        item->setData(Qt::UserRole, s);
    }
    // Rows equal slot numbers because the loop adds them from 0 upwards; a remembered slot outside
    // 0 to 32 is pulled to the nearer end.
    slots_list->setCurrentRow(qBound(0, static_cast<int>(memory.selected_slot), 32));
    layout->addWidget(slots_list);
    ui::ButtonRow buttons = ui::button_row(this);
    action_button = buttons.add(store ? "store" : "activate", store ? QStringLiteral("Speichern") : QStringLiteral("Aktivieren"));
    action_button->setDefault(true);
    cancel_button = buttons.add("cancel", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons.layout);
    if (store) {
        slots_list->setContextMenuPolicy(Qt::CustomContextMenu);
        slots_list->setToolTip(QStringLiteral("Rechte Maustaste: Speicherplatz umbenennen"));
        connect(action_button, &QPushButton::clicked, this, [this] { CB_DeviceSettingsSave(); });
        connect(slots_list, &QListWidget::customContextMenuRequested, this,
                [this] { change_mem_label(this, slots_list); });
    } else {
        connect(action_button, &QPushButton::clicked, this, [this] { CB_DeviceSettingsActivate(); });
    }
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

namespace {

int chosen_slot(const QListWidget *list)
{
    const QListWidgetItem *item = list->currentItem();
    // Falls back to slot 0 when no entry is current.
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

} // namespace

int MemoryDialog::CB_DeviceSettingsActivate()
{
    memory.selected_slot = chosen_slot(slots_list);
    qv4710_get_config_memory(ohmsentrix, memory.selected_slot);
    const QString item = slots_list->currentItem() ? slots_list->currentItem()->text() : QString();
    accept();
    upload_current_state(0);
    ui::message_popup(ui::note_title, QStringLiteral("Die Einstellungen vom Block '%1' sind aktiviert").arg(item));
    return 0;
}

int MemoryDialog::CB_DeviceSettingsSave()
{
    memory.selected_slot = chosen_slot(slots_list);
    // Slot 32 is refused before anything is sent; the choice is remembered all the same.
    if (memory.selected_slot == 32) {
        ui::message_popup(ui::note_title, QStringLiteral("Der Default Block kann nicht verändert werden"));
        return 0;
    }
    qv4710_set_config_memory(ohmsentrix, memory.selected_slot);
    const QString item = slots_list->currentItem() ? slots_list->currentItem()->text() : QString();
    ui::message_popup(ui::note_title,
                      QStringLiteral("Die aktuellen Einstellungen sind im Block '%1' gespeichert").arg(item));
    return 0;
}

void change_mem_label(QWidget *, QListWidget *list)
{
    QListWidgetItem *item = list->currentItem();
    if (!item)
        return;
    const int slot = item->data(Qt::UserRole).toInt();
    // Stored before the prompt, so the next dialog opens on this slot even if the renaming is
    // cancelled.
    memory.selected_slot = slot;
    const QString current = item->text().section(QLatin1Char(','), 1);
    const QByteArray name = ask_new_name(current);
    if (name.isEmpty())
        return;
    char text[QV4710_NAME_SIZE] = {};
    qstrncpy(text, name.constData(), sizeof text);
    qv4710_set_config_memory_label(ohmsentrix, slot, text);
    ui::pause(long_pause);
    // Read back after the pause, so the list shows the label the instrument reports, which can be
    // shorter than the one typed.
    qv4710_get_config_memory_label(ohmsentrix, slot, memory.slot_label[slot]);
    item->setText(memory_item_text(slot));
}

void activate_memory()
{
    MemoryDialog dialog(false);
    ui::exec_dialog(dialog);
}

void save_memory()
{
    MemoryDialog dialog(true);
    ui::exec_dialog(dialog);
}

} // namespace omx
