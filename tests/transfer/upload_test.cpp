// Reading and writing the whole instrument state: the commands in their
// order, the pauses between them (from the virtual instrument's log), the
// progress window, and what ends up in the model and the instrument.
#include <QTest>

#include "measure_panel_state.h"
#include "progress_window.h"
#include "support/program_fixture.h"

using namespace omx;
using namespace omx::test;

namespace {

// An exchange the instrument must receive, and the pause (ms) the program
// makes before it.
struct Expected {
    QString text;
    int pause_ms;
};

// Connects the program to the virtual instrument before each test, so a test body starts with a
// working link. The tests then call the transfer and compare the instrument's log, the model's
// globals and the progress window with what is expected.
class Transfer : public ProgramTest {
protected:
    void SetUp() override
    {
        // The override replaces the base's SetUp, so the base has to be called by name, and before
        // the connection is made.
        ProgramTest::SetUp();
        connect_directly();
    }

    // The log must hold exactly these messages; every gap must be at least
    // the expected pause (less 2 ms of clock granularity).
    void expect_sequence(const QList<Expected> &expected)
    {
        const auto log = simulator->instrument().log();
        QStringList got;
        for (const auto &e : log)
            got << QString::fromLatin1(e.text);
        QStringList want;
        for (const Expected &e : expected)
            want << e.text;
        // A mismatch ends the check here; the loop below relies on both lists having the same
        // length when it indexes expected by the log's position.
        ASSERT_EQ(got, want);
        // Starts at the second message, since a gap needs a predecessor; the pause given for the
        // first one is not compared. An expected 50 ms passes from 48 ms on.
        for (std::size_t i = 1; i < log.size(); ++i)
            EXPECT_GE(log[i].ms - log[i - 1].ms, expected[static_cast<qsizetype>(i)].pause_ms - 2)
                << "before " << expected[static_cast<qsizetype>(i)].text.toStdString();
    }
};

// Without a pause argument the entry claims only the order: a gap of any length passes.
void add(QList<Expected> &l, const QString &text, int pause_ms = 0)
{
    l.append({text, pause_ms});
}

// The layout part of a full read: capacity, 32 blocks, 33 slot labels.
void layout_reads(QList<Expected> &l, bool new_generation, int first_pause)
{
    // The caller's first pause belongs to whichever command opens the sequence. With the capacity
    // query it goes there and block 0 waits 50 ms; without it block 0 takes the caller's pause
    // itself.
    int pause = first_pause;
    if (new_generation) {
        add(l, "DAT:SIZE?", pause);
        pause = 50;
    }
    for (int b = 0; b < 32; ++b) {
        const QString n = QString::number(b);
        add(l, "DAT:SIZE? " + n, b == 0 ? pause : 10);
        add(l, "DAT:STATE:NAME? " + n, 10);
        add(l, "DAT:FILT? " + n, 10);
        add(l, "DAT:FILT:XVAL? " + n);
        add(l, "DAT:FILT:YTIM? " + n);
        add(l, "DAT:FILT:DELT? " + n);
    }
    // Slots run from 0 to 32 inclusive, one more than the blocks. With the capacity query a layout
    // read is thus 1 + 32 * 6 + 33 = 226 messages.
    for (int s = 0; s <= 32; ++s)
        add(l, "mem:stat:name? " + QString::number(s), 10);
}

// The settings part of a read, for the simulator's defaults (two limits,
// manual temperature, automatic range).
void settings_reads(QList<Expected> &l, int first_pause)
{
    add(l, "DAT:SEL:BLOCK?", first_pause);
    add(l, "DAT:STAT?", 50);
    add(l, "CALC:LIM:STAT?", 50);
    add(l, "CALC:LIM:REL?");
    add(l, "calc:lim:faul?");
    add(l, "CALC:LIM:COUN?", 50);
    add(l, "CALC:LIM:LOW?", 50);
    add(l, "CALC:LIM:UPP?");
    add(l, "CALC:LIM:REP?", 50);
    add(l, "SENS:ENV:STAT?");
    add(l, "SENS:ENV:REP:DATA?", 50);
    add(l, "SENS:TCOM:STAT?", 50);
    add(l, "SENS:TCOM?");
    add(l, "SENS:TCOM:TEMP:REF?");
    add(l, "SENS:TCOM:TEMP?");
    for (int k = 1; k <= 10; ++k)
        add(l, "SENS:TCOM:TCO? " + QString::number(k), k == 1 ? 50 : 10);
    add(l, "SCAL:PT100?", 10);
    add(l, "SCAL:VOLT?", 50);
    add(l, "SCAL:CURR?", 50);
    add(l, "SENS:TCOM:TCO:SEL?", 50);
    add(l, "HCOP:ITEM:TEMP:STAT?", 50);
    for (const char *q : {"HCOP:ITEM:NUM:STAT?", "HCOP:ITEM:LAB:STAT?", "HCOP:ITEM:TIME:STAT?", "HCOP:ITEM:DATE:STAT?",
                          "HCOP:HEAD?", "HCOP:ITEM:LAB:TEXT?", "HCOP:TDST?"})
        add(l, q);
    add(l, "SENSE:AVER:TCON?", 50);
    // The blank after the first query is part of the text compared, so it has to stay.
    for (const char *q : {"sens:aver:coun? ", "sens:fres:load?", "init:cont?", "sour:volt:lim:stat?", "sens:fres:mode?",
                          "sens:fres:nplc?"})
        add(l, q);
    add(l, "SENSE:FRES:RANG:AUTO?", 50);
    add(l, "SENSE:FRES:RANG:LOW?", 50);
    add(l, "SENSE:FRES:RANG:UPP?");
    add(l, "calc:math:expr?", 50);
    add(l, "sens:fres:ref?");
    add(l, "sens:fres:res?");
    // Only the first of the access queries has a pause before it. The last one, acc:manr?, ends a
    // settings read, and the cancel tests use it as the sign that a read ran to its end.
    bool first = true;
    for (const char *w : {"meas", "expr", "prin", "comp", "mem", "comm", "cont", "stat", "reg", "cal", "dat", "scal",
                          "date", "fast", "lim:conf", "lim:eval", "env:conf", "env:eval", "manr"}) {
        add(l, QString("acc:%1?").arg(w), first ? 50 : 0);
        first = false;
    }
}

} // namespace

