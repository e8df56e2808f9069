// The charge-controller value pages of tarnwell_notebook, "Main" to "Log".
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include "mainwindow/tarnwell_frame.h"

// For now only the empty pages; their rows (labels, gauges, value boxes, the station log) come with the
// display of the selected device.
void tarnwellFrame::BuildTarnwellPages() {
    const struct {
        wxPanel** panel;
        long id;
        const char* name;
        const char* text;
    } pages[] = {
        {&panel2, ID_PANEL2, "ID_PANEL2", "Main"},
        {&panel3, ID_PANEL3, "ID_PANEL3", "Setpoints"},
        {&panel4, ID_PANEL4, "ID_PANEL4", "Counters"},
        {&panel8, ID_PANEL8, "ID_PANEL8", "GPS"},
        {&panel7, ID_PANEL7, "ID_PANEL7", "Advanced"},
        {&panel5, ID_PANEL5, "ID_PANEL5", "Errors/Warnings"},
        {&panel11, ID_PANEL11, "ID_PANEL11", "BMS"},
        {&panel12, ID_PANEL12, "ID_PANEL12", "Diversion"},
        {&panel13, ID_PANEL13, "ID_PANEL13", "Lighting"},
        {&panel6, ID_PANEL6, "ID_PANEL6", "Log"},
    };
    for (const auto& page : pages) {
        *page.panel = new wxPanel(tarnwell_notebook, page.id, wxDefaultPosition, wxDefaultSize,
                                  wxTAB_TRAVERSAL, page.name);
        tarnwell_notebook->AddPage(*page.panel, wxGetTranslation(page.text), false);
    }
}
