// Construction of the main window: frame, panel and sizers, device tree, labels, notebooks, log,
// menus, status bar, timers, bindings and the closing steps that leave it ready for start-up.
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <memory>

#include "mainwindow/tarnwell_frame.h"
#include "ui/communication_log_ctrl.h"

// Builds the main window in one constructor. It creates the frame, lays out the device tree beside
// the device data notebooks, above a log row, and hands the menus, notebook pages, tree images and
// chart pages to helper builders. Controls, menus, timers and custom events are then bound to
// their handlers, while socket and close events come from the static event table here. Menu
// accelerators are matched by hand in a key hook that walks the menu bar and queues the matching
// item's command. The constructor ends by seeding start-up state and arming a one-shot timer.
wxBEGIN_EVENT_TABLE(tarnwellFrame, wxFrame) EVT_SOCKET(ID_GSM_SERVER, tarnwellFrame::OnServerEvent)
    EVT_SOCKET(ID_GSM_SOCKET, tarnwellFrame::OnSocketEvent) EVT_CLOSE(tarnwellFrame::OnClose)
        wxEND_EVENT_TABLE()

            tarnwellFrame::tarnwellFrame(wxWindow* parent, wxWindowID, const frame_options& options)
    : options_(options) {
    // Empty until the closing steps and the start-up fill them.
    mysql_settings = MySqlSettings{false, wxString(), wxString(), wxString(), wxString(), wxString()};
    // Create must run before any child is made, because every control below has this frame or its
    // panel as parent.
    Create(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
           "wxID_ANY");
    // 771 by 620 pixels is only the starting client area; Layout and Center at the end place the
    // laid-out frame on screen.
    SetClientSize(wxSize(771, 620));
    wxBoxSizer* frame_sizer = new wxBoxSizer(wxHORIZONTAL);
    main_panel = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");

    wxBoxSizer* panel_sizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* upper_row = new wxBoxSizer(wxHORIZONTAL);
    wxStaticBoxSizer* list_box = new wxStaticBoxSizer(wxHORIZONTAL, main_panel, _("Device List"));
    // 200 px is only the starting width; the proportion given to its box below lets the tree grow.
    device_tree = new wxTreeCtrl(main_panel, ID_TREECTRL1, wxDefaultPosition, wxSize(200, -1),
                                 wxTR_DEFAULT_STYLE, wxDefaultValidator, "ID_TREECTRL1");
    list_box->Add(device_tree, 1, wxALL | wxEXPAND, 5);
    // The list box takes proportion 1 and the data box 2, so extra width splits one third to two
    // thirds: 300 px more gives the tree 100 and the data box 200.
    upper_row->Add(list_box, 1, wxALL | wxEXPAND, 1);

    device_data_box = new wxStaticBoxSizer(wxHORIZONTAL, main_panel, _("Current Device Autopoll Data"));
    device_data_sizer = new wxBoxSizer(wxVERTICAL);
    status_label =
        new wxStaticText(main_panel, ID_lbl_CONNECT_STATUS, _("Please select device on left side!"),
                         wxDefaultPosition, wxDefaultSize, 0, "ID_lbl_CONNECT_STATUS");
    status_label->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    device_data_sizer->Add(status_label, 0, wxALL | wxSHAPED, 1);
    last_update_label = new wxStaticText(main_panel, ID_STATICTEXT14, _("Label"), wxDefaultPosition,
                                         wxDefaultSize, 0, "ID_STATICTEXT14");
    device_data_sizer->Add(last_update_label, 0, wxALL, 1);  // vertical centring means nothing in a column
    // Both notebooks sit in the same column with proportion 1, so while both are shown they share
    // the data box height equally.
    tarnwell_notebook =
        new wxNotebook(main_panel, ID_NOTEBOOK1, wxDefaultPosition, wxDefaultSize, 0, "ID_NOTEBOOK1");
    BuildTarnwellPages();
    device_data_sizer->Add(tarnwell_notebook, 1, wxALL | wxEXPAND, 1);
    celvo_notebook =
        new wxNotebook(main_panel, ID_NOTEBOOK2, wxDefaultPosition, wxDefaultSize, 0, "ID_NOTEBOOK2");
    BuildCelvoPages();
    device_data_sizer->Add(celvo_notebook, 1, wxALL | wxEXPAND, 1);
    device_data_box->Add(device_data_sizer, 1, wxEXPAND, 0);
    upper_row->Add(device_data_box, 2, wxALL | wxEXPAND, 1);
    // Proportion 3 here against 0 for the log row gives this row all spare height, so the log row
    // stays at its minimum.
    panel_sizer->Add(upper_row, 3, wxALL | wxEXPAND, 1);

    wxBoxSizer* lower_row = new wxBoxSizer(wxHORIZONTAL);
    wxStaticBoxSizer* log_box = new wxStaticBoxSizer(wxHORIZONTAL, main_panel, _("LOG "));
    communication_log = new CommunicationLogCtrl(main_panel, ID_TEXTCTRL5, wxTE_MULTILINE, "ID_TEXTCTRL5");
    // The 100 px minimum keeps the log readable, since its row never gets a share of spare height.
    communication_log->SetMinSize(wxSize(-1, 100));
    log_box->Add(communication_log, 1, wxALL | wxEXPAND, 1);
    clear_log_button =
        new wxButton(main_panel, ID_BUTTON_CLEAR_COMMUNICATION_WINDOW, _("Clear"), wxDefaultPosition,
                     wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON_CLEAR_COMMUNICATION_WINDOW");
    log_box->Add(clear_log_button, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    lower_row->Add(log_box, 1, wxALL | wxEXPAND, 1);
    panel_sizer->Add(lower_row, 0, wxALL | wxEXPAND, 1);

    main_panel->SetSizer(panel_sizer);
    // Fit sizes the panel to its sizer's minimum, and SetSizeHints makes that minimum the panel's
    // lower bound.
    panel_sizer->Fit(main_panel);
    panel_sizer->SetSizeHints(main_panel);
    frame_sizer->Add(main_panel, 1, wxEXPAND, 0);
    SetSizer(frame_sizer);

    BuildMenuBar();

    status_bar = new wxStatusBar(this, ID_STATUSBAR1, 0, "ID_STATUSBAR1");
    // One field with width -1 takes the whole width of the bar.
    const int field_widths[1] = {-1};
    const int field_styles[1] = {wxSB_NORMAL};
    status_bar->SetFieldsCount(1, field_widths);
    status_bar->SetStatusStyles(1, field_styles);
    SetStatusBar(status_bar);

    // The poll and startup timers get fixed ids matched by the Connect calls below. The other
    // three take wxID_ANY, so wx gives each a fresh id that is read back with GetId when binding;
    // their Connect calls must therefore follow SetOwner.
    poll_timer.SetOwner(this, ID_POLL_TIMER);
    startup_timer.SetOwner(this, ID_STARTUP_TIMER);
    gsm_timer.SetOwner(this, wxID_ANY);
    close_timer.SetOwner(this, wxID_ANY);
    deferred_timer.SetOwner(this, wxID_ANY);

    BuildTreeImages();
    Layout();
    Center(wxBOTH);
    // The tree does not take ownership of the list, so tree_images must outlive device_tree; it is
    // set only after BuildTreeImages has filled it.
    device_tree->SetImageList(tree_images.get());

    Connect(ID_TREECTRL1, wxEVT_COMMAND_TREE_SEL_CHANGED,
            wxTreeEventHandler(tarnwellFrame::OnTreeSelectionChanged));
    Connect(ID_NOTEBOOK1, wxEVT_COMMAND_NOTEBOOK_PAGE_CHANGED,
            wxNotebookEventHandler(tarnwellFrame::OnNotebookPageChanged));
    Connect(ID_TEXTCTRL5, wxEVT_COMMAND_TEXT_MAXLEN,
            wxCommandEventHandler(tarnwellFrame::OnCommunicationLogFull));
    Connect(ID_BUTTON_CLEAR_COMMUNICATION_WINDOW, wxEVT_COMMAND_BUTTON_CLICKED,
            wxCommandEventHandler(tarnwellFrame::OnClearCommunicationLog));
    // Each menu id paired with its handler. The eleven output ids all share OnOutputCommand, which
    // therefore has to tell them apart by the event id.
    const struct {
        long id;
        wxObjectEventFunction handler;
    } menu_bindings[] = {
        {ID_MENU_SETTINGS, wxCommandEventHandler(tarnwellFrame::OnSettings)},
        {ID_MENU_LOAD_SETTINGS, wxCommandEventHandler(tarnwellFrame::OnLoadSettings)},
        {ID_MENU_SAVE_SETTINGS, wxCommandEventHandler(tarnwellFrame::OnSaveSettings)},
        {ID_MENU_QUIT, wxCommandEventHandler(tarnwellFrame::OnQuit)},
        {ID_MENU_ADD_TARNWELL, wxCommandEventHandler(tarnwellFrame::OnAddTarnwell)},
        {ID_MENU_ADD_CELVO, wxCommandEventHandler(tarnwellFrame::OnAddCelvo)},
        {ID_MENU_EDIT_DEVICE_CONNECTION, wxCommandEventHandler(tarnwellFrame::OnEditDeviceConnection)},
        {ID_MENU_DELETE_DEVICE, wxCommandEventHandler(tarnwellFrame::OnDeleteDevice)},
        {ID_MENU_AUTO_POLL_STATUS, wxCommandEventHandler(tarnwellFrame::OnAutoPollStatus)},
        {ID_MENU_SEND_USER_COMMAND, wxCommandEventHandler(tarnwellFrame::OnSendUserCommand)},
        {ID_MENU_OUTPUT_USER, wxCommandEventHandler(tarnwellFrame::OnOutputCommand)},
        {ID_MENU_OUTPUT_ON, wxCommandEventHandler(tarnwellFrame::OnOutputCommand)},
        {ID_MENU_OUTPUT_OFF, wxCommandEventHandler(tarnwellFrame::OnOutputCommand)},
        {ID_MENU_OUTPUT1_ON, wxCommandEventHandler(tarnwellFrame::OnOutputCommand)},
        {ID_MENU_OUTPUT1_OFF, wxCommandEventHandler(tarnwellFrame::OnOutputCommand)},
        {ID_MENU_OUTPUT2_ON, wxCommandEventHandler(tarnwellFrame::OnOutputCommand)},
        {ID_MENU_OUTPUT2_OFF, wxCommandEventHandler(tarnwellFrame::OnOutputCommand)},
        {ID_MENU_OUTPUT3_ON, wxCommandEventHandler(tarnwellFrame::OnOutputCommand)},
        {ID_MENU_OUTPUT3_OFF, wxCommandEventHandler(tarnwellFrame::OnOutputCommand)},
        {ID_MENU_OUTPUT4_ON, wxCommandEventHandler(tarnwellFrame::OnOutputCommand)},
        {ID_MENU_OUTPUT4_OFF, wxCommandEventHandler(tarnwellFrame::OnOutputCommand)},
        {ID_MENU_DEVICE_PARAMETER, wxCommandEventHandler(tarnwellFrame::OnDeviceParameter)},
        {ID_MENU_FIRMWARE_UPDATE, wxCommandEventHandler(tarnwellFrame::OnFirmwareUpdate)},
        {ID_MENU_ABOUT, wxCommandEventHandler(tarnwellFrame::OnAbout)},
    };
    for (const auto& binding : menu_bindings) {
        Connect(binding.id, wxEVT_COMMAND_MENU_SELECTED, binding.handler);
    }
    Connect(ID_POLL_TIMER, wxEVT_TIMER, wxTimerEventHandler(tarnwellFrame::OnPollTimer));
    Connect(ID_STARTUP_TIMER, wxEVT_TIMER, wxTimerEventHandler(tarnwellFrame::OnStartupTimer));
    // Of our own: the GSM socket deadlines, deferred closing and the devices' refresh requests.
    Connect(gsm_timer.GetId(), wxEVT_TIMER, wxTimerEventHandler(tarnwellFrame::OnGsmTimer));
    Connect(close_timer.GetId(), wxEVT_TIMER, wxTimerEventHandler(tarnwellFrame::OnCloseTimer));
    Connect(deferred_timer.GetId(), wxEVT_TIMER, wxTimerEventHandler(tarnwellFrame::OnDeferredTimer));
    // The two custom events are bound by type with no id, so every one of them that reaches this
    // frame goes to these handlers.
    Bind(EVT_QUILLET_UPDATE_DISPLAY, &tarnwellFrame::OnDeviceDisplayUpdate, this);
    Bind(EVT_QUILLET_TAKE_MODULE_INPUT, &tarnwellFrame::OnTakeModuleInput, this);
    // The char hook sees keys before the focused control does; OnCharHook runs the menu
    // accelerators from there.
    Bind(wxEVT_CHAR_HOOK, &tarnwellFrame::OnCharHook, this);

    communication_log->SetMaxLength(communication_log_max_length);

    BuildChartPages();

    // Remote port numbering starts from the value passed in frame_options.
    g_next_remote_port = options_.first_device_port;
    // Replaces the system highlight colour given to this label at creation, so from here it shows
    // in red.
    status_label->SetForegroundColour(wxColour(255, 0, 0));
    // The root shows image 1, and image 0 when selected, both taken from tree_images.
    g_root_item = device_tree->AddRoot(_("Devices"), 1, 0);
    EnableTarnwellValues(false);
    SetTitle(_("Orvex Modbus Quillet - Rev. ") + "1.0.7.0");
    server_port = "9756";
    poll_interval = 10;
    Layout();
    Center(wxBOTH);
    // One 1000 ms shot runs OnStartupTimer after the constructor has returned and the event loop
    // is running, so the start-up work finds the window complete.
    startup_timer.StartOnce(1000);
}

namespace {

// The enabled item of `menu` (or of its submenus) whose accelerator is the key of `event`.
wxMenuItem* accelerated_item(wxMenu* menu, const wxKeyEvent& event) {
    // Only Alt, Ctrl and Shift are kept. The comparison below relies on the wxMOD_ and wxACCEL_
    // flags having equal values for these keys, so Alt-L matches Alt alone, not Ctrl+Alt+L.
    const int modifiers = event.GetModifiers() & (wxMOD_ALT | wxMOD_CONTROL | wxMOD_SHIFT);
    for (wxMenuItem* item : menu->GetMenuItems()) {
        // A submenu entry has no accelerator of its own: its items are searched depth first, and
        // the entry itself is skipped.
        if (wxMenu* submenu = item->GetSubMenu()) {
            if (wxMenuItem* found = accelerated_item(submenu, event)) {
                return found;
            }
            continue;
        }
        // GetAccel returns a newly allocated entry, or null when the label has no accelerator; the
        // unique_ptr deletes it on every path.
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        // Key codes are compared through wxToupper, so a label key such as Alt-i matches either
        // case. Disabled items are passed over, which lets the key reach other handlers.
        if (accel && item->IsEnabled() && wxToupper(accel->GetKeyCode()) == wxToupper(event.GetKeyCode()) &&
            (accel->GetFlags() & (wxACCEL_ALT | wxACCEL_CTRL | wxACCEL_SHIFT)) == modifiers) {
            return item;
        }
    }
    return nullptr;
}

}  // namespace

void tarnwellFrame::OnCharHook(wxKeyEvent& event) {
    wxMenuBar* bar = GetMenuBar();
    // Menus are scanned in bar order and the first match wins; a frame without a menu bar simply
    // lets the key through.
    for (size_t i = 0; bar && i < bar->GetMenuCount(); ++i) {
        if (wxMenuItem* item = accelerated_item(bar->GetMenu(i), event)) {
            // A check item is toggled here because the queued event alone does not change its
            // state. SetInt then reports the new state, and -1 marks a plain item.
            if (item->IsCheckable()) {
                item->Toggle();
            }
            // Queued, as a menu's own command arrives: a command sent from inside this key handler
            // would count as one arriving while a handler runs, and be dropped.
            wxCommandEvent* command = new wxCommandEvent(wxEVT_MENU, item->GetId());
            command->SetEventObject(item->GetMenu());
            command->SetInt(item->IsCheckable() ? item->IsChecked() : -1);
            GetEventHandler()->QueueEvent(command);
            // Returning without Skip consumes the key, so the focused control never sees it.
            return;
        }
    }
    // No accelerator matched, so Skip passes the key on to normal processing.
    event.Skip();
}

// Builds the File, Device and Help menus and keeps most of the items in members for later access.
// The text after a tab in each label is the accelerator that OnCharHook matches.
void tarnwellFrame::BuildMenuBar() {
    wxMenuBar* menu_bar = new wxMenuBar();

    wxMenu* file_menu = new wxMenu();
    settings_item = new wxMenuItem(file_menu, ID_MENU_SETTINGS, _("Settings\tF2"), _("Open settings menue"),
                                   wxITEM_NORMAL);
    file_menu->Append(settings_item);
    load_settings_item = new wxMenuItem(file_menu, ID_MENU_LOAD_SETTINGS, _("Load Settings\tAlt-L"),
                                        _("Load programm settings from file"), wxITEM_NORMAL);
    file_menu->Append(load_settings_item);
    save_settings_item = new wxMenuItem(file_menu, ID_MENU_SAVE_SETTINGS, _("Save Settings\tAlt-S"),
                                        _("Save programm settings to file"), wxITEM_NORMAL);
    file_menu->Append(save_settings_item);
    file_menu->AppendSeparator();
    // Alt-F4 is also caught by OnCharHook, which queues this Quit command like any other
    // accelerator.
    file_menu->Append(
        new wxMenuItem(file_menu, ID_MENU_QUIT, _("Quit\tAlt-F4"), _("Quit the application"), wxITEM_NORMAL));
    menu_bar->Append(file_menu, _("&File"));

    device_menu = new wxMenu();
    add_tarnwell_item =
        new wxMenuItem(device_menu, ID_MENU_ADD_TARNWELL, _("Add Tarnwell \tAlt-C"),
                       _("Add a Tarnwell to start communication via RS485 or TCP-IP"), wxITEM_NORMAL);
    device_menu->Append(add_tarnwell_item);
    add_celvo_item = new wxMenuItem(
        device_menu, ID_MENU_ADD_CELVO, _("Add Celvo\tAlt-i"),
        _("Add a Celvo to start communication via RS485 or via Tarnwell and TCP-IP"), wxITEM_NORMAL);
    device_menu->Append(add_celvo_item);
    edit_device_connection_item =
        new wxMenuItem(device_menu, ID_MENU_EDIT_DEVICE_CONNECTION, _("Edit Device Connection\tAlt+E"),
                       wxEmptyString, wxITEM_NORMAL);
    device_menu->Append(edit_device_connection_item);
    delete_device_item = new wxMenuItem(device_menu, ID_MENU_DELETE_DEVICE, _("Delete Device\tAlt-D"),
                                        _("Disconnect the selected device"), wxITEM_NORMAL);
    device_menu->Append(delete_device_item);
    // The only check item in the bar, so it is the one item that OnCharHook toggles by hand when
    // its accelerator is pressed.
    auto_poll_item = new wxMenuItem(device_menu, ID_MENU_AUTO_POLL_STATUS, _("Auto Poll Status\tAlt-P"),
                                    _("Auto read  status  in specified intervall"), wxITEM_CHECK);
    device_menu->Append(auto_poll_item);
    device_menu->AppendSeparator();
    send_user_command_item =
        new wxMenuItem(device_menu, ID_MENU_SEND_USER_COMMAND, _("Send User Command\tF10"),
                       _("Enter a user command an send to station"), wxITEM_NORMAL);
    device_menu->Append(send_user_command_item);

    set_output_state_menu = new wxMenu();
    output_user_item =
        new wxMenuItem(set_output_state_menu, ID_MENU_OUTPUT_USER, _("User \tF3"),
                       _("Allows the user to controll output (with local button)"), wxITEM_NORMAL);
    set_output_state_menu->Append(output_user_item);
    output_on_item = new wxMenuItem(set_output_state_menu, ID_MENU_OUTPUT_ON, _("On\tF4"),
                                    _("Forces the output to be on"), wxITEM_NORMAL);
    set_output_state_menu->Append(output_on_item);
    output_off_item = new wxMenuItem(set_output_state_menu, ID_MENU_OUTPUT_OFF, _("Off\tF5"),
                                     _("Forces the output to be off"), wxITEM_NORMAL);
    set_output_state_menu->Append(output_off_item);
    // Append with a submenu returns the wxMenuItem of the entry; it is kept in
    // set_output_state_item.
    set_output_state_item = device_menu->Append(ID_MENU_SET_OUTPUT_STATE, _("Set Output State"),
                                                set_output_state_menu, _("Change State of the Load Output"));

    // The four switch submenus differ only in their number, ids and help text.
    struct switch_submenu {
        wxMenu** menu;
        wxMenuItem** on_item;
        wxMenuItem** off_item;
        wxMenuItem** entry;
        long on_id, off_id, entry_id;
        wxString text, help;
    };
    const switch_submenu switches[] = {
        {&switch_output1_menu, &output1_on_item, &output1_off_item, &switch_output1_item, ID_MENU_OUTPUT1_ON,
         ID_MENU_OUTPUT1_OFF, ID_MENU_SWITCH_OUTPUT1, _("Switch Output 1"),
         _("Change State of Output 1 (On or Off)")},
        {&switch_output2_menu, &output2_on_item, &output2_off_item, &switch_output2_item, ID_MENU_OUTPUT2_ON,
         ID_MENU_OUTPUT2_OFF, ID_MENU_SWITCH_OUTPUT2, _("Switch Output 2"),
         _("Change State of Output 2 (On or Off)")},
        {&switch_output3_menu, &output3_on_item, &output3_off_item, &switch_output3_item, ID_MENU_OUTPUT3_ON,
         ID_MENU_OUTPUT3_OFF, ID_MENU_SWITCH_OUTPUT3, _("Switch Output 3"),
         _("Change State of Output 3 (On or Off)")},
        {&switch_output4_menu, &output4_on_item, &output4_off_item, &switch_output4_item, ID_MENU_OUTPUT4_ON,
         ID_MENU_OUTPUT4_OFF, ID_MENU_SWITCH_OUTPUT4, _("Switch Output 4 "),
         _("Change State of Output 4 (On or Off)")},
    };
    for (const switch_submenu& sw : switches) {
        wxMenu* submenu = new wxMenu();
        *sw.on_item = new wxMenuItem(submenu, sw.on_id, _("On"), wxEmptyString, wxITEM_NORMAL);
        submenu->Append(*sw.on_item);
        *sw.off_item = new wxMenuItem(submenu, sw.off_id, _("Off"), wxEmptyString, wxITEM_NORMAL);
        submenu->Append(*sw.off_item);
        *sw.menu = submenu;
        *sw.entry = device_menu->Append(sw.entry_id, sw.text, submenu, sw.help);
    }
    // The separator follows the four switch entries, because the loop appends each one to
    // device_menu in table order.
    device_menu->AppendSeparator();
    device_parameter_item = new wxMenuItem(device_menu, ID_MENU_DEVICE_PARAMETER, _("Device Parameter"),
                                           _("Edit Device Parameter"), wxITEM_NORMAL);
    device_menu->Append(device_parameter_item);
    device_menu->AppendSeparator();
    firmware_update_item = new wxMenuItem(device_menu, ID_MENU_FIRMWARE_UPDATE, _("Firmware Update"),
                                          _("Device Firmware Update Tool"), wxITEM_NORMAL);
    device_menu->Append(firmware_update_item);
    menu_bar->Append(device_menu, _("&Device"));

    wxMenu* help_menu = new wxMenu();
    help_menu->Append(new wxMenuItem(help_menu, ID_MENU_ABOUT, _("About\tF1"),
                                     _("Show info about this application"), wxITEM_NORMAL));
    menu_bar->Append(help_menu, _("&Help"));

    // SetMenuBar hands ownership of the bar, its menus and their items to the frame.
    SetMenuBar(menu_bar);
}