TEST_F(Transfer, FullReadInItsOrderWithItsPauses)
{
    upload_current_state(1);
    QList<Expected> expected;
    layout_reads(expected, true, 0);
    settings_reads(expected, 10);
    expect_sequence(expected);

    EXPECT_EQ(upload_current_state_panel->label(), "Übertragen der geladenen Einstellungen");
    EXPECT_EQ(dynamic_cast<QWidget &>(*upload_current_state_panel).windowTitle(),
              "Einstellungen aus dem Gerät lesen – Ohmsentrix 4710") << "the title names what runs";
    EXPECT_EQ(upload_current_state_panel->maximum(), 89);
    EXPECT_EQ(upload_current_state_panel->value(), 32 + 33 + 25);
    EXPECT_FALSE(upload_current_state_panel->shown());

    // what the model took over
    EXPECT_EQ(datalog.free_memory, 64000 - 32 * 1000);
    EXPECT_EQ(text_of(datalog.block_name[31]), "BLOCK_31");
    EXPECT_EQ(text_of(memory.slot_label[5]), "SETUP_5");
    EXPECT_EQ(compare.limit_count, 2);
    EXPECT_EQ(compare.limit[2], 10.0);
    EXPECT_EQ(compare.limit[1], 15.0);
    EXPECT_EQ(compare.limit[0], 190.0);
    EXPECT_EQ(compare.limit[3], 50.0);
    EXPECT_EQ(text_of(compare.limit_text[1]), "R>15.00 Ohm");
    EXPECT_EQ(text_of(env.report_text_1), QStringLiteral("Gelöscht").toLatin1());
    EXPECT_EQ(tempconf.coefficient[2], 3800);
    EXPECT_EQ(tempconf.active_coefficient, 1);
    EXPECT_EQ(measurement_configuration.range, 0);
    EXPECT_EQ(measurement_configuration.auto_range_high, 7);
    EXPECT_EQ(omx::access.allow_manual_range, 1);
    EXPECT_GT(pc_speed_factor, 33 * 0.01 / 33 / 15) << "the labels' time includes their pauses";
}

