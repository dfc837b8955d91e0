#include "logger_counts.h"

#include "connection.h"
#include "model.h"
#include "qv4710.h"

namespace omx {

int get_counts()
{
    const int block = active_block();
    const int rc = qv4710_datalogger_read_num_counts(ohmsentrix, block, &datalog.active_block_count);
    const int size = datalog.block_size[block];
    set_text(datalog.size_count_text,
             (QByteArray::number(size) + '(' + QByteArray::number(datalog.active_block_count) + ')').constData());
    return rc;
}

} // namespace omx
