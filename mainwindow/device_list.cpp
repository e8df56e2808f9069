// The device list and its tree: creating, editing and deleting devices and their nodes.
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <set>

#include "devices/celvo.h"
#include "devices/device_name.h"
#include "devices/tw_device.h"
#include "mainwindow/tarnwell_frame.h"
#include "ui/connect_dialog.h"

// Root item of the device tree: interface nodes are its direct children, and device nodes hang
// below those or below a gateway's node. ClearDeviceList creates it again after emptying the tree.
wxTreeItemId g_root_item;

namespace {

// The main window's message boxes: caption "Message", OK, centred, no parent.
void message(const wxString& text) {
    // Passes no parent window, so the box is centred on the screen and not on the frame.
    wxMessageBox(text, _("Message"), wxOK | wxCENTRE);
}

// Red, the colour a newly placed device node starts with until a display refresh recolours it from
// the device's online state.
const wxColour offline_colour(255, 0, 0);

// Every item of the subtree below and including `item`.
void collect_subtree(wxTreeCtrl* tree, const wxTreeItemId& item, std::set<void*>& items) {
    // The starting item itself is recorded too, so deleting a device node also clears that
    // device's own node id.
    items.insert(item.GetID());
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
         child = tree->GetNextChild(item, cookie)) {
        // Depth-first recursion over every child, whether or not it has children of its own;
        // leaves simply return after inserting themselves.
        collect_subtree(tree, child, items);
    }
}

}  // namespace

// Only the typed pointer that matches the kind is set; the other stays unset, and readers check
// kind before using either one.
MyITemData::MyITemData(TW_Device* dev) : tw_device(dev), base_device(dev), kind(DEVICE_TYPE_TW) {}

MyITemData::MyITemData(Celvo* dev) : celvo_device(dev), base_device(dev), kind(DEVICE_TYPE_CELVO) {}

// Compares names exactly, with case, against every device in the list, including the one being
// edited; callers skip the check when the name did not change.
bool tarnwellFrame::IsDeviceNameInList(const wxString& name) {
    for (const auto& dev : g_device_list) {
        if (dev->get_name() == name) {
            return true;
        }
    }
    return false;
}

// Looks at direct children of parent only, in tree order, and returns the first one with matching
// text. An invalid id is returned when parent is invalid or nothing matches.
wxTreeItemId tarnwellFrame::FindChildItemByText(wxTreeCtrl* tree, const wxTreeItemId& parent,
                                                const wxString& text) {
    if (!parent.IsOk()) {
        return wxTreeItemId();
    }
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(parent, cookie); child.IsOk();
         child = tree->GetNextChild(parent, cookie)) {
        if (tree->GetItemText(child) == text) {
            return child;
        }
    }
    return wxTreeItemId();
}

// Depth-first search below item, not including item itself: each child is tested before its own
// subtree, so the first match in tree order wins, wherever it sits.
wxTreeItemId tarnwellFrame::FindItemByText(wxTreeCtrl* tree, const wxTreeItemId& item, const wxString& text) {
    if (!item.IsOk()) {
        return wxTreeItemId();
    }
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
         child = tree->GetNextChild(item, cookie)) {
        if (tree->GetItemText(child) == text) {
            return child;
        }
        if (tree->ItemHasChildren(child)) {
            const wxTreeItemId found = FindItemByText(tree, child, text);
            if (found.IsOk()) {
                return found;
            }
        }
    }
    return wxTreeItemId();
}

MyITemData* tarnwellFrame::SelectedItemData() {
    const wxTreeItemId selected = device_tree->GetSelection();
    if (!selected.IsOk()) {
        return nullptr;
    }
    // The root and interface nodes carry no item data, so selecting one of them yields null here,
    // just as having no selection does.
    return dynamic_cast<MyITemData*>(device_tree->GetItemData(selected));
}

