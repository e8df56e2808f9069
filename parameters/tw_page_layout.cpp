/*
 * Helpers that create the wx controls of the parameter pages with an id, a window name and
 * translated text, and lay them out row by row. new_tw_page opens a panel with a vertical sizer,
 * the add_ functions append horizontal rows to it, and finish_tw_page attaches the sizer and fits
 * the panel. finish_tw_page must come last, because the fit and the size hints are worked out from
 * the rows present at that moment. The remaining functions convert choice selections to and from
 * -1, and record texts to and from ISO 8859-1 bytes.
 */
#include "parameters/tw_page_layout.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// Horizontal centring means nothing inside a row; only vertical centring applies.
constexpr int cell_flags = wxALL | wxALIGN_CENTER_VERTICAL;
// Rows are stretched to the page's width.
constexpr int row_flags = wxALL | wxEXPAND;
constexpr int border = 5;

// Every label, check-box text and choice item passes through here, so all of them are looked up in
// the translation catalogue.
wxString translated(const char* text) {
    if (!*text) {
        return wxString();  // the lookup of "" would give a catalogue's header
    }
    return wxGetTranslation(wxString::FromUTF8(text));
}

}  // namespace

tw_page new_tw_page(wxWindow* notebook, long id, const char* name) {
    tw_page page;
    // The panel is created as a child of the notebook.
    page.panel = new wxPanel(notebook, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, name);
    // The sizer is attached only in finish_tw_page; until then rows simply pile up in it.
    page.sizer = new wxBoxSizer(wxVERTICAL);
    return page;
}

wxPanel* finish_tw_page(const tw_page& page) {
    page.panel->SetSizer(page.sizer);
    page.sizer->Fit(page.panel);
    page.sizer->SetSizeHints(page.panel);
    return page.panel;
}

wxStaticText* new_tw_label(wxWindow* parent, long id, const char* name, const char* text) {
    return new wxStaticText(parent, id, translated(text), wxDefaultPosition, wxDefaultSize, 0, name);
}

void add_tw_row(const tw_page& page, wxWindow* label, std::initializer_list<wxWindow*> controls,
                int label_proportion, int control_proportion) {
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    // A null label is skipped, so a row can hold controls alone.
    if (label) {
        row->Add(label, label_proportion, cell_flags, border);
    }
    for (wxWindow* control : controls) {
        row->Add(control, control_proportion, cell_flags, border);
    }
    // Proportion 1 gives every row, filled or empty, an equal share of the page's height.
    page.sizer->Add(row, 1, row_flags, border);
}

void add_tw_empty_rows(const tw_page& page, int count) {
    for (int i = 0; i < count; ++i) {
        page.sizer->Add(new wxBoxSizer(wxHORIZONTAL), 1, row_flags, border);
    }
}

wxCheckBox* new_tw_check_box(wxWindow* parent, long id, const char* name, const char* text) {
    return new wxCheckBox(parent, id, translated(text), wxDefaultPosition, wxDefaultSize, 0,
                          wxDefaultValidator, name);
}

wxSpinCtrl* new_tw_spin(wxWindow* parent, long id, const char* name, int min, int max, int initial,
                        long style, const wxSize& size) {
    // The initial value is also passed as the text, so the entry shows it from the start.
    return new wxSpinCtrl(parent, id, wxString::Format("%d", initial), wxDefaultPosition, size, style, min,
                          max, initial, name);
}

void add_tw_spin_rows(const tw_page& page, std::initializer_list<tw_spin_row> rows) {
    for (const tw_spin_row& row : rows) {
        wxStaticText* label = new_tw_label(page.panel, row.label_id, row.label_name, row.text);
        *row.spin = new_tw_spin(page.panel, row.spin_id, row.spin_name, row.min, row.max, row.initial);
        add_tw_row(page, label, {*row.spin});
    }
}

wxSpinCtrlDouble* new_tw_double_spin(wxWindow* parent, long id, const char* name, double min, double max,
                                     double initial, double step, unsigned digits) {
    // The text is left empty; the value comes from `initial`.
    wxSpinCtrlDouble* spin = new wxSpinCtrlDouble(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                                  wxSP_ARROW_KEYS, min, max, initial, step, name);
    spin->SetDigits(digits);
    spin->InvalidateBestSize();  // the digits change the width the entry asks for
    return spin;
}

wxChoice* new_tw_choice(wxWindow* parent, long id, const char* name, std::initializer_list<const char*> items,
                        const wxSize& size) {
    // The choice is created empty and the items are appended one by one, so each item's index is
    // its position in the list.
    wxChoice* choice =
        new wxChoice(parent, id, wxDefaultPosition, size, 0, nullptr, 0, wxDefaultValidator, name);
    for (const char* item : items) {
        choice->Append(translated(item));
    }
    return choice;
}

void set_tw_choice(wxChoice* choice, int selection) {
    // The sign check comes before the cast to unsigned. A selection past the end, such as 7 in a
    // six-item choice, clears the selection instead of choosing an item.
    const bool listed = selection >= 0 && static_cast<unsigned>(selection) < choice->GetCount();
    choice->SetSelection(listed ? selection : wxNOT_FOUND);
}

int tw_choice_value(const wxChoice* choice) {
    const int selection = choice->GetSelection();
    // This is the single place where a choice with no selection becomes the record logic's -1.
    return selection == wxNOT_FOUND ? -1 : selection;
}

wxString tw_text_from_record(const std::string& bytes) {
    // Each byte becomes the character with the same code, so any byte string converts.
    return wxString(bytes.data(), wxConvISO8859_1, bytes.size());
}

std::string tw_text_for_record(const wxString& text) {
    const wxCharBuffer bytes = text.mb_str(wxConvISO8859_1);
    // A failed conversion is detected either by missing data, or by an empty result from a
    // non-empty text. Either case gives the empty string.
    if (!bytes.data() || (bytes.length() == 0 && !text.empty())) {
        return std::string();
    }
    return std::string(bytes.data(), bytes.length());
}

void set_tw_text(wxTextCtrl* box, const wxString& text, unsigned long typing_limit) {
    // Example: with a typing limit of 20 and a stored 24-character text, the limit becomes 24, so
    // the whole text fits.
    box->SetMaxLength(std::max<unsigned long>(typing_limit, text.length()));
    box->ChangeValue(text);
}
