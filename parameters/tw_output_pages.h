// The output pages of the charge-controller parameter dialog: "Out 0 - Load Out" (11) with the load
// output's reconnect mode, and "Out 1" to "Out 4" (12-15), whose controls each output's mode enables.
#pragma once

#include "devices/tw_register_image.h"
#include "parameters/tw_output_record.h"

class wxCheckBox;
class wxChoice;
class wxPanel;
class wxSpinCtrl;
class wxSpinCtrlDouble;
class wxWindow;

class TwOutputPages {
  public:
    wxPanel* BuildLoadOutputPage(wxWindow* notebook);
    // `output` is 1 to 4.
    wxPanel* BuildOutputPage(wxWindow* notebook, int output);

    // The reconnect mode, then Out 1 to Out 4, each mode, inverted, on and off voltage, hold time.
    void FillOutputs(const TwRegisterImage& record);
    // Stores in the same order; disabled controls are stored as they show.
    void StoreOutputs(TwRegisterImage& image) const;
    // Enables each output's controls by the mode its choice shows; an output whose choice shows no
    // item keeps its states.
    void UpdateOutputPages();

    struct output_controls {
        wxChoice* mode = nullptr;
        wxCheckBox* inverted = nullptr;
        wxSpinCtrlDouble* on_voltage = nullptr;
        wxSpinCtrlDouble* off_voltage = nullptr;
        wxSpinCtrl* hold_time = nullptr;
    };
    wxChoice* reconnect_mode = nullptr;
    output_controls outputs[tw_output_count];
};
