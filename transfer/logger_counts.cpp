#include "logger_counts.h"

#include "connection.h"
#include "model.h"
#include "qv4710.h"

namespace omx {

int get_counts()
{
    const int block = datalog.active_block;
    const int rc = (block >= 0 && block < logger_blocks)
                       ? qv4710_datalogger_read_num_counts(ohmsentrix, block, &datalog.active_block_count)
                       : -2;
    const int size = (block >= 0 && block < logger_blocks) ? datalog.block_size[block] : 0;
    set_text(datalog.size_count_text,
             (QByteArray::number(size) + '(' + QByteArray::number(datalog.active_block_count) + ')').constData());
    return rc;
}

} // namespace omx
