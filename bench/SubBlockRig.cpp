#include "SubBlockRig.h"

#include "Signals.h"

#include <algorithm>

namespace dovrik_bench
{

SubBlockRig::SubBlockRig(int channels, bool switching)
    : compressor(static_cast<float>(sampleRate), channels), processor(compressor, channels),
      switchEveryBlock(switching), left(frames), right(frames), runs{left.data(), right.data()}
{
}

void SubBlockRig::processBlock()
{
    const auto& signal = loudSignal();
    std::copy_n(signal.left.begin() + offset, frames, left.begin());
    std::copy_n(signal.right.begin() + offset, frames, right.begin());
    if (switchEveryBlock)
        bypass.store(!bypass.load(std::memory_order_relaxed), std::memory_order_relaxed);
    processor.processBlock(runs, frames, bypass);
    offset = (offset + frames) % signalFrames;
}

} // namespace dovrik_bench
