// The chart pages "Plot 1" to "Plot 3" of tarnwell_notebook, after the "Log" page.
#include "mainwindow/tarnwell_frame.h"

// Built with the display of the selected device; until then the notebook ends with "Log" and the
// chart members stay null.
void tarnwellFrame::BuildChartPages() {}
