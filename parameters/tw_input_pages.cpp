/*
 * Builds the four input pages from one template, choosing each page's ids and window names by
 * input number. It moves each input's mode, inverted flag, levels and minimum current between its
 * controls and the record through read_tw_input and write_tw_input. The controls of input k live
 * in inputs[k - 1] and are set by BuildInputPage, so building must come before any fill, store,
 * update or level check. UpdateInputPages applies the enable rules of each mode, and
 * FirstReversedInput passes the spins' levels to the record's check.
 */
#include "parameters/tw_input_pages.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "parameters/tw_page_layout.h"
#include "parameters/tw_parameter_dialog.h"

namespace {

// Ids and window names of one input page, in their order on the page.
struct input_ids {
    // The ids come from the dialog's enum, and the name fields hold the same identifiers as text,
    // used as window names.
    long panel;
    const char* panel_name;
    long mode_label, mode, inverted_label, inverted, high_label, high, low_label, low, current_label, current;
    const char *mode_label_name, *mode_name, *inverted_label_name, *inverted_name, *high_label_name,
        *high_name, *low_label_name, *low_name, *current_label_name, *current_name;
};

// Stringizing each argument keeps an id and its window name together: ID_CHOICE6 yields both
// ConfigTWParameter::ID_CHOICE6 and "ID_CHOICE6".
#define TW_INPUT_IDS(panel, l1, c, l2, cb, l3, high, l4, low, l5, current)                                \
    input_ids {                                                                                           \
        ConfigTWParameter::panel, #panel, ConfigTWParameter::l1, ConfigTWParameter::c,                    \
            ConfigTWParameter::l2, ConfigTWParameter::cb, ConfigTWParameter::l3, ConfigTWParameter::high, \
            ConfigTWParameter::l4, ConfigTWParameter::low, ConfigTWParameter::l5,                         \
            ConfigTWParameter::current, #l1, #c, #l2, #cb, #l3, #high, #l4, #low, #l5, #current           \
    }

input_ids ids_of(int input) {
    switch (input) {
        case 1:
            return TW_INPUT_IDS(ID_PANEL12, ID_STATICTEXT59, ID_CHOICE6, ID_STATICTEXT60, ID_CHECKBOX9,
                                ID_STATICTEXT61, ID_SPIN_CTRL_IN1_HIGH_LEVEL, ID_STATICTEXT62,
                                ID_SPINCTRL_IN1_LOW_LEVEL, ID_STATICTEXT63, ID_SPINCTRL_IN1_MIN_CURRENT);
        case 2:
            return TW_INPUT_IDS(ID_PANEL19, ID_STATICTEXT66, ID_CHOICE7, ID_STATICTEXT67, ID_CHECKBOX10,
                                ID_STATICTEXT68, ID_SPIN_CTRL_IN2_HIGH_LEVEL, ID_STATICTEXT69,
                                ID_SPIN_CTRL_IN2_LOW_LEVEL, ID_STATICTEXT70, ID_SPINCTRL_IN2_MIN_CURRENT);
        case 3:
            // This page's panel carries the id named after a high-level spin; its spin is ID_CUSTOM9.
            return TW_INPUT_IDS(ID_SPIN_CTRL_IN3_HIGH_LEVEL, ID_STATICTEXT73, ID_CHOICE8, ID_STATICTEXT74,
                                ID_CHECKBOX11, ID_STATICTEXT75, ID_CUSTOM9, ID_STATICTEXT76,
                                ID_SPIN_CTRL_IN3_LOW_LEVEL, ID_STATICTEXT77, ID_SPINCTRL_IN3_MIN_CURRENT);
        // Input 4 and any number outside 1 to 3 land here, so an out-of-range input number still
        // yields input 4's ids.
        default:
            return TW_INPUT_IDS(ID_PANEL21, ID_STATICTEXT80, ID_CHOICE9, ID_STATICTEXT81, ID_CHECKBOX12,
                                ID_STATICTEXT78, ID_SPIN_CTRL_IN4_HIGH_LEVEL, ID_STATICTEXT79,
                                ID_SPIN_CTRL_IN4_LOW_LEVEL, ID_STATICTEXT84, ID_SPINCTRL_IN4_MIN_CURRENT);
    }
}

// Detection levels: 0.0 to 10.0 V in tenths.
wxSpinCtrlDouble* new_level(wxWindow* parent, long id, const char* name) {
    return new_tw_double_spin(parent, id, name, 0.0, 10.0, 0.0, 0.1, 1);
}

// Width 220, with -1 leaving the height at its default; the mode choice and the minimum-current
// spin share it.
const wxSize wide(220, -1);

}  // namespace

