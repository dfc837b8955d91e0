#include "extremes_index.h"

namespace omx::ui {

void ExtremesIndex::clear()
{
    for (std::vector<Block> &level : blocks_)
        level.clear();
}

void ExtremesIndex::add(qsizetype i, double v)
{
    for (int level = 0; level < levels; ++level) {
        const auto b = static_cast<std::size_t>(i >> bits(level));
        std::vector<Block> &blocks = blocks_[static_cast<std::size_t>(level)];
        if (b == blocks.size())
            blocks.push_back(Block());
        Block &block = blocks[b];
        if (std::isnan(v))
            continue;
        if (block.low < 0 || v < block.low_value) {
            block.low = static_cast<qint32>(i);
            block.low_value = v;
        }
        if (block.high < 0 || v > block.high_value) {
            block.high = static_cast<qint32>(i);
            block.high_value = v;
        }
    }
}

} // namespace omx::ui
