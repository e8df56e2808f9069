#include "ui/value_page_rows.h"

#include <wx/font.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

wxColour value_text_colour() {
    return wxColour(0, 128, 0);
}

namespace {

// GTK draws text taller than the small sizes of the page tables: a widget keeps the table's width
// but never gets less height than its text needs, so nothing is clipped.
wxSize at_least_text_height(wxWindow* window, const wxSize& size) {
    if (size.y == wxDefaultCoord) {
        return size;
    }
    return wxSize(size.x, std::max(size.y, window->GetBestSize().y));
}

// A row whose minimum width is what its widgets need side by side. The box sizer's own minimum also
// keeps their proportions, which with GTK's wider labels and boxes would make every page wider than
// the window's default size; when laying out, the box sizer gives each widget at least its minimum
// anyway.
class value_row_sizer : public wxBoxSizer {
  public:
    value_row_sizer() : wxBoxSizer(wxHORIZONTAL) {}

    wxSize CalcMin() override {
        const wxSize with_proportions = wxBoxSizer::CalcMin();  // also sums the proportions for the layout
        int width = 0;
        for (const wxSizerItem* item : GetChildren()) {
            if (item->IsShown()) {
                width += item->GetMinSizeWithBorder().x;
            }
        }
        return wxSize(width, with_proportions.y);
    }
};

}  // namespace

wxScrolledWindow* new_value_page(wxNotebook* notebook, long id, const char* name) {
    return new wxScrolledWindow(notebook, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxVSCROLL,
                                name);
}

void add_value_page(wxNotebook* notebook, wxScrolledWindow* page, wxSizer* sizer, const char* text) {
    page->SetSizer(sizer);
    page->SetScrollRate(0, 5);  // up and down only: rows always take the page's width
    page->FitInside();
    notebook->AddPage(page, wxGetTranslation(wxString::FromUTF8(text)), false);
}

void add_value_row(wxWindow* page, wxSizer* page_sizer, const value_row& row, int gauge_height,
                   const wxFont* font) {
    wxBoxSizer* row_sizer = new value_row_sizer();
    // Horizontal centring means nothing in a row; only vertical centring applies.
    const int flags = wxALL | wxALIGN_CENTER_VERTICAL;

    wxStaticText* label = new wxStaticText(page, row.label_id, wxGetTranslation(wxString::FromUTF8(row.text)),
                                           wxDefaultPosition, wxDefaultSize, 0, row.label_name);
    if (font) {
        label->SetFont(*font);
    }
    label->SetInitialSize(at_least_text_height(label, row.label_size));
    *row.label = label;
    row_sizer->Add(label, row.label_proportion, flags, 1);

    if (row.gauge) {
        wxGauge* gauge = new wxGauge(page, row.gauge_id, 100, wxDefaultPosition, wxSize(100, gauge_height), 0,
                                     wxDefaultValidator, row.gauge_name);
        gauge->SetValue(row.gauge_start);
        *row.gauge = gauge;
        row_sizer->Add(gauge, 2, flags, 1);
    }

    wxTextCtrl* box = new wxTextCtrl(page, row.box_id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     row.box_style, wxDefaultValidator, row.box_name);
    box->SetForegroundColour(value_text_colour());
    if (font) {
        box->SetFont(*font);
    }
    box->SetInitialSize(at_least_text_height(box, row.box_size));
    *row.box = box;
    row_sizer->Add(box, row.box_proportion, flags, 1);

    page_sizer->Add(row_sizer, 1, wxALL | wxEXPAND, 1);
}