wxPanel* TwInputPages::BuildInputPage(wxWindow* notebook, int input) {
    const input_ids ids = ids_of(input);
    // `input` must be 1 to 4; any other value indexes outside `inputs`.
    input_controls& c = inputs[input - 1];
    const tw_page page = new_tw_page(notebook, ids.panel, ids.panel_name);
    wxWindow* p = page.panel;
    wxStaticText* label = new_tw_label(p, ids.mode_label, ids.mode_label_name, "Input Mode");
    // The item index is the mode number that read_tw_input and write_tw_input carry and that
    // tw_input_enables_for switches on, so the order must not change. The ten items match
    // tw_input_mode_count.
    c.mode = new_tw_choice(p, ids.mode, ids.mode_name,
                           {"Disabled", "Cell Protection OVP", "Cell Protection LVP", "Adj charge current",
                            "Lighting motion detector", "Alam Message", "Iout Sensor - 100A ",
                            "Iout Sensor - 200A", "Iin Sensor - 100A ", "Iin Sensor - 200A"},
                           wide);
    add_tw_row(page, label, {c.mode});
    label = new_tw_label(p, ids.inverted_label, ids.inverted_label_name, "Input Inverted");
    c.inverted = new_tw_check_box(p, ids.inverted, ids.inverted_name, "");
    add_tw_row(page, label, {c.inverted});
    label = new_tw_label(p, ids.high_label, ids.high_label_name, "Detect High Level at");
    c.high_level = new_level(p, ids.high, ids.high_name);
    add_tw_row(page, label, {c.high_level});
    label = new_tw_label(p, ids.low_label, ids.low_label_name, "Detect Low Level at");
    c.low_level = new_level(p, ids.low, ids.low_name);
    add_tw_row(page, label, {c.low_level});
    label = new_tw_label(p, ids.current_label, ids.current_label_name, "Minimum Current");
    c.min_current =
        new_tw_spin(p, ids.current, ids.current_name, 1, tw_input_min_current_max(input), 0, 0, wide);
    add_tw_row(page, label, {c.min_current});
    add_tw_empty_rows(page, 5);
    return finish_tw_page(page);
}

void TwInputPages::FillInputs(const TwRegisterImage& record) {
    for (int k = 1; k <= tw_input_count; ++k) {
        // Each input's block is read separately from the same record.
        const tw_input_values v = read_tw_input(record, k);
        input_controls& c = inputs[k - 1];
        set_tw_choice(c.mode, v.mode);
        c.inverted->SetValue(v.inverted);
        c.high_level->SetValue(v.high_level);
        c.low_level->SetValue(v.low_level);
        c.min_current->SetValue(v.min_current);
    }
}

void TwInputPages::StoreInputs(TwRegisterImage& image) const {
    for (int k = 1; k <= tw_input_count; ++k) {
        const input_controls& c = inputs[k - 1];
        tw_input_values v;
        // Disabled controls are stored too, so an input whose mode disables its levels still
        // writes whatever its spins hold.
        v.mode = tw_choice_value(c.mode);
        v.inverted = c.inverted->GetValue();
        v.high_level = c.high_level->GetValue();
        v.low_level = c.low_level->GetValue();
        v.min_current = c.min_current->GetValue();
        write_tw_input(v, k, image);
    }
}

void TwInputPages::UpdateInputPages() {
    for (input_controls& c : inputs) {
        tw_input_enables e;
        // A mode outside 0 to 9, such as no selection, leaves this input's enable states as they
        // are.
        if (!tw_input_enables_for(tw_choice_value(c.mode), e)) {
            continue;
        }
        c.inverted->Enable(e.inverted);
        c.high_level->Enable(e.high_level);
        c.low_level->Enable(e.low_level);
        c.min_current->Enable(e.min_current);
    }
}

int TwInputPages::FirstReversedInput() const {
    // The spins' values are copied into plain arrays because the record check takes levels, not
    // controls. Input 1 with a high level of 2.0 and a low level of 3.5 makes it return 1.
    double high[tw_input_count], low[tw_input_count];
    for (int k = 0; k < tw_input_count; ++k) {
        high[k] = inputs[k].high_level->GetValue();
        low[k] = inputs[k].low_level->GetValue();
    }
    return tw_first_reversed_input(high, low);
}