TEST_F(Transfer, ShortReadLeavesTheLayoutLabelsAndSpeedAlone)
{
    // Marks the model with values that a layout read would overwrite, so their survival shows that
    // none took place.
    set_text(datalog.block_name[0], "MINE");
    datalog.free_memory = 77;
    pc_speed_factor = 0.5;
    upload_current_state(0);
    QList<Expected> expected;
    settings_reads(expected, 0);
    expect_sequence(expected);
    EXPECT_EQ(upload_current_state_panel->maximum(), 25);
    EXPECT_EQ(text_of(datalog.block_name[0]), "MINE");
    EXPECT_EQ(datalog.free_memory, 77);
    EXPECT_EQ(pc_speed_factor, 0.5);
}

TEST_F(Transfer, FourLimitsAndAFilledEnvelopeAreReadAsTheyStand)
{
    simulator->instrument().inspect([](sim::Instrument &in) {
        in.settings.limit_count = 4;
        // The model keeps limits and classes in the opposite order: gw[1] arrives in limit[3] and
        // gw[4] in limit[0], and the counts 7, 0, 12, 3, 1 come back as 1, 3, 12, 0, 7.
        in.settings.gw = {0, 1.0, 2.0, 3.0, 4000.0};
        in.class_counts = {7, 0, 12, 3, 1};
        // The third report text is the spread: 0.0125 - 0.0123 = 0.0002 Ohm, shown as 0.2000 mOhm.
        in.envelope_min = 0.0123;
        in.envelope_max = 0.0125;
        in.current_range = 1;
        return 0;
    });
    // A stale count, so that a read which left the element alone would show up as 99 instead of 1.
    compare.class_count[0] = 99;
    upload_current_state(0);
    EXPECT_EQ(compare.limit[3], 1.0);
    EXPECT_EQ(compare.limit[0], 4000.0);
    EXPECT_EQ(std::vector<int>(compare.class_count, compare.class_count + 5), std::vector<int>({1, 3, 12, 0, 7}));
    EXPECT_EQ(text_of(compare.limit_text[0]), "R>4.0000 kOhm");
    EXPECT_EQ(text_of(env.report_text_1), "12.3000 mOhm");
    EXPECT_EQ(text_of(env.report_text_3), "0.2000 mOhm");
}

TEST_F(Transfer, OlderGenerationCountsFrom20000WithoutAsking)
{
    set_text(device.firmware_version, "V0396");
    // Derives new_firmware from the version text just set; the read then skips the capacity query.
    check_new_version();
    ASSERT_EQ(device.new_firmware, 0);
    // 32 blocks of 625 values use up the fixed 20000 exactly, so free memory comes to 0.
    simulator->instrument().inspect([](sim::Instrument &in) {
        for (auto &b : in.blocks)
            b.size = 625;
        return 0;
    });
    upload_current_state(1);
    EXPECT_FALSE(received().contains("DAT:SIZE?"));
    EXPECT_EQ(datalog.free_memory, 0);
}

