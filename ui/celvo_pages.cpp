// The balancer value pages of celvo_notebook, "Main" and "Advanced".
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <iterator>

#include "mainwindow/tarnwell_frame.h"
#include "ui/value_page_rows.h"

namespace {

// Value labels are 14 pixels high; the width of -1 leaves the toolkit to size each one to its
// text.
const wxSize label_14(-1, 14);

// Until the display first fills or clears them, the boxes stay empty and enabled and the gauges
// half full.
wxPanel* build_page(wxNotebook* notebook, long id, const char* name, const char* text, const value_row* rows,
                    size_t count) {
    // Rows go into one vertical sizer in array order, so the order of a row array is the order on
    // screen, top to bottom. The filled sizer and the tab text then go to add_value_page.
    wxScrolledWindow* page = new_value_page(notebook, id, name);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    for (size_t i = 0; i < count; ++i) {
        add_value_row(page, sizer, rows[i]);
    }
    add_value_page(notebook, page, sizer, text);
    return page;
}

}  // namespace

void tarnwellFrame::BuildCelvoPages() {
    // Each entry gives, in order, the label, its text, the label size, the gauge, the value box
    // and the box size. The string literals around the escaped bytes are split because a \x escape
    // takes every hex digit that follows it, and "C" is a hex digit.
    const value_row main_rows[] = {
        {VALUE_ROW_CTRL(statictext6, ID_STATICTEXT6), "Cell Voltage [V]", label_14,
         VALUE_ROW_CTRL(gauge1, ID_GAUGE1), VALUE_ROW_CTRL(textctrl_cell_voltage, ID_TEXTCTRL_CELL_VOLTAGE),
         wxDefaultSize},
        {VALUE_ROW_CTRL(statictext7, ID_STATICTEXT7), "Cell Voltage Max. [V]", label_14,
         VALUE_ROW_CTRL(gauge2, ID_GAUGE2), VALUE_ROW_CTRL(textctrl7, ID_TEXTCTRL7), wxDefaultSize},
        {VALUE_ROW_CTRL(statictext8, ID_STATICTEXT8), "Cell Voltage Min. [V]", label_14,
         VALUE_ROW_CTRL(gauge3, ID_GAUGE3), VALUE_ROW_CTRL(textctrl8, ID_TEXTCTRL8), wxDefaultSize},
        {VALUE_ROW_CTRL(statictext9, ID_STATICTEXT9),
         "Cell Temperature [\xC2\xB0"
         "C]",
         label_14, VALUE_ROW_CTRL(gauge4, ID_GAUGE4), VALUE_ROW_CTRL(textctrl9, ID_TEXTCTRL9), wxDefaultSize},
        {VALUE_ROW_CTRL(statictext10, ID_STATICTEXT10),
         "Cell Temp. Max [\xC2\xB0"
         "C]",
         label_14, VALUE_ROW_CTRL(gauge5, ID_GAUGE5), VALUE_ROW_CTRL(textctrl10, ID_TEXTCTRL10),
         wxDefaultSize},
        {VALUE_ROW_CTRL(statictext11, ID_STATICTEXT11),
         "Cell Temp. Min [\xC2\xB0"
         "C]",
         label_14, VALUE_ROW_CTRL(gauge6, ID_GAUGE6), VALUE_ROW_CTRL(textctrl11, ID_TEXTCTRL11),
         wxDefaultSize},
        {VALUE_ROW_CTRL(statictext4, ID_STATICTEXT4), "Bypass [0-255]", label_14,
         VALUE_ROW_CTRL(gauge7, ID_GAUGE7), VALUE_ROW_CTRL(textctrl4, ID_TEXTCTRL4), wxDefaultSize},
    };
    // std::size counts the array, so a row added above needs no other change. The returned page is
    // kept in panel9.
    panel9 = build_page(celvo_notebook, ID_PANEL9, "ID_PANEL9", "Main", main_rows, std::size(main_rows));

    // These rows have no gauge. Only the "Voltage Shutdown" box has a fixed size, 100 x 20; the
    // others keep the default.
    const value_row advanced_rows[] = {
        {VALUE_ROW_CTRL(statictext15, ID_STATICTEXT15), "Delay Counter", label_14, VALUE_ROW_NO_GAUGE,
         VALUE_ROW_CTRL(textctrl14, ID_TEXTCTRL14), wxDefaultSize},
        {VALUE_ROW_CTRL(statictext16, ID_STATICTEXT16), "Mode", label_14, VALUE_ROW_NO_GAUGE,
         VALUE_ROW_CTRL(textctrl15, ID_TEXTCTRL15), wxDefaultSize},
        {VALUE_ROW_CTRL(statictext13, ID_STATICTEXT13), "Temp Shutdown", label_14, VALUE_ROW_NO_GAUGE,
         VALUE_ROW_CTRL(textctrl12, ID_TEXTCTRL12), wxDefaultSize},
        {VALUE_ROW_CTRL(statictext20, ID_STATICTEXT20), "Voltage Shutdown", label_14, VALUE_ROW_NO_GAUGE,
         VALUE_ROW_CTRL(textctrl19, ID_TEXTCTRL19), wxSize(100, 20)},
        {VALUE_ROW_CTRL(statictext17, ID_STATICTEXT17), "LVP State", label_14, VALUE_ROW_NO_GAUGE,
         VALUE_ROW_CTRL(textctrl16, ID_TEXTCTRL16), wxDefaultSize},
        {VALUE_ROW_CTRL(statictext19, ID_STATICTEXT19), "OVP State", label_14, VALUE_ROW_NO_GAUGE,
         VALUE_ROW_CTRL(textctrl18, ID_TEXTCTRL18), wxDefaultSize},
    };
    // The page is kept in panel10.
    panel10 = build_page(celvo_notebook, ID_PANEL10, "ID_PANEL10", "Advanced", advanced_rows,
                         std::size(advanced_rows));
}