wxArrayString tarnwellFrame::GatewayCandidates() {
    // A gateway reaches its sub-devices over its own module socket: it must be a charge controller on
    // a GSM link of its own, never one that is itself behind a gateway (no chains, no loops).
    wxArrayString names;
    for (const auto& dev : g_device_list) {
        if (dev->get_device_type() == DEVICE_TYPE_TW && dev->get_interface() == IF_TCP_SERVER &&
            dev->get_gateway_name().empty()) {
            names.Add(dev->get_name());
        }
    }
    return names;
}

// Resolves a gateway name to the device it names, under the same rules as GatewayCandidates, and
// also excludes dev itself. Example: a device named "A" asking for gateway "A" gets null, as does
// any empty name.
device* tarnwellFrame::UsableGateway(device* dev, const wxString& gateway_name) {
    // dev may be null when a device is being added and does not exist yet; then only the name
    // comparison in the loop applies.
    if (gateway_name.empty() || (dev && dev->get_name() == gateway_name)) {
        return nullptr;
    }
    for (const auto& candidate : g_device_list) {
        if (candidate.get() != dev && candidate->get_name() == gateway_name &&
            candidate->get_device_type() == DEVICE_TYPE_TW && candidate->get_interface() == IF_TCP_SERVER &&
            candidate->get_gateway_name().empty()) {
            return candidate.get();
        }
    }
    return nullptr;
}

wxTreeItemId tarnwellFrame::InterfaceNode(const wxString& com_port) {
    // The interface node is always a direct child of the root; a device node that happens to carry
    // the same text elsewhere in the tree must not stand in for it.
    wxTreeItemId node = FindChildItemByText(device_tree, g_root_item, com_port);
    if (!node.IsOk()) {
        // A new interface node gets image 1, the same image as the root.
        node = device_tree->AppendItem(g_root_item, com_port, 1, 1);
    }
    return node;
}

wxTreeItemId tarnwellFrame::AppendDeviceNode(const wxTreeItemId& parent, device* dev) {
    wxTreeItemData* data = nullptr;
    // Image 2 marks a charge controller and image 3 a balancer; the tree takes ownership of the
    // item data and deletes it with the node.
    int image = 2;
    if (dev->get_device_type() == DEVICE_TYPE_CELVO) {
        data = new MyITemData(static_cast<Celvo*>(dev));
        image = 3;
    } else {
        data = new MyITemData(static_cast<TW_Device*>(dev));
    }
    const wxTreeItemId node = device_tree->AppendItem(parent, dev->get_name(), image, image, data);
    // The device keeps its node id so refreshes can colour it and DeleteNode can find it.
    dev->set_tree_item(node);
    return node;
}

void tarnwellFrame::LinkToOnlineGateway(device* dev) {
    // A device on a COM port never routes through a gateway, whatever name it carries.
    if (dev->get_interface() == IF_COM || dev->get_gateway_name().empty()) {
        return;
    }
    device* gateway = UsableGateway(dev, dev->get_gateway_name());
    // A gateway that is offline is not linked, and dev's gateway pointer is left as it was.
    if (gateway && gateway->is_online()) {
        dev->set_gateway(gateway);
    }
}

void tarnwellFrame::PlaceNewDevice(std::unique_ptr<device> created, const wxTreeItemId& parent) {
    // The raw pointer stays valid after the move because the list now owns the object.
    device* dev = created.get();
    // The device joins the list before its node exists, so anything that walks the list from here
    // on sees it.
    g_device_list.push_back(std::move(created));
    const wxTreeItemId node = AppendDeviceNode(parent, dev);
    device_tree->Expand(g_root_item);
    device_tree->SelectItem(node);
    // Starts red; UpdateDisplay recolours it once the device reports as online.
    device_tree->SetItemTextColour(node, offline_colour);
    LinkToOnlineGateway(dev);
}

