// Building blocks of the charge-controller parameter pages: a page panel with its rows of label and
// control, the kinds of controls the pages use, and the moves between choices and record values.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <initializer_list>
#include <string>

class wxBoxSizer;
class wxCheckBox;
class wxChoice;
class wxNotebook;
class wxPanel;
class wxSizer;
class wxSpinCtrl;
class wxSpinCtrlDouble;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

// A control id and its name, which is also the window's name.
#define TW_ID(id) ConfigTWParameter::id, #id

// A page panel (tab traversal) whose rows go into `sizer`, a vertical box sizer.
struct tw_page {
    wxPanel* panel = nullptr;
    wxBoxSizer* sizer = nullptr;
};
tw_page new_tw_page(wxWindow* notebook, long id, const char* name);
// Sets the sizer, fits the panel to it and takes its size hints from it.
wxPanel* finish_tw_page(const tw_page& page);

// A static text label (translated), style 0.
wxStaticText* new_tw_label(wxWindow* parent, long id, const char* name, const char* text);
// A row: the label, then each control, side by side with a 5-pixel border, centred vertically; the
// row takes an equal share of the page's height and its width. `proportion` is the label's and the
// controls' share of the row's width.
void add_tw_row(const tw_page& page, wxWindow* label, std::initializer_list<wxWindow*> controls,
                int label_proportion = 1, int control_proportion = 1);
// Rows without controls, which keep the filled rows at their share of the height.
void add_tw_empty_rows(const tw_page& page, int count);

// A check box with its own text (translated), not ticked.
wxCheckBox* new_tw_check_box(wxWindow* parent, long id, const char* name, const char* text);
// An integer spin without arrow-key stepping unless `style` says so; its text is `initial`.
wxSpinCtrl* new_tw_spin(wxWindow* parent, long id, const char* name, int min, int max, int initial,
                        long style = 0, const wxSize& size = wxDefaultSize);
// A decimal spin with arrow-key stepping.
wxSpinCtrlDouble* new_tw_double_spin(wxWindow* parent, long id, const char* name, double min, double max,
                                     double initial, double step, unsigned digits);
// Rows of a label and an integer spin each (no arrow-key stepping), built in the order given.
struct tw_spin_row {
    wxSpinCtrl** spin;
    long label_id;
    const char* label_name;
    const char* text;
    long spin_id;
    const char* spin_name;
    int min, max, initial;
};
void add_tw_spin_rows(const tw_page& page, std::initializer_list<tw_spin_row> rows);
// A choice with its items (translated) in value order and no selection.
wxChoice* new_tw_choice(wxWindow* parent, long id, const char* name, std::initializer_list<const char*> items,
                        const wxSize& size = wxDefaultSize);

// A choice's selection from a record value (-1: no item), and its selection for the store (-1 when
// it shows none).
void set_tw_choice(wxChoice* choice, int selection);
int tw_choice_value(const wxChoice* choice);

// Record texts hold one byte per character.
wxString tw_text_from_record(const std::string& bytes);
// The box's text as one byte per character; a text with a character no byte stands for gives the
// empty text.
std::string tw_text_for_record(const wxString& text);
// Sets a text box's value. A stored text longer than the box's typing limit still shows whole (the
// toolkit would cut it), so an unchanged save writes it back unchanged.
void set_tw_text(wxTextCtrl* box, const wxString& text, unsigned long typing_limit);
