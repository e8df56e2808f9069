/*
 * Builds the load-output page and the four output pages, fills and stores their controls, and
 * enables each output's controls by its mode. ids_of gives an output number its control ids and
 * window names. BuildOutputPage puts the created controls into outputs[output - 1], and
 * FillOutputs, StoreOutputs and UpdateOutputPages then walk all four slots. All four output pages
 * must be built before any of these three run, because they dereference every control in every
 * slot.
 */
#include "parameters/tw_output_pages.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "parameters/tw_page_layout.h"
#include "parameters/tw_parameter_dialog.h"

namespace {

// Ids and window names of one output page, in their order on the page.
struct output_ids {
    long panel;
    const char* panel_name;
    long mode_label, mode, inverted_label, inverted, on_label, on, off_label, off, hold_label, hold;
    const char *mode_label_name, *mode_name, *inverted_label_name, *inverted_name, *on_label_name, *on_name,
        *off_label_name, *off_name, *hold_label_name, *hold_name;
};

// The macro takes bare enumerator names. It qualifies each one with ConfigTWParameter:: for the id
// and turns it into a string with # for the window name, so each window's name is its id's name.
#define TW_OUTPUT_IDS(panel, l1, c, l2, cb, l3, on, l4, off, l5, hold)                                     \
    output_ids {                                                                                           \
        ConfigTWParameter::panel, #panel, ConfigTWParameter::l1, ConfigTWParameter::c,                     \
            ConfigTWParameter::l2, ConfigTWParameter::cb, ConfigTWParameter::l3, ConfigTWParameter::on,    \
            ConfigTWParameter::l4, ConfigTWParameter::off, ConfigTWParameter::l5, ConfigTWParameter::hold, \
            #l1, #c, #l2, #cb, #l3, #on, #l4, #off, #l5, #hold                                             \
    }

// Outputs 1 to 3 have their own cases; 4 and any other number fall to the default and get output
// 4's ids.
output_ids ids_of(int output) {
    switch (output) {
        case 1:
            return TW_OUTPUT_IDS(ID_PANEL10, ID_STATICTEXT36, ID_CHOICE2, ID_STATICTEXT40, ID_CHECKBOX5,
                                 ID_STATICTEXT37, ID_SPIN_CTRL_OUTPUT1_ON_VOLTAGE, ID_STATICTEXT38,
                                 ID_SPIN_CTRL_OUTPUT1_OFF_VOLTAGE, ID_STATICTEXT39,
                                 ID_SPINCTRL_OUTPUT1_HOLD_TIME);
        case 2:
            return TW_OUTPUT_IDS(ID_PANEL16, ID_STATICTEXT41, ID_CHOICE3, ID_STATICTEXT42, ID_CHECKBOX6,
                                 ID_STATICTEXT44, ID_SPIN_CTRL_OUTPUT2_ON_VOLTAGE, ID_STATICTEXT45,
                                 ID_SPIN_CTRL_OUTPUT2_OFF_VOLTAGE, ID_STATICTEXT47,
                                 ID_SPINCTRL_OUTPUT2_HOLD_TIME);
        case 3:
            return TW_OUTPUT_IDS(ID_PANEL17, ID_STATICTEXT49, ID_CHOICE4, ID_STATICTEXT50, ID_CHECKBOX7,
                                 ID_STATICTEXT51, ID_SPIN_CTRL_OUTPUT3_ON_VOLTAGE, ID_STATICTEXT52,
                                 ID_SPIN_CTRL_OUTPUT3_OFF_VOLTAGE, ID_STATICTEXT53,
                                 ID_SPINCTRL_OUTPUT3_HOLD_TIME);
        default:
            return TW_OUTPUT_IDS(ID_PANEL18, ID_STATICTEXT54, ID_CHOICE5, ID_STATICTEXT55, ID_CHECKBOX8,
                                 ID_STATICTEXT56, ID_SPIN_CTRL_OUTPUT4_ON_VOLTAGE, ID_STATICTEXT57,
                                 ID_SPIN_CTRL_OUTPUT4_OFF_VOLTAGE, ID_STATICTEXT58,
                                 ID_SPINCTRL_OUTPUT4_HOLD_TIME);
    }
}

// Switch-on and switch-off voltages: 10.0 to 90.0 V in tenths.
wxSpinCtrlDouble* new_output_voltage(wxWindow* parent, long id, const char* name) {
    // The entry starts at 10.0 and steps by 0.1, showing one decimal digit.
    return new_tw_double_spin(parent, id, name, 10.0, 90.0, 10.0, 0.1, 1);
}

// Only the width is fixed at 220; -1 leaves the height to the toolkit.
const wxSize mode_choice_size(220, -1);

}  // namespace