void tarnwellFrame::AddTarnwellDevice(const wxString& name, int interface_kind, const wxString& com_port,
                                      const wxString& gateway_name, int bus_id, const wxString& tcp_id,
                                      const wxString& dest_ip, int dest_port, bool send_to_server) {
    // A refused name is logged by create and gives no device.
    std::unique_ptr<TW_Device> created =
        TW_Device::create(this, name, communication_log, interface_kind, com_port, gateway_name, bus_id,
                          tcp_id, dest_ip, dest_port, send_to_server, options_.link);
    if (!created) {
        return;
    }
    wxTreeItemId parent;
    // Only a non-COM device with a gateway name is placed below the gateway's node; the gateway's
    // node may sit anywhere in the tree.
    if (interface_kind != IF_COM && !gateway_name.empty()) {
        parent = FindItemByText(device_tree, g_root_item, gateway_name);
    }
    if (!parent.IsOk()) {
        // Also a device whose gateway has no node (yet): it goes below its interface node.
        parent = InterfaceNode(com_port);
    }
    PlaceNewDevice(std::move(created), parent);
}

void tarnwellFrame::AddCelvoDevice(const wxString& name, int interface_kind, const wxString& com_port,
                                   const wxString& gateway_name, int bus_id, const wxString& tcp_id,
                                   const wxString& dest_ip, int dest_port, bool send_to_server) {
    std::unique_ptr<Celvo> created =
        Celvo::create(this, name, communication_log, interface_kind, com_port, gateway_name, bus_id, tcp_id,
                      dest_ip, dest_port, send_to_server, options_.link);
    if (!created) {
        return;
    }
    wxTreeItemId parent;
    // Unlike AddTarnwellDevice, a balancer is placed below its gateway's node whatever its
    // interface kind.
    if (!gateway_name.empty()) {
        parent = FindItemByText(device_tree, g_root_item, gateway_name);
    }
    if (!parent.IsOk()) {
        parent = InterfaceNode(com_port);
    }
    PlaceNewDevice(std::move(created), parent);
}

void tarnwellFrame::DeleteNode(const wxTreeItemId& node) {
    // Devices whose nodes go must not keep ids of deleted items: a display refresh while the tree is
    // rebuilt would colour freed items.
    std::set<void*> items;
    // Ids are gathered before the delete, since the subtree can't be walked once it is gone.
    collect_subtree(device_tree, node, items);
    for (const auto& dev : g_device_list) {
        if (dev->get_tree_item().IsOk() && items.count(dev->get_tree_item().GetID())) {
            dev->set_tree_item(wxTreeItemId());
        }
    }
    // Deletes the node with all its children; their item data goes with them, while the devices
    // themselves stay in the list.
    device_tree->Delete(node);
}

// Drops every reference other parts of the frame hold to dev, so it can be destroyed afterwards.
void tarnwellFrame::ReleaseDevice(device* dev) {
    if (g_current_device == dev) {
        g_current_device = nullptr;
    }
    for (const auto& other : g_device_list) {
        // Devices reaching the network through dev lose their link; their gateway name stays set.
        if (other->gateway == dev) {
            other->set_gateway(nullptr);
        }
    }
    ForgetShownDevice(dev);
    ForgetGsmSocketsOf(dev);
}

void tarnwellFrame::ClearDeviceList() {
    // Polling is halted and devices allowed to finish before anything is torn down, so no device
    // is mid-exchange while it is deleted.
    SuspendPolling();
    WaitForDevicesIdle();
    g_current_device = nullptr;
    // Gateway links are cut before any device goes, so none is ever reached through a deleted one.
    for (const auto& dev : g_device_list) {
        dev->set_gateway(nullptr);
        dev->set_tree_item(wxTreeItemId());
    }
    for (const auto& dev : g_device_list) {
        ReleaseDevice(dev.get());
    }
    device_tree->DeleteAllItems();
    // The last one first: devices behind a gateway come after it.
    while (!g_device_list.empty()) {
        std::unique_ptr<device> dev = std::move(g_device_list.back());
        g_device_list.pop_back();
        dev.reset();
    }
    // The list is empty now, so end() is the only position the cursor can take.
    g_poll_cursor = g_device_list.end();
    // Image 1 normal, 0 selected; every interface node is later appended below this new root.
    g_root_item = device_tree->AddRoot(_("Devices"), 1, 0);
    ResumePolling();
}

