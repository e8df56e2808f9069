// The balancer value pages of celvo_notebook, "Main" and "Advanced".
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include "mainwindow/tarnwell_frame.h"

// For now only the empty pages; their rows come with the display of the selected device.
void tarnwellFrame::BuildCelvoPages() {
    panel9 = new wxPanel(celvo_notebook, ID_PANEL9, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                         "ID_PANEL9");
    celvo_notebook->AddPage(panel9, _("Main"), false);
    panel10 = new wxPanel(celvo_notebook, ID_PANEL10, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                          "ID_PANEL10");
    celvo_notebook->AddPage(panel10, _("Advanced"), false);
}
