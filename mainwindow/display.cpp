// Display of the selected device: tree colours, status lines, value pages, menu state.
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "mainwindow/tarnwell_frame.h"

// For now: tree colours, the two labels and which notebook is shown. The value widgets, the menu
// state and the station log come with the value pages.
void tarnwellFrame::UpdateDisplay(bool force) {
    for (const auto& dev : g_device_list) {
        // A device's node is invalid while the tree is rebuilt around it.
        if (dev->get_tree_item().IsOk()) {
            device_tree->SetItemTextColour(dev->get_tree_item(),
                                           dev->is_online() ? wxColour(0, 128, 0) : wxColour(255, 0, 0));
        }
    }
    MyITemData* data = SelectedItemData();
    if (!data || g_device_list.empty()) {
        status_label->SetLabel(_("Please select device on left side!"));
        last_update_label->SetLabel(_("Last updated at: -/-"));
        return;
    }
    if (!force && !(g_current_device && g_current_device->get_tree_item() == device_tree->GetSelection())) {
        return;
    }
    status_label->SetLabel(data->base_device->is_online() ? _("DEVICE ONLINE") : _("DEVICE OFFLINE"));
}

void tarnwellFrame::OnTreeSelectionChanged(wxTreeEvent&) {
    MyITemData* data = SelectedItemData();
    const bool tw = data && data->kind == DEVICE_TYPE_TW;
    const bool celvo = data && data->kind == DEVICE_TYPE_CELVO;
    device_data_sizer->Show(tw ? static_cast<wxWindow*>(celvo_notebook) : tarnwell_notebook, false);
    device_data_sizer->Show(tw ? static_cast<wxWindow*>(tarnwell_notebook) : celvo_notebook, tw || celvo);
    device_data_box->Layout();
    UpdateDisplay(true);
}

void tarnwellFrame::EnableTarnwellValues(bool) {}

void tarnwellFrame::EnableCelvoValues(bool) {}

void tarnwellFrame::UpdateEventLog() {}