void tarnwellFrame::DeleteDevice(device* dev) {
    if (dev->get_tree_item().IsOk()) {
        // The node goes first, so no node is left pointing at a device that is about to be
        // destroyed.
        DeleteNode(dev->get_tree_item());
    }
    ReleaseDevice(dev);
    for (auto it = g_device_list.begin(); it != g_device_list.end(); ++it) {
        if (it->get() == dev) {
            std::unique_ptr<device> owned = std::move(*it);
            g_device_list.erase(it);
            owned.reset();
            break;
        }
    }
    // The cursor could have pointed at the erased device, so polling restarts at the front of the
    // list.
    g_poll_cursor = g_device_list.begin();
}

void tarnwellFrame::OnDeleteDevice(wxCommandEvent&) {
    // The device of the selected node itself: two devices of the same name (possible from a settings
    // file) are told apart by their nodes.
    MyITemData* data = SelectedItemData();
    if (!data || !data->base_device) {
        return;
    }
    device* dev = data->base_device;
    for (const auto& other : g_device_list) {
        // Any device naming dev as its gateway blocks the delete, so no sub-device is left behind
        // with a dangling gateway pointer.
        if (other.get() != dev && other->get_gateway_name() == dev->get_name()) {
            message(_("Please delete sub-devices first."));
            return;
        }
    }
    SuspendPolling();
    WaitForDevicesIdle();
    DeleteDevice(dev);
    ResumePolling();
}

// Returns true, after showing a message, when the gateway can't be used; an empty name is always
// accepted. The checks run in order: its own name, then the device already being a gateway, then
// UsableGateway, and the first failure decides which message the user sees.
bool tarnwellFrame::GatewayRefused(device* dev, const wxString& name, const wxString& gateway_name,
                                   bool has_sub_devices) {
    if (gateway_name.empty()) {
        return false;
    }
    if (gateway_name == name) {
        message(_("A device can not be its own gateway."));
        return true;
    }
    if (has_sub_devices) {
        message(_("A device that other devices use as gateway can not use a gateway itself."));
        return true;
    }
    if (!UsableGateway(dev, gateway_name)) {
        message(_("Please choose a Tarnwell connected directly via TCP SERVER as gateway."));
        return true;
    }
    return false;
}

void tarnwellFrame::AddDevice(device_type type) {
    // Candidates are collected before polling stops and passed to the dialog as its choices.
    const wxArrayString gateways = GatewayCandidates();
    SuspendPolling();
    WaitForDevicesIdle();
    std::unique_ptr<frameConnectDlg> dialog = std::make_unique<frameConnectDlg>(
        this, type, gateways, wxString(), wxString(), wxString(), 0, IF_COM, wxString(), 0, wxString(), true);
    dialog->ShowModal();
    if (!dialog->ok_pressed) {
        ResumePolling();
        return;
    }
    // The settings are copied out before the dialog is destroyed.
    const ConnectionSettings entered = dialog->settings;
    dialog.reset();
    if (IsDeviceNameInList(entered.name)) {
        message(_("Device already in list"));
        ResumePolling();
        return;
    }
    // The gateway is checked only for a TCP SERVER interface; GatewayRefused shows its own
    // message, so only an invalid name needs one here.
    if (!is_valid_device_name(entered.name) ||
        (entered.interface_kind == IF_TCP_SERVER &&
         GatewayRefused(nullptr, entered.name, entered.gateway_name, false))) {
        if (!is_valid_device_name(entered.name)) {
            message(_("Please enter a valid device name."));
        }
        ResumePolling();
        return;
    }
    // Creation can fail silently (create returns null), so a change in list size is the only sign
    // that a device was added.
    const size_t count_before = g_device_list.size();
    if (type == DEVICE_TYPE_TW) {
        AddTarnwellDevice(entered.name, entered.interface_kind, entered.com_port, entered.gateway_name,
                          entered.bus_id, entered.tcp_id, entered.dest_ip, entered.dest_port,
                          entered.send_to_server);
    } else {
        AddCelvoDevice(entered.name, entered.interface_kind, entered.com_port, entered.gateway_name,
                       entered.bus_id, entered.tcp_id, entered.dest_ip, entered.dest_port,
                       entered.send_to_server);
    }
    if (g_device_list.size() > count_before) {
        // PlaceNewDevice appends at the back, so the last element is the new device; polling
        // resumes from it.
        g_poll_cursor = std::prev(g_device_list.end());
        device* dev = g_poll_cursor->get();
        // A charge controller on TCP SERVER is not asked for its parameters here; every other new
        // device is, and the dialog waits until the exchange is done.
        if (type == DEVICE_TYPE_CELVO || dev->get_interface() != IF_TCP_SERVER) {
            dev->request_parameters();
            WaitForDevicesIdle();
        }
    }
    ResumePolling();
}

