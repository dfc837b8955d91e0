/*
 * Closing deletes the QFile and nulls the shared pointer but leaves measure_store_mode unchanged.
 */
#include "files/ascii_export.h"

#include <QFile>

namespace omx {

int measure_store_mode = 0;
QFile *export_fhdl = nullptr;

void close_export_file()
{
    if (!export_fhdl)
        return;
    export_fhdl->close();
    delete export_fhdl;
    export_fhdl = nullptr;
}

} // namespace omx
