// Prints the class of each reply on standard input as the program decides it,
// for the second implementation in tests/python/test_reading_class.py.
// A line: REPLY MODE LIMIT_COUNT L0 L1 L2 L3 RELATIVE REFERENCE
// (limits in Ohm as compare.limit: '>>', '>', '<', '<<'); printed:
// CLASS UNDECIDED OHM (CLASS -1 for none, OHM "-" for none).
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "reading.h"

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string reply;
        omx::ReadingSettings s;
        s.comparator.on = true;
        in >> reply >> s.display_mode >> s.comparator.limit_count >> s.comparator.limits[0] >> s.comparator.limits[1] >>
            s.comparator.limits[2] >> s.comparator.limits[3] >> s.comparator.relative_mode >> s.comparator.reference;
        const omx::Reading r = omx::reading_of(0, QByteArray::fromStdString(reply), s);
        std::printf("%d %d %s\n", r.cls, r.undecided ? 1 : 0, r.ohm_text.isEmpty() ? "-" : qPrintable(r.ohm_text));
    }
    return 0;
}
