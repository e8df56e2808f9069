// Rows of the value pages: a label, an optional gauge and a value box side by side, as both device
// notebooks lay them out.
#pragma once

#include <wx/gdicmn.h>

class wxFont;
class wxNotebook;
class wxScrolledWindow;
class wxGauge;
class wxSizer;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

struct value_row {
    wxStaticText** label;
    long label_id;
    const char* label_name;
    const char* text;  // UTF-8, passed through the translation lookup
    wxSize label_size;
    wxGauge** gauge;  // null: the row has no gauge
    long gauge_id;
    const char* gauge_name;
    wxTextCtrl** box;
    long box_id;
    const char* box_name;
    wxSize box_size;
    long box_style = 0;
    int label_proportion = 1;
    int box_proportion = 1;
    int gauge_start = 50;
};

// The value boxes' text colour.
wxColour value_text_colour();

// A value page. GTK draws controls taller than the sizes of the page tables, so a page whose rows do
// not fit the window's height scrolls instead of squeezing them.
wxScrolledWindow* new_value_page(wxNotebook* notebook, long id, const char* name);
// Sets `sizer` on the page and appends the page to its notebook with `text` (translated).
void add_value_page(wxNotebook* notebook, wxScrolledWindow* page, wxSizer* sizer, const char* text);

// Creates the row's widgets on `page` and adds the row to `page_sizer`. `font`, when given, is set on
// the label and the value box; gauges are 100 x gauge_height pixels.
void add_value_row(wxWindow* page, wxSizer* page_sizer, const value_row& row, int gauge_height = 20,
                   const wxFont* font = nullptr);

// A row's widget pointer, control id and the id's name (the window name).
#define VALUE_ROW_CTRL(member, id) &member, id, #id
#define VALUE_ROW_NO_GAUGE nullptr, 0, nullptr