wxPanel* TwOutputPages::BuildLoadOutputPage(wxWindow* notebook) {
    const tw_page page = new_tw_page(notebook, TW_ID(ID_PANEL6));
    wxStaticText* label = new_tw_label(page.panel, TW_ID(ID_STATICTEXT65), "Reconnect Mode");
    reconnect_mode = new_tw_choice(page.panel, TW_ID(ID_CHOICE15), {"Manual Mode", "Auto mode"});
    add_tw_row(page, label, {reconnect_mode});
    // Every row gets a proportion of 1, so with nine empty rows the single filled row keeps one
    // tenth of the page's height.
    add_tw_empty_rows(page, 9);
    return finish_tw_page(page);
}

wxPanel* TwOutputPages::BuildOutputPage(wxWindow* notebook, int output) {
    const output_ids ids = ids_of(output);
    // `output` must be 1 to 4, since it indexes the four-slot array directly.
    output_controls& c = outputs[output - 1];
    const tw_page page = new_tw_page(notebook, ids.panel, ids.panel_name);
    wxWindow* p = page.panel;
    wxStaticText* label = new_tw_label(p, ids.mode_label, ids.mode_label_name, "Output Mode");
    // Outputs 1 and 2 list eight modes, including the two pwm modes, and outputs 3 and 4 list six,
    // matching tw_output_mode_count. A record byte of 6 or 7 on output 3 or 4 therefore shows no
    // selection.
    if (output <= 2) {
        c.mode = new_tw_choice(p, ids.mode, ids.mode_name,
                               {"Disabled", "Brake", "Battery voltage", "Input voltage", "Charge mode",
                                "Error state", "Light dimming pwm", "Diversion pwm"},
                               mode_choice_size);
    } else {
        c.mode = new_tw_choice(
            p, ids.mode, ids.mode_name,
            {"Disabled", "Brake", "Battery voltage", "Input voltage", "Charge mode", "Error state"},
            mode_choice_size);
    }
    add_tw_row(page, label, {c.mode});
    label = new_tw_label(p, ids.inverted_label, ids.inverted_label_name, "Ouput Inverted");
    c.inverted = new_tw_check_box(p, ids.inverted, ids.inverted_name, "");
    add_tw_row(page, label, {c.inverted});
    label = new_tw_label(p, ids.on_label, ids.on_label_name, "Ouput On Voltage");
    c.on_voltage = new_output_voltage(p, ids.on, ids.on_name);
    add_tw_row(page, label, {c.on_voltage});
    label = new_tw_label(p, ids.off_label, ids.off_label_name, "Ouput Off Voltage");
    c.off_voltage = new_output_voltage(p, ids.off, ids.off_name);
    add_tw_row(page, label, {c.off_voltage});
    label = new_tw_label(p, ids.hold_label, ids.hold_label_name, "Hold Time");
    c.hold_time = new_tw_spin(p, ids.hold, ids.hold_name, 0, 255, 0);
    add_tw_row(page, label, {c.hold_time});
    // Five filled rows plus five empty ones give ten rows, the same row height as the load-output
    // page.
    add_tw_empty_rows(page, 5);
    return finish_tw_page(page);
}

void TwOutputPages::FillOutputs(const TwRegisterImage& record) {
    // The reconnect mode comes from its own byte, apart from the four output blocks.
    set_tw_choice(reconnect_mode, read_tw_reconnect_mode(record));
    for (int k = 1; k <= tw_output_count; ++k) {
        const tw_output_values v = read_tw_output(record, k);
        output_controls& c = outputs[k - 1];
        set_tw_choice(c.mode, v.mode);
        c.inverted->SetValue(v.inverted);
        // The record logic has already turned the register's tenths into volts, so 12.5 V shows as
        // 12.5.
        c.on_voltage->SetValue(v.on_voltage);
        c.off_voltage->SetValue(v.off_voltage);
        c.hold_time->SetValue(v.hold_time);
    }
}

void TwOutputPages::StoreOutputs(TwRegisterImage& image) const {
    write_tw_reconnect_mode(tw_choice_value(reconnect_mode), image);
    for (int k = 1; k <= tw_output_count; ++k) {
        const output_controls& c = outputs[k - 1];
        tw_output_values v;
        v.mode = tw_choice_value(c.mode);
        v.inverted = c.inverted->GetValue();
        // The spin gives volts as a double; write_tw_output converts them back to tenths.
        v.on_voltage = c.on_voltage->GetValue();
        v.off_voltage = c.off_voltage->GetValue();
        v.hold_time = c.hold_time->GetValue();
        // write_tw_output rewrites the whole block of output k, so every field must be set in v
        // first.
        write_tw_output(v, k, image);
    }
}

// Example: "Brake" (selection 1) enables inverted, on voltage and hold time, and disables off
// voltage. "Disabled" turns all four off.
void TwOutputPages::UpdateOutputPages() {
    for (output_controls& c : outputs) {
        tw_output_enables e;
        // A choice showing no item gives -1. tw_output_enables_for then returns false, and the
        // controls keep whatever state they had.
        if (!tw_output_enables_for(tw_choice_value(c.mode), e)) {
            continue;
        }
        c.inverted->Enable(e.inverted);
        c.on_voltage->Enable(e.on_voltage);
        c.off_voltage->Enable(e.off_voltage);
        c.hold_time->Enable(e.hold_time);
    }
}
