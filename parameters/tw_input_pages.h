// The input pages of the charge-controller parameter dialog: "In 1" to "In 4" (16-19), whose controls
// each input's mode enables, and the check of their detection levels that a save begins with.
#pragma once

#include "devices/tw_register_image.h"
#include "parameters/tw_input_record.h"

class wxCheckBox;
class wxChoice;
class wxPanel;
class wxSpinCtrl;
class wxSpinCtrlDouble;
class wxWindow;

class TwInputPages {
  public:
    // `input` is 1 to 4.
    wxPanel* BuildInputPage(wxWindow* notebook, int input);

    // In 1 to In 4, each mode, inverted, high level, low level, minimum current.
    void FillInputs(const TwRegisterImage& record);
    // Every input, whatever its mode.
    void StoreInputs(TwRegisterImage& image) const;
    // Enables each input's controls by the mode its choice shows; an input whose choice shows no item
    // keeps its states.
    void UpdateInputPages();
    // The first input (1-4) whose low level lies above its high level as the spins hold them, 0 when
    // every input passes. Disabled spins count too.
    int FirstReversedInput() const;

    struct input_controls {
        wxChoice* mode = nullptr;
        wxCheckBox* inverted = nullptr;
        wxSpinCtrlDouble* high_level = nullptr;
        wxSpinCtrlDouble* low_level = nullptr;
        wxSpinCtrl* min_current = nullptr;
    };
    input_controls inputs[tw_input_count];
};
