// Commands per second of the virtual instrument's command handling, fed
// straight to Instrument::receive without any link: a program's mix of
// settings, queries, logger read-outs, display switches and wrong commands,
// and a fuzzer's mix of frames of up to 400 random header words, separators
// and numbers. The reference, measured in the same run on the same messages,
// is splitting them into parts, header and parameters (parse_message), the
// least any handling must do; the ratio says how many times that the whole
// handling costs.
#include <QByteArray>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "instrument.h"
#include "scpi_syntax.h"

using namespace omx::sim;

namespace {

// What a program (or a fuzzer) sends: about half queries, some errors.
const char *const mix[] = {
    "*IDN?",
    "*CLS",
    "STAT:OPER?",
    "STAT:QUES:ENAB 512",
    "FE?",
    "SENS:AVER:COUN 10",
    "AVER:COUN?",
    "FRES:MODE STAN",
    "FRES:RANG:AUTO?",
    "FRES:RANG:MAN 20OHM",
    "CALC:LIM:LOW 10.5",
    "CALC:LIM:UPP?",
    "CALC:LIM:GW3 12OHM",
    "CALC:LIM:REP?",
    "TCOM:TCO 2,3930",
    "SCAL:VOLT?",
    "DAT:STAT?",
    "DAT:DATA:ALL? 0,1",
    "DA? 1,1",
    "DAT:AVER? 2",
    "ACC:LIM:EVAL 1",
    "HCOP:ITEM:DATE:STAT?",
    "DISP:MEAS ON",
    "DISP:RANG?",
    "SYST:TIME?",
    "MEM:STAT:NAME? 3",
    "AVER:COUN 500",      // out of range
    "BOGUS:HEADER 1",     // undefined
    "CALC:LIM:STAT ON;CALC:LIM:STAT?",
    "SYST:ERR?",
};
// Frames as a fuzzer sends them: header words in any letter case, cut
// short now and then, with colons, semicolons, blanks, commas, query marks
// and numbers between them, up to the longest frame the link takes.
std::vector<QByteArray> fuzzed_messages(int count)
{
    static const char *const words[] = {"SENS", "sense", "FRES", "RANG", "AUTO", "CALC", "LIM", "GW3", "DAT",
                                        "DATA", "STAT", "OPER", "QUES", "SYST", "ERR", "DISP", "MEAS", "ACC",
                                        "HCOP", "ITEM", "TCOM", "SCAL", "*IDN", "*RST", "FE", "DV", "XYZ"};
    static const char *const glue[] = {":", ":", ":", ";", " ", ",", "?", "1", "20OHM", "ON", "3.5"};
    std::mt19937 random(4710);
    std::vector<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        QByteArray m;
        const std::size_t length = 1 + random() % 400;
        while (static_cast<std::size_t>(m.size()) < length) {
            QByteArray w = words[random() % std::size(words)];
            if (random() % 3 == 0)
                w = w.toLower();
            if (random() % 8 == 0)
                w.chop(1);
            m += w;
            m += glue[random() % std::size(glue)];
        }
        out.push_back(m.left(static_cast<qsizetype>(length)));
    }
    return out;
}

struct Figures {
    double min, median, max;
};

// µs per message over `rounds` rounds of `count` messages each.
template <typename F>
Figures measure(int rounds, int count, F &&one_round)
{
    std::vector<double> us;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        one_round(count);
        us.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0 / count);
    }
    std::sort(us.begin(), us.end());
    return {us.front(), us[us.size() / 2], us.back()};
}

void print(const char *what, const Figures &f)
{
    std::printf("  %-28s %9.2f %9.2f %9.2f µs   %10.0f %10.0f %10.0f /s\n", what, f.min, f.median, f.max,
                1e6 / f.max, 1e6 / f.median, 1e6 / f.min);
}

struct Result {
    Figures parse, handle;
};

// Both figures for one set of messages, `count` messages a round.
Result run(const std::vector<QByteArray> &messages, int count, int rounds)
{
    Instrument instrument;
    instrument.fill_logger();
    volatile qsizetype sink = 0;
    const std::size_t n_messages = messages.size();
    Result r;
    r.parse = measure(rounds, count, [&](int n) {
        for (int i = 0; i < n; ++i)
            for (const QByteArray &part : messages[static_cast<std::size_t>(i) % n_messages].split(';'))
                sink = sink + parse_message(part).params.size();
    });
    r.handle = measure(rounds, count, [&](int n) {
        instrument.clear_log();
        for (int i = 0; i < n; ++i) {
            instrument.receive(messages[static_cast<std::size_t>(i) % n_messages]);
            if (const auto reply = instrument.take_output())
                sink = sink + reply->size();
        }
    });
    return r;
}

void report(const char *title, const Result &r)
{
    std::printf("%s\n", title);
    std::printf("  %-28s %9s %9s %9s      %10s %10s %10s\n", "", "min", "median", "max", "min", "median", "max");
    print("parse only (reference)", r.parse);
    print("receive + take_output", r.handle);
    std::printf("  handling / parse (median):   %9.1f\n", r.handle.median / r.parse.median);
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    constexpr int rounds = 5;
    std::vector<QByteArray> program;
    for (const char *m : mix)
        program.emplace_back(m);
    const std::vector<QByteArray> fuzzed = fuzzed_messages(500);

    std::printf("virtual instrument command handling, %d rounds; µs per message and messages per second\n", rounds);
    report(QByteArray("a program's mix of " + QByteArray::number(static_cast<int>(program.size())) + " messages, " +
                      QByteArray::number(count) + " a round:").constData(),
           run(program, count, rounds));
    const int fuzz_count = std::max(1, count / 20);
    report(QByteArray("a fuzzer's mix of " + QByteArray::number(static_cast<int>(fuzzed.size())) + " frames, " +
                      QByteArray::number(fuzz_count) + " a round:").constData(),
           run(fuzzed, fuzz_count, rounds));
    return 0;
}
