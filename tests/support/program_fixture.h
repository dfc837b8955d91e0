// The program against the virtual instrument, in a temporary documents
// folder, with pop-ups and dialogs answered by the test.
#pragma once

#include <QPushButton>
#include <QTimer>
#include <QUuid>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#include "com_setup.h"
#include "connection.h"
#include "main_window.h"
#include "model.h"
#include "program_on_sim.h"
#include "progress_window.h"
#include "qv4710.h"
#include "simulator.h"
#include "startup.h"
#include "support/dialog_script.h"
#include "support/popup_script.h"
#include "support/temp_documents.h"
#include "upload.h"

namespace omx::test {

class ProgramTest : public ::testing::Test {
protected:
    virtual sim::Options options() const { return sim::Options(); }
    // Whether the simulator also stands behind a USB-GPIB adapter.
    virtual bool usb_gpib_adapter() const { return false; }

    void SetUp() override
    {
        gpib_socket = "omx4710-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        qputenv("OHMSENTRIX_SIM_SOCKET", gpib_socket.toLocal8Bit());
        qputenv("OHMSENTRIX_GPIB_LIBRARY", GPIB_SHIM_PATH);
        simulator = std::make_unique<sim::BackgroundSimulator>(options(), gpib_socket, usb_gpib_adapter());
        harness::point_com1_at(*simulator);
        read_configuration_image(QByteArray(configuration_image_size, '\0'));
        std::memset(&com, 0, sizeof com);
        ohmsentrix = 0;
        pc_speed_factor = 0;
    }

    void TearDown() override
    {
        delete standalone_progress_;
        if (upload_current_state_panel == standalone_progress_)
            upload_current_state_panel = nullptr;
        standalone_progress_ = nullptr;
        shutdown_program();
        qunsetenv("OHMSENTRIX_COM1");
        simulator.reset();
    }

    // A "Com.stp" as a user's earlier run left it.
    void store_settings(int interface, int port, int gpib_address = 10, int baud = 9600)
    {
        set_default_print_settings();
        com.interface = static_cast<int16_t>(interface);
        com.com_port = static_cast<int16_t>(port);
        com.gpib_address = gpib_address;
        com.baud_rate = baud;
        ASSERT_EQ(save_com_setup(), 1);
        std::memset(&com, 0, sizeof com);
    }

    // Connects the driver to the simulator without the program around it,
    // with a progress window of its own; the log starts empty.
    void connect_directly()
    {
        char idn[QV4710_REPLY_SIZE];
        ASSERT_EQ(qv4710_init_serial(1, 9600, 2.0, idn, 0, &ohmsentrix), 0);
        split_identification(idn);
        check_new_version();
        standalone_progress_ = new ui::ProgressWindow;
        upload_current_state_panel = standalone_progress_;
        simulator->instrument().clear_log();
    }

    // The messages the instrument received, in order.
    QStringList received()
    {
        QStringList l;
        for (const sim::LogEntry &e : simulator->instrument().log())
            l << QString::fromLatin1(e.text);
        return l;
    }

    TempDocuments documents;
    PopupScript popups;
    DialogScript dialogs;
    std::unique_ptr<sim::BackgroundSimulator> simulator;
    QString gpib_socket;

private:
    ui::ProgressWindow *standalone_progress_ = nullptr;
};

// Clicks "Abbrechen" of the transfer window once its overall line starts with
// `when` ("Speicher 3 von"); the transfer's pauses let the click through.
class CancelWhen {
public:
    explicit CancelWhen(const QString &when)
    {
        timer_.callOnTimeout([this, when] {
            auto *w = dynamic_cast<ui::ProgressWindow *>(upload_current_state_panel);
            if (clicked_ || !w || !w->overall_text().startsWith(when) || !w->cancel_button()->isVisible())
                return;
            clicked_ = true;
            w->cancel_button()->click();
        });
        timer_.start(1);
    }
    bool clicked() const { return clicked_; }

private:
    QTimer timer_;
    bool clicked_ = false;
};

} // namespace omx::test