TEST_F(Transfer, WriteWithTheLoggerLayoutClearsAndWritesEveryBlock)
{
    upload_current_state(1);
    set_text(datalog.block_name[4], "NEU 4");
    datalog.block_size[4] = 800;
    datalog.filter_type[4] = 4;
    datalog.filter_hours[4] = 1;
    datalog.filter_xval[4] = 2;
    set_text(memory.slot_label[3], "SLOT_DREI");
    measurement_configuration.range = 4;
    compare.limit[2] = 11.0;
    tempconf.coefficient[9] = 1234;
    simulator->instrument().fill_logger();
    simulator->instrument().clear_log();

    popups.button(1); // Ja
    download_current_state();
    ASSERT_EQ(popups.asked().size(), 1);
    EXPECT_EQ(popups.asked()[0].title, "Frage :");
    EXPECT_EQ(popups.asked()[0].text, "Sollen sämtliche Datalogger Einstellungen und die Messprogrammnamen auch "
                                      "übertragen werden?\n\nAchtung : Der Datenlogger wird dann gelöscht!");
    const QStringList sent = received();
    EXPECT_EQ(sent.mid(0, 4), QStringList({"DAT:CLEAR 0", "DAT:SIZE 0,1000", "DAT:STATE:DEF BLOCK_0,0", "DAT:FILT 0,ALL"}));
    EXPECT_EQ(sent.filter(QRegularExpression("^DAT:CLEAR ")).size(), 32);
    EXPECT_EQ(sent.filter(QRegularExpression("^mem:stat:def ")).size(), 33);
    EXPECT_TRUE(sent.contains("DAT:FILT:YTIM 4,01,00,01"));
    EXPECT_FALSE(sent.contains("DAT:SIZE? 0")) << "nothing of the layout is read";
    EXPECT_EQ(upload_current_state_panel->value(), 88);
    EXPECT_EQ(dynamic_cast<QWidget &>(*upload_current_state_panel).windowTitle(), "Einstellungen an das Gerät senden – Ohmsentrix 4710");

    simulator->instrument().inspect([](sim::Instrument &in) {
        EXPECT_EQ(in.blocks[4].name, "NEU_4");
        EXPECT_EQ(in.blocks[4].size, 800);
        EXPECT_TRUE(in.blocks[0].values.empty()) << "the logger was cleared";
        EXPECT_EQ(in.slot_labels[3], "SLOT_DREI");
        EXPECT_EQ(in.settings.range, 4);
        EXPECT_EQ(in.settings.lower, 11.0);
        EXPECT_EQ(in.settings.coefficient[9], 1234);
        return 0;
    });
    EXPECT_EQ(text_of(datalog.block_name[4]), "NEU_4") << "the driver wrote the underscore into the model";
}

TEST_F(Transfer, WriteWithoutTheLoggerLayoutTakesTheInstrumentsLayoutIntoTheModel)
{
    upload_current_state(1);
    set_text(datalog.block_name[4], "NEU");
    simulator->instrument().fill_logger();
    simulator->instrument().clear_log();
    popups.button(2); // Nein
    download_current_state();
    const QStringList sent = received();
    EXPECT_FALSE(sent.contains("DAT:CLEAR 0"));
    EXPECT_EQ(sent.filter(QRegularExpression("^mem:stat:def ")).size(), 0);
    // The layout is read before the settings are written, which is how the edited name NEU gives
    // way to BLOCK_4.
    EXPECT_EQ(sent.first(), "DAT:SIZE?");
    EXPECT_EQ(text_of(datalog.block_name[4]), "BLOCK_4") << "the model took the instrument's layout";
    simulator->instrument().inspect([](sim::Instrument &in) {
        EXPECT_EQ(in.blocks[0].values.size(), 500u) << "logger data intact";
        return 0;
    });
    // the settings follow in their order, with their pauses
    const int first = sent.indexOf("DAT:SEL:BLOCK 0");
    // indexOf gives -1 for a missing command, and mid() would then compare from the wrong place.
    ASSERT_GE(first, 0);
    const QStringList expected_heads = {"DAT:SEL:BLOCK 0", "DAT:STAT 0", "CALC:LIM:STAT 0", "CALC:LIM:REL 0",
                                        "calc:lim:faul none", "CALC:LIM:COUN 2", "CALC:LIM:COUN 2"};
    EXPECT_EQ(sent.mid(first, expected_heads.size()), expected_heads);
    EXPECT_EQ(sent.last(), "acc:manr 1");
}

