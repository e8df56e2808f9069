// The charge-controller value pages of tarnwell_notebook, "Main" to "Log".
#include <wx/font.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <iterator>
#include <string>

#include "mainwindow/tarnwell_frame.h"
#include "ui/value_page_rows.h"

namespace {

using Frame = tarnwellFrame;

// A width of -1 leaves the label's width to the default, and fixes only its height at 14 pixels.
const wxSize label_14(-1, 14);

// Calls add_value_row once for each entry, in array order, with the same gauge height and font for
// every row. count must not exceed the number of entries in rows.
void add_rows(wxWindow* page, wxSizer* sizer, const value_row* rows, size_t count, int gauge_height = 20,
              const wxFont* font = nullptr) {
    for (size_t i = 0; i < count; ++i) {
        add_value_row(page, sizer, rows[i], gauge_height, font);
    }
}

}  // namespace

// Each block creates one notebook page with new_value_page, keeps its pointer in a panel member,
// builds a local row table, and hands the page and its sizer to add_value_page with the tab title.
// The blocks run in this order: Main, Setpoints, Counters, GPS, Advanced, Errors/Warnings, BMS,
// Diversion, Lighting, Log. Log is the exception: it is a plain panel added straight to the
// notebook.
void tarnwellFrame::BuildTarnwellPages() {
    // "Main"
    {
        wxScrolledWindow* page = new_value_page(tarnwell_notebook, ID_PANEL2, "ID_PANEL2");
        panel2 = page;
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        // Each entry gives, in order, the label control and id, the label text and size, the gauge
        // (or none), the value box and id, and the box size. Any further numbers fill the
        // remaining value_row fields. The two mode rows have no gauge and a fixed 320x20 box. The
        // Input Power value goes into textctrl1.
        const value_row rows[] = {
            {VALUE_ROW_CTRL(lbl_charger_mode, ID_LBL_CHARGER_MODE), "Charger Mode:", label_14,
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(txt_charger_mode, ID_TXT_CHARGER_MODE), wxSize(320, 20), 0, 1,
             3},
            {VALUE_ROW_CTRL(lbl_output_mode, ID_LBL_OUTPUT_MODE), "Output Mode:", label_14,
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(txt_output_mode, ID_TXT_OUTPUT_MODE), wxSize(320, 20), 0, 1,
             3},
            {VALUE_ROW_CTRL(lbl_ubat, ID_LBL_UBAT), "Batterie Voltage [V]", label_14,
             VALUE_ROW_CTRL(gauge_ubat, ID_GAUGE_UBAT), VALUE_ROW_CTRL(txt_ubat, ID_TXT_UBAT), wxDefaultSize,
             0, 1, 1, 99},
            {VALUE_ROW_CTRL(lbl_current_batterie_in, ID_LBL_CURRENT_BATTERIE_IN), "Batt. In Current [A]",
             label_14, VALUE_ROW_CTRL(gauge_current_batterie_in, ID_GAUGE_CURRENT_BATTERIE_IN),
             VALUE_ROW_CTRL(txt_current_batterie_in, ID_TXT_CURRENT_BATTERIE_IN), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_uin, ID_LBL_UIN), "Input Voltage [V]", label_14,
             VALUE_ROW_CTRL(gauge_uin, ID_GAUGE_UIN), VALUE_ROW_CTRL(txt_uin, ID_TXT_UIN), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_current_out, ID_LBL_CURRENT_OUT), "Output Current [A]", label_14,
             VALUE_ROW_CTRL(gauge_current_out, ID_GAUGE_CURRENT_OUT),
             VALUE_ROW_CTRL(txt_current_out, ID_TXT_CURRENT_OUT), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_power_out, ID_LBL_POWER_OUT), "Output Power [W]", label_14,
             VALUE_ROW_CTRL(gauge_power_out, ID_GAUGE_POWER_OUT),
             VALUE_ROW_CTRL(txt_power_out, ID_TXT_POWER_OUT), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_power_input, ID_LBL_POWER_INPUT), "Input Power [W]", label_14,
             VALUE_ROW_CTRL(gauge_power_input, ID_GAUGE_POWER_INPUT), VALUE_ROW_CTRL(textctrl1, ID_TEXTCTRL1),
             wxDefaultSize},
        };
        // std::size counts the entries at compile time, so adding or removing a row in the table
        // needs no other change.
        add_rows(page, sizer, rows, std::size(rows));
        add_value_page(tarnwell_notebook, page, sizer, "Main");
    }

    // "Setpoints": the rows sit in a box of their own.
    {
        wxScrolledWindow* page = new_value_page(tarnwell_notebook, ID_PANEL3, "ID_PANEL3");
        // panel3 must point at this page before the next statement, which creates the static box
        // with panel3 as its parent.
        panel3 = page;
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        // Unlike the other pages, this title is put through wxGetTranslation here, before it
        // reaches the static box.
        wxStaticBoxSizer* box = new wxStaticBoxSizer(
            wxHORIZONTAL, panel3,
            wxGetTranslation("Calculated Setpoints (temperature and current compensated)"));
        wxBoxSizer* rows_sizer = new wxBoxSizer(wxVERTICAL);
        // The temperature label's literal is split after the hex escape because a hex escape takes
        // every following hex digit. Written in one piece, the C would become part of the escape.
        // The label widths in this table vary (150, 50 and 127) while the heights stay at 14.
        const value_row rows[] = {
            {VALUE_ROW_CTRL(lbl_temperature_batterie, ID_LBL_TEMPERATURE_BATTERIE),
             "Batterie Temperature [\xC2\xB0"
             "C]",
             wxSize(150, 14), VALUE_ROW_NO_GAUGE,
             VALUE_ROW_CTRL(txt_temperature_batterie, ID_TXT_TEMPERATURE_BATTERIE), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_absorption_voltage, ID_LBL_ABSORPTION_VOLTAGE), "Absorption Voltage [V]",
             wxSize(50, 14), VALUE_ROW_NO_GAUGE,
             VALUE_ROW_CTRL(text_absorption_voltage, ID_TEXT_ABSORPTION_VOLTAGE), wxDefaultSize},
            {VALUE_ROW_CTRL(statictext1, ID_STATICTEXT1), "Absorption Exit  Voltage [V]", wxSize(50, 14),
             VALUE_ROW_NO_GAUGE,
             VALUE_ROW_CTRL(text_absorption_exit_voltage, ID_TEXT_ABSORPTION_EXIT_VOLTAGE), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_float_voltage, ID_LBL_FLOAT_VOLTAGE), "Float Voltage [V]", wxSize(50, 14),
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(text_float_voltage, ID_TEXT_FLOAT_VOLTAGE), wxDefaultSize},
            {VALUE_ROW_CTRL(statictext2, ID_STATICTEXT2), "Float Exit Voltage [V]", wxSize(50, 14),
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(text_float_exit_voltage, ID_TEXT_FLOAT_EXIT_VOLTAGE),
             wxDefaultSize},
            {VALUE_ROW_CTRL(statictext3, ID_STATICTEXT3), "Equalize Voltage [V]", wxSize(50, 14),
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(text_equalize_voltage, ID_TEXT_EQUALIZE_VOLTAGE),
             wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_cutoff_voltage, ID_LBL_CUTOFF_VOLTAGE), "Low Voltage Disconnect [V]",
             wxSize(50, 14), VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(text_cutoff_voltage, ID_TEXT_CUTOFF_VOLTAGE),
             wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_cutoff_recovery, ID_LBL_CUTOFF_RECOVERY), "Low Voltage Reconnect [V]",
             wxSize(127, 14), VALUE_ROW_NO_GAUGE,
             VALUE_ROW_CTRL(text_cutoff_recovery_voltage, ID_TEXT_CUTOFF_RECOVERY_VOLTAGE), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_batt_current_limit, ID_LBL_BATT_CURRENT_LIMIT), "Batt. Current Limit [A]",
             wxSize(127, 14), VALUE_ROW_NO_GAUGE,
             VALUE_ROW_CTRL(text_batt_current_limit, ID_TEXT_BATT_CURRENT_LIMIT), wxDefaultSize},
        };
        // The rows go into rows_sizer, which sits inside the box. Both the box and rows_sizer are
        // added with proportion 1 and wxEXPAND and no border, so the box fills the page.
        add_rows(page, rows_sizer, rows, std::size(rows));
        box->Add(rows_sizer, 1, wxEXPAND, 0);
        sizer->Add(box, 1, wxEXPAND, 0);
        add_value_page(tarnwell_notebook, page, sizer, "Setpoints");
    }

    // "Counters"
    {
        wxScrolledWindow* page = new_value_page(tarnwell_notebook, ID_PANEL4, "ID_PANEL4");
        panel4 = page;
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        // Every label and value box here uses the default size, so each sizes itself from its
        // text.
        const value_row rows[] = {
            {VALUE_ROW_CTRL(lbl_power_in_today, ID_LBL_POWER_IN_TODAY), "Power In Today  [Wh]", wxDefaultSize,
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(text_power_in_today, ID_TEXT_POWER_IN_TODAY), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_power_in_yesterday, ID_LBL_POWER_IN_YESTERDAY), "Power In Yesterday [Wh]",
             wxDefaultSize, VALUE_ROW_NO_GAUGE,
             VALUE_ROW_CTRL(text_power_in_yesterday, ID_TEXT_POWER_IN_YESTERDAY), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_power_in_total, ID_LBL_POWER_IN_TOTAL), "Power In Total [Wh]", wxDefaultSize,
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(text_power_in_total, ID_TEXT_POWER_IN_TOTAL), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_power_out_today, ID_LBL_power_out_today), "Power Out Today [Wh]",
             wxDefaultSize, VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(text_power_out_today, ID_TEXT_POWER_OUT_TODAY),
             wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_power_out_yesterday, ID_LBL_POWER_OUT_YESTERDAY), "Power Out Yesterday [Wh]",
             wxDefaultSize, VALUE_ROW_NO_GAUGE,
             VALUE_ROW_CTRL(text_power_out_yesterday, ID_TEXT_POWER_OUT_YESTERDAY), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_power_out_total, ID_LBL_POWER_OUT_TOTAL), "Power Out Total [Wh]",
             wxDefaultSize, VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(text_power_out_total, ID_TEXT_POWER_OUT_TOTAL),
             wxDefaultSize},
        };
        add_rows(page, sizer, rows, std::size(rows));
        add_value_page(tarnwell_notebook, page, sizer, "Counters");
    }

    // "GPS"
    {
        wxScrolledWindow* page = new_value_page(tarnwell_notebook, ID_PANEL8, "ID_PANEL8");
        panel8 = page;
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        // The longitude value goes into textctrl2/ID_TEXTCTRL2, while the latitude and altitude
        // values use their own named members.
        const value_row rows[] = {
            {VALUE_ROW_CTRL(lbl_gps_longtitude, ID_LBL_GPS_LONGTITUDE), "Longtitude", wxDefaultSize,
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(textctrl2, ID_TEXTCTRL2), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_gps_latitude, ID_LBL_GPS_LATITUDE), "Latitude", wxDefaultSize,
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(text_gps_latitude, ID_TEXT_GPS_LATITUDE), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_gps_altitude, ID_LBL_GPS_altitude), "Altitude", wxDefaultSize,
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(text_gps_altitude, ID_TEXT_GPS_ALTITUDE), wxDefaultSize},
        };
        add_rows(page, sizer, rows, std::size(rows));
        add_value_page(tarnwell_notebook, page, sizer, "GPS");
    }

    // "Advanced"
    {
        wxScrolledWindow* page = new_value_page(tarnwell_notebook, ID_PANEL7, "ID_PANEL7");
        panel7 = page;
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        // Only the four input rows here carry a gauge. They share the same trailing fields, so
        // they are laid out alike.
        const value_row rows[] = {
            {VALUE_ROW_CTRL(statictext44, ID_STATICTEXT44), "Device Temperature:", wxDefaultSize,
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(textctrl_device_temperature, ID_TEXTCTRL_DEVICE_TEMPERATURE),
             wxDefaultSize},
            {VALUE_ROW_CTRL(statictext49, ID_STATICTEXT49), "Reset Flags", wxDefaultSize, VALUE_ROW_NO_GAUGE,
             VALUE_ROW_CTRL(textctrl_reset_flags, ID_TEXTCTRL_RESET_FLAGS), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_current_batterie, ID_LBL_CURRENT_BATTERIE), "Batterie Current",
             wxSize(121, 14), VALUE_ROW_NO_GAUGE,
             VALUE_ROW_CTRL(txt_batterie_current, ID_TXT_BATTERIE_CURRENT), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_batt_ah_counter, ID_LBL_BATT_AH_COUNTER), "Batterie Ah Counter [Ah]",
             label_14, VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(text_batt_ah_counter, ID_TEXT_BATT_AH_COUNTER),
             wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_pwm, ID_LBL_PWM), "PWM [0 - 1023]", label_14, VALUE_ROW_NO_GAUGE,
             VALUE_ROW_CTRL(text_pwm, ID_TEXT_PWM), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_mpp_pwm, ID_LBL_MPP_PWM), "MPP PWM [0 - 1023]", label_14, VALUE_ROW_NO_GAUGE,
             VALUE_ROW_CTRL(textctrl3, ID_TEXTCTRL3), wxDefaultSize},
            {VALUE_ROW_CTRL(lbl_input1, ID_LBL_INPUT1), "Input 1", label_14,
             VALUE_ROW_CTRL(gauge_input1, ID_GAUGE_INPUT1), VALUE_ROW_CTRL(text_input1, ID_TEXT_INPUT1),
             wxDefaultSize, 0, 3, 1},
            {VALUE_ROW_CTRL(lbl_input_2, ID_LBL_INPUT_2), "Input 2", label_14,
             VALUE_ROW_CTRL(gauge_input2, ID_GAUGE_INPUT2), VALUE_ROW_CTRL(text_input2, ID_TEXT_INPUT2),
             wxDefaultSize, 0, 3, 1},
            {VALUE_ROW_CTRL(lbl_input3, ID_LBL_INPUT3), "Input 3", label_14,
             VALUE_ROW_CTRL(gauge_input3, ID_GAUGE_INPUT3), VALUE_ROW_CTRL(text_input3, ID_TEXT_INPUT3),
             wxDefaultSize, 0, 3, 1},
            {VALUE_ROW_CTRL(lbl_input4, ID_LBL_INPUT4), "Input 4", label_14,
             VALUE_ROW_CTRL(gauge_input4, ID_GAUGE_INPUT4), VALUE_ROW_CTRL(text_input4, ID_TEXT_INPUT4),
             wxDefaultSize, 0, 3, 1},
        };
        add_rows(page, sizer, rows, std::size(rows));
        add_value_page(tarnwell_notebook, page, sizer, "Advanced");
    }

    // "Errors/Warnings"
    {
        wxScrolledWindow* page = new_value_page(tarnwell_notebook, ID_PANEL5, "ID_PANEL5");
        panel5 = page;
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        // Only the Device Temperature Protection row passes an extra wxTE_READONLY after its box
        // size; every other row leaves that field at its default.
        const value_row rows[] = {
            {VALUE_ROW_CTRL(statictext18, ID_STATICTEXT18), "LVP (Low Voltage Protection)", wxSize(150, 14),
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(textctrl_lvp, ID_TEXTCTRL_LVP), wxDefaultSize},
            {VALUE_ROW_CTRL(statictext21, ID_STATICTEXT21), "UVP (Under Voltage Protection)", wxSize(50, 14),
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(textctrl_uvp, ID_TEXTCTRL_UVP), wxDefaultSize},
            {VALUE_ROW_CTRL(statictext22, ID_STATICTEXT22), "HVP (High Voltage Protection)", wxSize(50, 14),
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(textctrl_ovp, ID_TEXTCTRL_OVP), wxDefaultSize},
            {VALUE_ROW_CTRL(statictext23, ID_STATICTEXT23), "C-OVP (Cell Over Voltage Protection",
             wxSize(50, 14), VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(textctrl_c_ovp, ID_TEXTCTRL_C_OVP),
             wxDefaultSize},
            {VALUE_ROW_CTRL(statictext24, ID_STATICTEXT24), "C-LVP (Cell Low Voltage Protection)",
             wxSize(50, 14), VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(textctrl_c_lvp, ID_TEXTCTRL_C_LVP),
             wxDefaultSize},
            {VALUE_ROW_CTRL(statictext25, ID_STATICTEXT25), "Device Temperature Protection", wxSize(50, 14),
             VALUE_ROW_NO_GAUGE,
             VALUE_ROW_CTRL(textctrl_device_temp_protect, ID_TEXTCTRL_DEVICE_TEMP_PROTECT), wxDefaultSize,
             wxTE_READONLY},
            {VALUE_ROW_CTRL(statictext26, ID_STATICTEXT26), "Batterie Temperature Protection", wxSize(50, 14),
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(textctrl_batt_temp_protect, ID_TEXTCTRL_BATT_TEMP_PROTECT),
             wxDefaultSize},
            {VALUE_ROW_CTRL(statictext27, ID_STATICTEXT27), "Temperature Sensor Error", wxSize(127, 14),
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(textctrl_temp_sensor_error, ID_TEXTCTRL_TEMP_SENSOR_ERROR),
             wxDefaultSize},
            {VALUE_ROW_CTRL(statictext28, ID_STATICTEXT28), "HIV (High Input Voltage Warning)",
             wxSize(127, 14), VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(textctrl_hiv, ID_TEXTCTRL_HIV),
             wxDefaultSize},
            {VALUE_ROW_CTRL(statictext47, ID_STATICTEXT47), "Current Limit", wxSize(127, 14),
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(textctrl_current_limit, ID_TEXTCTRL_CURRENT_LIMIT),
             wxDefaultSize},
            {VALUE_ROW_CTRL(statictext5, ID_STATICTEXT5), "Communication Error", wxSize(127, 14),
             VALUE_ROW_NO_GAUGE,
             VALUE_ROW_CTRL(textctrl_communication_error, ID_TEXTCTRL_COMMUNICATION_ERROR), wxDefaultSize},
        };
        add_rows(page, sizer, rows, std::size(rows));
        add_value_page(tarnwell_notebook, page, sizer, "Errors/Warnings");
    }

    // "BMS": one row per cell, in a smaller font.
    {
        // Builds its 16 rows in a loop instead of a table. cell_labels, cell_gauges and cell_texts
        // are indexed by k, as are the four id and name arrays below. Entry k of each array
        // belongs to cell k+1, so an entry reordered in one array must be reordered in all of
        // them.
        wxScrolledWindow* page = new_value_page(tarnwell_notebook, ID_PANEL11, "ID_PANEL11");
        panel11 = page;
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        // One 8-point font is shared by every cell row through a pointer. It stays alive until the
        // end of this block, which is after the last add_value_row call.
        const wxFont font(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial");
        const long label_ids[16] = {ID_LABEL_U_CELL1, ID_STATICTEXT29, ID_STATICTEXT45, ID_STATICTEXT30,
                                    ID_STATICTEXT31,  ID_STATICTEXT32, ID_STATICTEXT33, ID_STATICTEXT34,
                                    ID_STATICTEXT35,  ID_STATICTEXT36, ID_STATICTEXT37, ID_STATICTEXT38,
                                    ID_STATICTEXT39,  ID_STATICTEXT40, ID_STATICTEXT41, ID_STATICTEXT42};
        // These names are matched to label_ids by position, including entry 2, which is
        // ID_STATICTEXT45.
        const char* const label_names[16] = {
            "ID_LABEL_U_CELL1", "ID_STATICTEXT29", "ID_STATICTEXT45", "ID_STATICTEXT30",
            "ID_STATICTEXT31",  "ID_STATICTEXT32", "ID_STATICTEXT33", "ID_STATICTEXT34",
            "ID_STATICTEXT35",  "ID_STATICTEXT36", "ID_STATICTEXT37", "ID_STATICTEXT38",
            "ID_STATICTEXT39",  "ID_STATICTEXT40", "ID_STATICTEXT41", "ID_STATICTEXT42"};
        const long gauge_ids[16] = {ID_GAUGE_CELL1,  ID_GAUGE_CELL2,  ID_GAUGE_CELL3,  ID_GAUGE_CELL4,
                                    ID_GAUGE_CELL5,  ID_GAUGE_CELL6,  ID_GAUGE_CELL7,  ID_GAUGE_CELL8,
                                    ID_GAUGE_CELL9,  ID_GAUGE_CELL10, ID_GAUGE_CELL11, ID_GAUGE_CELL12,
                                    ID_GAUGE_CELL13, ID_GAUGE_CELL14, ID_GAUGE_CELL15, ID_GAUGE_CELL16};
        const long box_ids[16] = {
            ID_TEXTCTRL_CELL1,  ID_TEXTCTRL_CELL2,  ID_TEXTCTRL_CELL3,  ID_TEXTCTRL_CELL4,
            ID_TEXTCTRL_CELL5,  ID_TEXTCTRL_CELL6,  ID_TEXTCTRL_CELL7,  ID_TEXTCTRL_CELL8,
            ID_TEXTCTRL_CELL9,  ID_TEXTCTRL_CELL10, ID_TEXTCTRL_CELL11, ID_TEXTCTRL_CELL12,
            ID_TEXTCTRL_CELL13, ID_TEXTCTRL_CELL14, ID_TEXTCTRL_CELL15, ID_TEXTCTRL_CELL16};
        for (int k = 0; k < 16; ++k) {
            // For k = 0 this gives "Cell 1 [V]", "ID_GAUGE_CELL1" and "ID_TEXTCTRL_CELL1"; for k =
            // 15 it gives the names ending in 16.
            const std::string text = "Cell " + std::to_string(k + 1) + " [V]";
            const std::string gauge_name = "ID_GAUGE_CELL" + std::to_string(k + 1);
            const std::string box_name = "ID_TEXTCTRL_CELL" + std::to_string(k + 1);
            // The row holds c_str pointers into the three strings of this iteration. They are
            // valid only until the iteration ends, so the row must be handed to add_value_row
            // before then, as the next line does.
            const value_row row{&cell_labels[k], label_ids[k],    label_names[k],   text.c_str(),
                                wxSize(-1, 15),  &cell_gauges[k], gauge_ids[k],     gauge_name.c_str(),
                                &cell_texts[k],  box_ids[k],      box_name.c_str(), wxSize(100, 15)};
            // The gauge height of 15 matches the 15-pixel height given to the label and the value
            // box in this row.
            add_value_row(page, sizer, row, 15, &font);
        }
        add_value_page(tarnwell_notebook, page, sizer, "BMS");
    }

    // "Diversion"
    {
        // A single row, with a fixed 45x20 value box and no gauge.
        wxScrolledWindow* page = new_value_page(tarnwell_notebook, ID_PANEL12, "ID_PANEL12");
        panel12 = page;
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        const value_row rows[] = {
            {VALUE_ROW_CTRL(statictext50, ID_STATICTEXT50), "Diversion Out PWM", wxDefaultSize,
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(textctrl_diversion_out, ID_TEXTCTRL_DIVERSION_OUT),
             wxSize(45, 20)},
        };
        add_rows(page, sizer, rows, std::size(rows));
        add_value_page(tarnwell_notebook, page, sizer, "Diversion");
    }

    // "Lighting"
    {
        // Two rows, each with the same fixed 45x20 value box as the Diversion page and no gauge.
        wxScrolledWindow* page = new_value_page(tarnwell_notebook, ID_PANEL13, "ID_PANEL13");
        panel13 = page;
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        const value_row rows[] = {
            {VALUE_ROW_CTRL(statictext51, ID_STATICTEXT51), "Current Output Power (PWM)", wxDefaultSize,
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(textctrl_sl_output_power, ID_TEXTCTRL_SL_OUTPUT_POWER),
             wxSize(45, 20)},
            {VALUE_ROW_CTRL(statictext52, ID_STATICTEXT52), "Low Power Mode", wxDefaultSize,
             VALUE_ROW_NO_GAUGE, VALUE_ROW_CTRL(textctrl_sl_low_power_mode, ID_TEXTCTRL_SL_LOW_POWER_MODE),
             wxSize(45, 20)},
        };
        add_rows(page, sizer, rows, std::size(rows));
        add_value_page(tarnwell_notebook, page, sizer, "Lighting");
    }

    // "Log": the station's own event list. The control scrolls by itself, so its size is only where
    // it starts: it never forces the window taller than its default size.
    {
        // A plain wxPanel rather than new_value_page, because the text control scrolls by itself.
        panel6 = new wxPanel(tarnwell_notebook, ID_PANEL6, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                             "ID_PANEL6");
        wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
        // 441x478 is only the starting size. The control is multi-line and read-only, with a
        // horizontal scroll bar, so long lines are not wrapped.
        station_log = new wxTextCtrl(panel6, ID_TEXT_STATION_LOG, wxEmptyString, wxDefaultPosition,
                                     wxSize(441, 478), wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL,
                                     wxDefaultValidator, "ID_TEXT_STATION_LOG");
        // A size passed to a wx constructor also becomes the control's minimum size. Without this
        // reset, SetSizeHints below would stop the panel from shrinking under 441x478.
        station_log->SetMinSize(wxSize(100, 100));
        station_log->SetForegroundColour(value_text_colour());
        station_log->SetFont(
            wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial"));
        // Proportion 1 with wxEXPAND lets the log fill the whole panel, less a 5-pixel border.
        sizer->Add(station_log, 1, wxALL | wxEXPAND, 5);
        panel6->SetSizer(sizer);
        sizer->Fit(panel6);
        sizer->SetSizeHints(panel6);
        // false adds the tab without selecting it, so the page shown when the frame opens does not
        // change.
        tarnwell_notebook->AddPage(panel6, wxGetTranslation("Log"), false);
    }
}