void tarnwellFrame::OnAddTarnwell(wxCommandEvent&) {
    AddDevice(DEVICE_TYPE_TW);
}

void tarnwellFrame::OnAddCelvo(wxCommandEvent&) {
    AddDevice(DEVICE_TYPE_CELVO);
}

void tarnwellFrame::OnEditDeviceConnection(wxCommandEvent&) {
    MyITemData* data = SelectedItemData();
    if (!data || !data->base_device) {
        return;
    }
    device* dev = data->base_device;
    // Kind and the typed pointers are read before the dialog runs modally and polling waits.
    const device_type kind = data->kind;
    TW_Device* tw = data->tw_device;
    Celvo* celvo = data->celvo_device;
    const wxArrayString gateways = GatewayCandidates();
    SuspendPolling();
    WaitForDevicesIdle();
    std::unique_ptr<frameConnectDlg> dialog = std::make_unique<frameConnectDlg>(
        this, kind, gateways, dev->get_name(), dev->get_com_port(), dev->dest_ip, dev->dest_port,
        dev->get_interface(), dev->get_gateway_name(), dev->bus_id, dev->tcp_id, dev->send_to_server);
    dialog->ShowModal();
    if (dialog->ok_pressed) {
        const ConnectionSettings entered = dialog->settings;
        dialog.reset();
        if (kind == DEVICE_TYPE_TW && tw) {
            EditTarnwell(tw, entered);
        } else if (kind == DEVICE_TYPE_CELVO && celvo) {
            EditCelvo(celvo, entered);
        }
    }
    dialog.reset();
    ResumePolling();
}

// Returns the name the device carries afterwards: the old one when the entry is unchanged, taken,
// invalid, or refused by set_name; otherwise the new one.
wxString tarnwellFrame::ApplyName(device* dev, const wxString& entered) {
    const wxString old_name = dev->get_name();
    if (entered == old_name) {
        return old_name;
    }
    if (IsDeviceNameInList(entered)) {
        message(_("Can not change the device name, the device name already exists."));
        return old_name;
    }
    if (!is_valid_device_name(entered)) {
        message(_("Please enter a valid device name."));
        return old_name;
    }
    // set_name is called on the concrete type, chosen by the device's own type.
    const bool renamed = dev->get_device_type() == DEVICE_TYPE_TW
                             ? static_cast<TW_Device*>(dev)->set_name(entered)
                             : static_cast<Celvo*>(dev)->set_name(entered);
    return renamed ? entered : old_name;
}

