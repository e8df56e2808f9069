// The three charts follow the selected charge controller's last 24 hours.
#include "mainwindow/tarnwell_frame.h"

// Filled with the chart pages; until then there is nothing to update.
void tarnwellFrame::UpdateBatteryChart() {}

void tarnwellFrame::UpdateSolarChart() {}

void tarnwellFrame::UpdateCellChart() {}

void tarnwellFrame::ForgetShownDevice(device*) {}
