// The refresh timer's tick.
#include "SliderUpdater.h"

#include "MainPanel.h"

namespace su
{
SliderUpdater::SliderUpdater(Dovrik_Compressor* panelToRefresh) : panel(panelToRefresh) {}

SliderUpdater::~SliderUpdater() = default;

void SliderUpdater::timerCallback()
{
    panel->refreshControls();
}
} // namespace su