void tarnwellFrame::EditTarnwell(TW_Device* dev, const ConnectionSettings& entered) {
    const wxString old_name = dev->get_name();
    // Renaming comes first, so the sub-device loop below can carry the new name over to every
    // device that used the old one as gateway.
    const wxString final_name = ApplyName(dev, entered.name);

    std::vector<device*> sub_devices;
    for (const auto& other : g_device_list) {
        // Sub-devices are found under the old name, since gateway names have not been updated yet.
        if (other.get() != dev && other->get_gateway_name() == old_name) {
            sub_devices.push_back(other.get());
        }
    }
    for (device* sub : sub_devices) {
        sub->set_gateway_name(final_name);
        if (sub->get_tree_item().IsOk()) {
            // Their nodes are removed here and built again below the device's new node further
            // down.
            DeleteNode(sub->get_tree_item());
        }
    }

    int bus_id = entered.bus_id;
    if (entered.com_port != dev->get_com_port()) {
        if (!sub_devices.empty()) {
            message(
                _("Can't change interface, because sub-devices are using this interface. Delete sub-devices "
                  "first."));
            // When the port change is refused the old bus id is kept too, while the other fields
            // still take the entered values.
            bus_id = dev->bus_id;
        } else {
            dev->set_interface(entered.interface_kind);
            dev->com_port = entered.com_port;
        }
    }

    if (dev->get_tree_item().IsOk()) {
        // The device's node is rebuilt under the interface node of its current port, which is the
        // new one if the change went through.
        DeleteNode(dev->get_tree_item());
    }
    const wxTreeItemId node = AppendDeviceNode(InterfaceNode(dev->get_com_port()), dev);
    for (const auto& other : g_device_list) {
        // Sub-devices now carry final_name, so this puts back every node removed above.
        if (other.get() != dev && other->get_gateway_name() == final_name) {
            AppendDeviceNode(node, other.get());
        }
    }

    wxString gateway_name = entered.gateway_name;
    // With sub-devices present any non-empty gateway is refused, so a gateway can't itself sit
    // behind a gateway; on refusal the old gateway name is kept.
    if (GatewayRefused(dev, final_name, gateway_name, !sub_devices.empty())) {
        gateway_name = dev->get_gateway_name();
    }
    dev->set_gateway_name(gateway_name);
    dev->bus_id = bus_id;
    dev->tcp_id = entered.tcp_id;
    dev->dest_ip = entered.dest_ip;
    dev->send_to_server = entered.send_to_server;
    dev->dest_port = entered.dest_port;

    device_tree->Expand(node);
    device_tree->SelectItem(node);
    dev->request_parameters();
    WaitForDevicesIdle();
}

void tarnwellFrame::EditCelvo(Celvo* dev, const ConnectionSettings& entered) {
    wxString gateway_name = entered.gateway_name;
    // Checked against the entered name, before ApplyName has decided whether the rename goes
    // through.
    if (GatewayRefused(dev, entered.name, gateway_name, false)) {
        gateway_name = dev->get_gateway_name();
    }
    dev->set_gateway_name(gateway_name);
    dev->bus_id = entered.bus_id;
    dev->tcp_id = entered.tcp_id;
    dev->dest_ip = entered.dest_ip;
    dev->send_to_server = entered.send_to_server;
    dev->dest_port = entered.dest_port;

    const wxString final_name = ApplyName(dev, entered.name);
    if (dev->get_tree_item().IsOk()) {
        // Relabels the node in place; it is rebuilt below only when the port changes.
        device_tree->SetItemText(dev->get_tree_item(), final_name);
    }
    if (entered.com_port != dev->get_com_port()) {
        dev->set_interface(entered.interface_kind);
        dev->com_port = entered.com_port;
        if (dev->get_tree_item().IsOk()) {
            // The old node is removed before the new one is appended under the new port's
            // interface node.
            DeleteNode(dev->get_tree_item());
        }
        const wxTreeItemId node = AppendDeviceNode(InterfaceNode(dev->get_com_port()), dev);
        device_tree->Expand(node);
        device_tree->SelectItem(node);
    }
    dev->request_parameters();
    WaitForDevicesIdle();
}