// Every real-valued setting, with as many digits as the instrument answers
// it with, is the instrument's own again after the state was read and
// written back (nothing rounded on the way).
TEST_F(Transfer, EveryRealSettingSurvivesAReadAndAWriteBack)
{
    const auto set = [](sim::Settings &s) {
        s.reference = 12.3457; // limits and the reference: four decimals in their unit
        s.lower = 0.0123456; // 12.3456 mOhm
        s.upper = 15.1235;
        s.tcomp_source = 0;
        s.tcomp_reference = 21.37;
        s.tcomp_manual = 23.45;
        s.volt_scale = {0.125, 9.875, -49.5, 149.25};
        s.curr_scale = {4.125, 19.875, -40.5, 140.75};
        s.pt100_scale = {100.012345, 0.00390831, -0.0000005775};
    };
    sim::Settings wanted;
    simulator->instrument().inspect([&](sim::Instrument &in) {
        set(in.settings);
        wanted = in.settings;
        return 0;
    });
    upload_current_state(1);
    simulator->instrument().inspect([](sim::Instrument &in) {
        in.settings = sim::Settings{}; // the instrument's defaults meanwhile
        return 0;
    });
    popups.button(2); // Nein: the logger's layout stays
    download_current_state();
    simulator->instrument().inspect([&](sim::Instrument &in) {
        const sim::Settings &got = in.settings;
        EXPECT_EQ(got.reference, wanted.reference);
        EXPECT_EQ(got.lower, wanted.lower);
        EXPECT_EQ(got.upper, wanted.upper);
        EXPECT_EQ(got.tcomp_reference, wanted.tcomp_reference);
        EXPECT_EQ(got.tcomp_manual, wanted.tcomp_manual);
        EXPECT_EQ(got.volt_scale, wanted.volt_scale);
        EXPECT_EQ(got.curr_scale, wanted.curr_scale);
        EXPECT_EQ(got.pt100_scale, wanted.pt100_scale) << "B = " << got.pt100_scale[2];
        return 0;
    });
}

TEST_F(Transfer, CancelledReadStopsAfterTheExchangeInFlightAndSaysHowFarItCame)
{
    // Has to exist before the read starts, because the read returns only once it is finished or
    // cancelled.
    const CancelWhen cancel(QStringLiteral("Schritt 20 von 89"));
    upload_current_state(1);
    ASSERT_TRUE(cancel.clicked());
    ASSERT_FALSE(popups.texts().isEmpty());
    const QString said = popups.texts().last();
    // Only the first digit of the step is fixed, since the exchange in flight still completes and
    // may move the count on from 20.
    EXPECT_TRUE(said.startsWith("Das Lesen der Geräteeinstellungen wurde nach Schritt 2")) << said.toStdString();
    EXPECT_TRUE(said.endsWith(" von 89 abgebrochen. Die übrigen Einstellungen im Programm wurden nicht aus dem "
                              "Gerät gelesen."));
    const QStringList sent = received();
    EXPECT_TRUE(sent.filter("mem:stat:name?").isEmpty()) << "the read went no further";
    EXPECT_LE(sent.size(), 1 + 6 * 21) << "the capacity and 20 blocks were read, at most part of the 21st";
    EXPECT_FALSE(upload_current_state_panel->shown());

    // the next read runs whole, and is cancellable again
    simulator->instrument().clear_log();
    // No further message may appear, so an uncancelled read ends silently.
    const int messages = popups.texts().size();
    upload_current_state(1);
    EXPECT_EQ(received().last(), "acc:manr?");
    EXPECT_EQ(popups.texts().size(), messages);
}

TEST_F(Transfer, CancelledWriteReadsTheInstrumentsSettingsBack)
{
    upload_current_state(1);
    measurement_configuration.range = 4;
    simulator->instrument().clear_log();
    popups.button(2); // the logger layout stays
    // With Nein the layout is read first, in 32 + 33 = 65 steps, so step 60 is reached while slot
    // labels are read and before any setting is written.
    const CancelWhen cancel(QStringLiteral("Schritt 60 von 89"));
    download_current_state();
    ASSERT_TRUE(cancel.clicked());
    EXPECT_TRUE(popups.texts().last().startsWith("Das Übertragen der Einstellungen wurde nach Schritt 6"));
    EXPECT_TRUE(popups.texts().last().endsWith(" von 89 abgebrochen. Das Gerät hat nur einen Teil der Einstellungen "
                                               "übernommen; seine Einstellungen werden jetzt wieder gelesen."));
    const QStringList sent = received();
    EXPECT_FALSE(sent.contains(":SENSE:FRES:RANG:MAN 200OHM")) << "the range comes after the cancel";
    EXPECT_EQ(sent.last(), "acc:manr?") << "read back";
    // The edited 4 was never sent, so the read back replaces it.
    EXPECT_NE(measurement_configuration.range, 4) << "the program shows what the instrument has";
}
