// The main window: device tree, value pages, charts, communication log, menus and timers, and the
// logic of the running tool (start-up and shut-down, device list, settings file, poll timer, GSM
// listening server).
//
// Where things live (the layout in ui/, the logic in mainwindow/):
//   ui/main_frame_layout.cpp   construction (frame, sizers, tree, log, menus, bindings, closing steps)
//   ui/tree_images.cpp         BuildTreeImages: the device tree's pictures
//   ui/tarnwell_pages.cpp      BuildTarnwellPages: the charge-controller value pages
//   ui/celvo_pages.cpp         BuildCelvoPages: the balancer value pages
//   ui/chart_pages.cpp         BuildChartPages: "Plot 1" to "Plot 3"
//   mainwindow/tarnwell_frame_ids.cpp  the control ids, OutputCommandCode
//   mainwindow/display.cpp     UpdateDisplay, OnTreeSelectionChanged, EnableTarnwellValues,
//                              EnableCelvoValues, UpdateEventLog
//   mainwindow/chart_updates.cpp  UpdateBatteryChart, UpdateSolarChart, UpdateCellChart, ForgetShownDevice
//   mainwindow/communication_log.cpp  clearing the communication log, and when it is full
//   mainwindow/menu_commands.cpp  settings, output and user commands, parameter and firmware dialogs, About
//   mainwindow/device_list.cpp    adding, editing and deleting devices, their tree nodes, gateways
//   mainwindow/settings_file.cpp  loading and saving the settings file
//   mainwindow/poll.cpp        the poll timer, suspending and resuming it, WaitForDevicesIdle
//   mainwindow/startup.cpp     the start-up timer, MySQL connection and tables, the parameter pass
//   mainwindow/gsm_server.cpp  the GSM listening server and the modules' sockets
//   mainwindow/shutdown.cpp    the destructor, closing and quitting, handlers deferred while one runs
#pragma once

#include <mysql.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/socket.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <array>
#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "devices/connection_settings.h"
#include "devices/device_globals.h"
#include "link/device.h"
#include "mainwindow/frame_options.h"
#include "mainwindow/mysql_settings.h"

class Celvo;
class TW_Device;
class XYDynamicTimeDataset;
class XYDynamicTimeSerie;
class wxBoxSizer;
class wxButton;
class wxGauge;
class wxImageList;
class wxMenu;
class wxMenuItem;
class wxPanel;
class wxStaticBoxSizer;
class wxStaticText;
class wxStatusBar;
class wxTextCtrl;

// Fixed socket ids of the frame's static event table.
enum {
    ID_GSM_SERVER = 1276,
    ID_GSM_SOCKET = 1277,
};

// Tree item data: ties a device node to its device. The tree owns it; it does not own the device.
class MyITemData : public wxTreeItemData {
  public:
    explicit MyITemData(TW_Device* dev);
    explicit MyITemData(Celvo* dev);

    TW_Device* tw_device = nullptr;
    Celvo* celvo_device = nullptr;
    device* base_device = nullptr;
    device_type kind;
};

// Program-wide state of the main window. The list owns the devices; its order is the creation order,
// the poll order and the order of the device groups in the settings file.
using device_list_t = std::list<std::unique_ptr<device>>;
extern device_list_t g_device_list;
// The device served by the last poll tick; the list's end while the list is empty.
extern device_list_t::iterator g_poll_cursor;
extern MYSQL g_mysql;
extern wxTreeItemId g_root_item;
// Set while a WaitForDevicesIdle runs.
extern bool g_waiting_for_idle;

// The folder of the running program's file, with a trailing '/'.
wxString GetExeDirectory();

class tarnwellFrame : public wxFrame {
  public:
    tarnwellFrame(wxWindow* parent, wxWindowID id = -1, const frame_options& options = {});
    // Shut-down: timers stopped, MySQL closed, settings written, devices released.
    ~tarnwellFrame() override;

    // ---- control ids, allocated once at program start in this order ----
    static const long ID_TREECTRL1;
    static const long ID_lbl_CONNECT_STATUS;
    static const long ID_STATICTEXT14;
    // charge-controller page "Main"
    static const long ID_LBL_CHARGER_MODE;
    static const long ID_TXT_CHARGER_MODE;
    static const long ID_LBL_OUTPUT_MODE;
    static const long ID_TXT_OUTPUT_MODE;
    static const long ID_LBL_UBAT;
    static const long ID_GAUGE_UBAT;
    static const long ID_TXT_UBAT;
    static const long ID_LBL_CURRENT_BATTERIE_IN;
    static const long ID_GAUGE_CURRENT_BATTERIE_IN;
    static const long ID_TXT_CURRENT_BATTERIE_IN;
    static const long ID_LBL_UIN;
    static const long ID_GAUGE_UIN;
    static const long ID_TXT_UIN;
    static const long ID_LBL_CURRENT_OUT;
    static const long ID_GAUGE_CURRENT_OUT;
    static const long ID_TXT_CURRENT_OUT;
    static const long ID_LBL_POWER_OUT;
    static const long ID_GAUGE_POWER_OUT;
    static const long ID_TXT_POWER_OUT;
    static const long ID_LBL_POWER_INPUT;
    static const long ID_GAUGE_POWER_INPUT;
    static const long ID_TEXTCTRL1;
    static const long ID_PANEL2;
    // "Setpoints"
    static const long ID_LBL_TEMPERATURE_BATTERIE;
    static const long ID_TXT_TEMPERATURE_BATTERIE;
    static const long ID_LBL_ABSORPTION_VOLTAGE;
    static const long ID_TEXT_ABSORPTION_VOLTAGE;
    static const long ID_STATICTEXT1;
    static const long ID_TEXT_ABSORPTION_EXIT_VOLTAGE;
    static const long ID_LBL_FLOAT_VOLTAGE;
    static const long ID_TEXT_FLOAT_VOLTAGE;
    static const long ID_STATICTEXT2;
    static const long ID_TEXT_FLOAT_EXIT_VOLTAGE;
    static const long ID_STATICTEXT3;
    static const long ID_TEXT_EQUALIZE_VOLTAGE;
    static const long ID_LBL_CUTOFF_VOLTAGE;
    static const long ID_TEXT_CUTOFF_VOLTAGE;
    static const long ID_LBL_CUTOFF_RECOVERY;
    static const long ID_TEXT_CUTOFF_RECOVERY_VOLTAGE;
    static const long ID_LBL_BATT_CURRENT_LIMIT;
    static const long ID_TEXT_BATT_CURRENT_LIMIT;
    static const long ID_PANEL3;
    // "Counters"
    static const long ID_LBL_POWER_IN_TODAY;
    static const long ID_TEXT_POWER_IN_TODAY;
    static const long ID_LBL_POWER_IN_YESTERDAY;
    static const long ID_TEXT_POWER_IN_YESTERDAY;
    static const long ID_LBL_POWER_IN_TOTAL;
    static const long ID_TEXT_POWER_IN_TOTAL;
    static const long ID_LBL_power_out_today;
    static const long ID_TEXT_POWER_OUT_TODAY;
    static const long ID_LBL_POWER_OUT_YESTERDAY;
    static const long ID_TEXT_POWER_OUT_YESTERDAY;
    static const long ID_LBL_POWER_OUT_TOTAL;
    static const long ID_TEXT_POWER_OUT_TOTAL;
    static const long ID_PANEL4;
    // "GPS"
    static const long ID_LBL_GPS_LONGTITUDE;
    static const long ID_TEXTCTRL2;
    static const long ID_LBL_GPS_LATITUDE;
    static const long ID_TEXT_GPS_LATITUDE;
    static const long ID_LBL_GPS_altitude;
    static const long ID_TEXT_GPS_ALTITUDE;
    static const long ID_PANEL8;
    // "Advanced"
    static const long ID_STATICTEXT44;
    static const long ID_TEXTCTRL_DEVICE_TEMPERATURE;
    static const long ID_STATICTEXT49;
    static const long ID_TEXTCTRL_RESET_FLAGS;
    static const long ID_LBL_CURRENT_BATTERIE;
    static const long ID_TXT_BATTERIE_CURRENT;
    static const long ID_LBL_BATT_AH_COUNTER;
    static const long ID_TEXT_BATT_AH_COUNTER;
    static const long ID_LBL_PWM;
    static const long ID_TEXT_PWM;
    static const long ID_LBL_MPP_PWM;
    static const long ID_TEXTCTRL3;
    static const long ID_LBL_INPUT1;
    static const long ID_GAUGE_INPUT1;
    static const long ID_TEXT_INPUT1;
    static const long ID_LBL_INPUT_2;
    static const long ID_GAUGE_INPUT2;
    static const long ID_TEXT_INPUT2;
    static const long ID_LBL_INPUT3;
    static const long ID_GAUGE_INPUT3;
    static const long ID_TEXT_INPUT3;
    static const long ID_LBL_INPUT4;
    static const long ID_GAUGE_INPUT4;
    static const long ID_TEXT_INPUT4;
    static const long ID_PANEL7;
    // "Errors/Warnings"
    static const long ID_STATICTEXT18;
    static const long ID_TEXTCTRL_LVP;
    static const long ID_STATICTEXT21;
    static const long ID_TEXTCTRL_UVP;
    static const long ID_STATICTEXT22;
    static const long ID_TEXTCTRL_OVP;
    static const long ID_STATICTEXT23;
    static const long ID_TEXTCTRL_C_OVP;
    static const long ID_STATICTEXT24;
    static const long ID_TEXTCTRL_C_LVP;
    static const long ID_STATICTEXT25;
    static const long ID_TEXTCTRL_DEVICE_TEMP_PROTECT;
    static const long ID_STATICTEXT26;
    static const long ID_TEXTCTRL_BATT_TEMP_PROTECT;
    static const long ID_STATICTEXT27;
    static const long ID_TEXTCTRL_TEMP_SENSOR_ERROR;
    static const long ID_STATICTEXT28;
    static const long ID_TEXTCTRL_HIV;
    static const long ID_STATICTEXT47;
    static const long ID_TEXTCTRL_CURRENT_LIMIT;
    static const long ID_STATICTEXT5;
    static const long ID_TEXTCTRL_COMMUNICATION_ERROR;
    static const long ID_PANEL5;
    // "BMS": label, gauge and value box of cell 1 to 16
    static const long ID_LABEL_U_CELL1;
    static const long ID_GAUGE_CELL1;
    static const long ID_TEXTCTRL_CELL1;
    static const long ID_STATICTEXT29;
    static const long ID_GAUGE_CELL2;
    static const long ID_TEXTCTRL_CELL2;
    static const long ID_STATICTEXT45;
    static const long ID_GAUGE_CELL3;
    static const long ID_TEXTCTRL_CELL3;
    static const long ID_STATICTEXT30;
    static const long ID_GAUGE_CELL4;
    static const long ID_TEXTCTRL_CELL4;
    static const long ID_STATICTEXT31;
    static const long ID_GAUGE_CELL5;
    static const long ID_TEXTCTRL_CELL5;
    static const long ID_STATICTEXT32;
    static const long ID_GAUGE_CELL6;
    static const long ID_TEXTCTRL_CELL6;
    static const long ID_STATICTEXT33;
    static const long ID_GAUGE_CELL7;
    static const long ID_TEXTCTRL_CELL7;
    static const long ID_STATICTEXT34;
    static const long ID_GAUGE_CELL8;
    static const long ID_TEXTCTRL_CELL8;
    static const long ID_STATICTEXT35;
    static const long ID_GAUGE_CELL9;
    static const long ID_TEXTCTRL_CELL9;
    static const long ID_STATICTEXT36;
    static const long ID_GAUGE_CELL10;
    static const long ID_TEXTCTRL_CELL10;
    static const long ID_STATICTEXT37;
    static const long ID_GAUGE_CELL11;
    static const long ID_TEXTCTRL_CELL11;
    static const long ID_STATICTEXT38;
    static const long ID_GAUGE_CELL12;
    static const long ID_TEXTCTRL_CELL12;
    static const long ID_STATICTEXT39;
    static const long ID_GAUGE_CELL13;
    static const long ID_TEXTCTRL_CELL13;
    static const long ID_STATICTEXT40;
    static const long ID_GAUGE_CELL14;
    static const long ID_TEXTCTRL_CELL14;
    static const long ID_STATICTEXT41;
    static const long ID_GAUGE_CELL15;
    static const long ID_TEXTCTRL_CELL15;
    static const long ID_STATICTEXT42;
    static const long ID_GAUGE_CELL16;
    static const long ID_TEXTCTRL_CELL16;
    static const long ID_PANEL11;
    // "Diversion", "Lighting", "Log"
    static const long ID_STATICTEXT50;
    static const long ID_TEXTCTRL_DIVERSION_OUT;
    static const long ID_PANEL12;
    static const long ID_STATICTEXT51;
    static const long ID_TEXTCTRL_SL_OUTPUT_POWER;
    static const long ID_STATICTEXT52;
    static const long ID_TEXTCTRL_SL_LOW_POWER_MODE;
    static const long ID_PANEL13;
    static const long ID_TEXT_STATION_LOG;
    static const long ID_PANEL6;
    static const long ID_NOTEBOOK1;
    // balancer page "Main"
    static const long ID_STATICTEXT6;
    static const long ID_GAUGE1;
    static const long ID_TEXTCTRL_CELL_VOLTAGE;
    static const long ID_STATICTEXT7;
    static const long ID_GAUGE2;
    static const long ID_TEXTCTRL7;
    static const long ID_STATICTEXT8;
    static const long ID_GAUGE3;
    static const long ID_TEXTCTRL8;
    static const long ID_STATICTEXT9;
    static const long ID_GAUGE4;
    static const long ID_TEXTCTRL9;
    static const long ID_STATICTEXT10;
    static const long ID_GAUGE5;
    static const long ID_TEXTCTRL10;
    static const long ID_STATICTEXT11;
    static const long ID_GAUGE6;
    static const long ID_TEXTCTRL11;
    static const long ID_STATICTEXT4;
    static const long ID_GAUGE7;
    static const long ID_TEXTCTRL4;
    static const long ID_PANEL9;
    // balancer page "Advanced"
    static const long ID_STATICTEXT15;
    static const long ID_TEXTCTRL14;
    static const long ID_STATICTEXT16;
    static const long ID_TEXTCTRL15;
    static const long ID_STATICTEXT13;
    static const long ID_TEXTCTRL12;
    static const long ID_STATICTEXT20;
    static const long ID_TEXTCTRL19;
    static const long ID_STATICTEXT17;
    static const long ID_TEXTCTRL16;
    static const long ID_STATICTEXT19;
    static const long ID_TEXTCTRL18;
    static const long ID_PANEL10;
    static const long ID_NOTEBOOK2;
    // log, panel
    static const long ID_TEXTCTRL5;
    static const long ID_BUTTON_CLEAR_COMMUNICATION_WINDOW;
    static const long ID_PANEL1;
    // menu items in menu order, a submenu's entry after its items
    static const long ID_MENU_SETTINGS;
    static const long ID_MENU_LOAD_SETTINGS;
    static const long ID_MENU_SAVE_SETTINGS;
    static const long ID_MENU_QUIT;
    static const long ID_MENU_ADD_TARNWELL;
    static const long ID_MENU_ADD_CELVO;
    static const long ID_MENU_EDIT_DEVICE_CONNECTION;
    static const long ID_MENU_DELETE_DEVICE;
    static const long ID_MENU_AUTO_POLL_STATUS;
    static const long ID_MENU_SEND_USER_COMMAND;
    static const long ID_MENU_OUTPUT_USER;
    static const long ID_MENU_OUTPUT_ON;
    static const long ID_MENU_OUTPUT_OFF;
    static const long ID_MENU_SET_OUTPUT_STATE;
    static const long ID_MENU_OUTPUT1_ON;
    static const long ID_MENU_OUTPUT1_OFF;
    static const long ID_MENU_SWITCH_OUTPUT1;
    static const long ID_MENU_OUTPUT2_ON;
    static const long ID_MENU_OUTPUT2_OFF;
    static const long ID_MENU_SWITCH_OUTPUT2;
    static const long ID_MENU_OUTPUT3_ON;
    static const long ID_MENU_OUTPUT3_OFF;
    static const long ID_MENU_SWITCH_OUTPUT3;
    static const long ID_MENU_OUTPUT4_ON;
    static const long ID_MENU_OUTPUT4_OFF;
    static const long ID_MENU_SWITCH_OUTPUT4;
    static const long ID_MENU_DEVICE_PARAMETER;
    static const long ID_MENU_FIRMWARE_UPDATE;
    static const long ID_MENU_ABOUT;
    // status bar, timers
    static const long ID_STATUSBAR1;
    static const long ID_POLL_TIMER;
    static const long ID_STARTUP_TIMER;

    // ---- frame, tree, labels, notebooks, log ----
    wxPanel* main_panel = nullptr;
    wxTreeCtrl* device_tree = nullptr;
    std::unique_ptr<wxImageList> tree_images;  // given to the tree without ownership
    wxStaticText* status_label = nullptr;
    wxStaticText* last_update_label = nullptr;
    wxStaticBoxSizer* device_data_box = nullptr;
    wxBoxSizer* device_data_sizer = nullptr;
    wxNotebook* tarnwell_notebook = nullptr;
    wxNotebook* celvo_notebook = nullptr;
    wxTextCtrl* communication_log = nullptr;
    wxButton* clear_log_button = nullptr;
    wxStatusBar* status_bar = nullptr;

    // ---- charge-controller value pages (by control id) ----
    wxPanel* panel2 = nullptr;  // "Main"
    wxStaticText* lbl_charger_mode = nullptr;
    wxTextCtrl* txt_charger_mode = nullptr;
    wxStaticText* lbl_output_mode = nullptr;
    wxTextCtrl* txt_output_mode = nullptr;
    wxStaticText* lbl_ubat = nullptr;
    wxGauge* gauge_ubat = nullptr;
    wxTextCtrl* txt_ubat = nullptr;
    wxStaticText* lbl_current_batterie_in = nullptr;
    wxGauge* gauge_current_batterie_in = nullptr;
    wxTextCtrl* txt_current_batterie_in = nullptr;
    wxStaticText* lbl_uin = nullptr;
    wxGauge* gauge_uin = nullptr;
    wxTextCtrl* txt_uin = nullptr;
    wxStaticText* lbl_current_out = nullptr;
    wxGauge* gauge_current_out = nullptr;
    wxTextCtrl* txt_current_out = nullptr;
    wxStaticText* lbl_power_out = nullptr;
    wxGauge* gauge_power_out = nullptr;
    wxTextCtrl* txt_power_out = nullptr;
    wxStaticText* lbl_power_input = nullptr;
    wxGauge* gauge_power_input = nullptr;
    wxTextCtrl* textctrl1 = nullptr;  // input power

    wxPanel* panel3 = nullptr;  // "Setpoints"
    wxStaticText* lbl_temperature_batterie = nullptr;
    wxTextCtrl* txt_temperature_batterie = nullptr;
    wxStaticText* lbl_absorption_voltage = nullptr;
    wxTextCtrl* text_absorption_voltage = nullptr;
    wxStaticText* statictext1 = nullptr;
    wxTextCtrl* text_absorption_exit_voltage = nullptr;
    wxStaticText* lbl_float_voltage = nullptr;
    wxTextCtrl* text_float_voltage = nullptr;
    wxStaticText* statictext2 = nullptr;
    wxTextCtrl* text_float_exit_voltage = nullptr;
    wxStaticText* statictext3 = nullptr;
    wxTextCtrl* text_equalize_voltage = nullptr;
    wxStaticText* lbl_cutoff_voltage = nullptr;
    wxTextCtrl* text_cutoff_voltage = nullptr;
    wxStaticText* lbl_cutoff_recovery = nullptr;
    wxTextCtrl* text_cutoff_recovery_voltage = nullptr;
    wxStaticText* lbl_batt_current_limit = nullptr;
    wxTextCtrl* text_batt_current_limit = nullptr;

    wxPanel* panel4 = nullptr;  // "Counters"
    wxStaticText* lbl_power_in_today = nullptr;
    wxTextCtrl* text_power_in_today = nullptr;
    wxStaticText* lbl_power_in_yesterday = nullptr;
    wxTextCtrl* text_power_in_yesterday = nullptr;
    wxStaticText* lbl_power_in_total = nullptr;
    wxTextCtrl* text_power_in_total = nullptr;
    wxStaticText* lbl_power_out_today = nullptr;
    wxTextCtrl* text_power_out_today = nullptr;
    wxStaticText* lbl_power_out_yesterday = nullptr;
    wxTextCtrl* text_power_out_yesterday = nullptr;
    wxStaticText* lbl_power_out_total = nullptr;
    wxTextCtrl* text_power_out_total = nullptr;

    wxPanel* panel8 = nullptr;  // "GPS"
    wxStaticText* lbl_gps_longtitude = nullptr;
    wxTextCtrl* textctrl2 = nullptr;  // longitude
    wxStaticText* lbl_gps_latitude = nullptr;
    wxTextCtrl* text_gps_latitude = nullptr;
    wxStaticText* lbl_gps_altitude = nullptr;
    wxTextCtrl* text_gps_altitude = nullptr;

    wxPanel* panel7 = nullptr;  // "Advanced"
    wxStaticText* statictext44 = nullptr;
    wxTextCtrl* textctrl_device_temperature = nullptr;
    wxStaticText* statictext49 = nullptr;
    wxTextCtrl* textctrl_reset_flags = nullptr;
    wxStaticText* lbl_current_batterie = nullptr;
    wxTextCtrl* txt_batterie_current = nullptr;
    wxStaticText* lbl_batt_ah_counter = nullptr;
    wxTextCtrl* text_batt_ah_counter = nullptr;
    wxStaticText* lbl_pwm = nullptr;
    wxTextCtrl* text_pwm = nullptr;
    wxStaticText* lbl_mpp_pwm = nullptr;
    wxTextCtrl* textctrl3 = nullptr;  // MPP PWM
    wxStaticText* lbl_input1 = nullptr;
    wxGauge* gauge_input1 = nullptr;
    wxTextCtrl* text_input1 = nullptr;
    wxStaticText* lbl_input_2 = nullptr;
    wxGauge* gauge_input2 = nullptr;
    wxTextCtrl* text_input2 = nullptr;
    wxStaticText* lbl_input3 = nullptr;
    wxGauge* gauge_input3 = nullptr;
    wxTextCtrl* text_input3 = nullptr;
    wxStaticText* lbl_input4 = nullptr;
    wxGauge* gauge_input4 = nullptr;
    wxTextCtrl* text_input4 = nullptr;

    wxPanel* panel5 = nullptr;  // "Errors/Warnings"
    wxStaticText* statictext18 = nullptr;
    wxTextCtrl* textctrl_lvp = nullptr;
    wxStaticText* statictext21 = nullptr;
    wxTextCtrl* textctrl_uvp = nullptr;
    wxStaticText* statictext22 = nullptr;
    wxTextCtrl* textctrl_ovp = nullptr;
    wxStaticText* statictext23 = nullptr;
    wxTextCtrl* textctrl_c_ovp = nullptr;
    wxStaticText* statictext24 = nullptr;
    wxTextCtrl* textctrl_c_lvp = nullptr;
    wxStaticText* statictext25 = nullptr;
    wxTextCtrl* textctrl_device_temp_protect = nullptr;
    wxStaticText* statictext26 = nullptr;
    wxTextCtrl* textctrl_batt_temp_protect = nullptr;
    wxStaticText* statictext27 = nullptr;
    wxTextCtrl* textctrl_temp_sensor_error = nullptr;
    wxStaticText* statictext28 = nullptr;
    wxTextCtrl* textctrl_hiv = nullptr;
    wxStaticText* statictext47 = nullptr;
    wxTextCtrl* textctrl_current_limit = nullptr;
    wxStaticText* statictext5 = nullptr;
    wxTextCtrl* textctrl_communication_error = nullptr;

    wxPanel* panel11 =
        nullptr;  // "BMS": index k - 1 is cell k (ID_LABEL_U_CELL1.., ID_GAUGE_CELLk, ID_TEXTCTRL_CELLk)
    std::array<wxStaticText*, 16> cell_labels{};
    std::array<wxGauge*, 16> cell_gauges{};
    std::array<wxTextCtrl*, 16> cell_texts{};

    wxPanel* panel12 = nullptr;  // "Diversion"
    wxStaticText* statictext50 = nullptr;
    wxTextCtrl* textctrl_diversion_out = nullptr;

    wxPanel* panel13 = nullptr;  // "Lighting"
    wxStaticText* statictext51 = nullptr;
    wxTextCtrl* textctrl_sl_output_power = nullptr;
    wxStaticText* statictext52 = nullptr;
    wxTextCtrl* textctrl_sl_low_power_mode = nullptr;

    wxPanel* panel6 = nullptr;  // "Log"
    wxTextCtrl* station_log = nullptr;

    // ---- balancer value pages (by control id) ----
    wxPanel* panel9 = nullptr;  // "Main"
    wxStaticText* statictext6 = nullptr;
    wxGauge* gauge1 = nullptr;
    wxTextCtrl* textctrl_cell_voltage = nullptr;
    wxStaticText* statictext7 = nullptr;
    wxGauge* gauge2 = nullptr;
    wxTextCtrl* textctrl7 = nullptr;
    wxStaticText* statictext8 = nullptr;
    wxGauge* gauge3 = nullptr;
    wxTextCtrl* textctrl8 = nullptr;
    wxStaticText* statictext9 = nullptr;
    wxGauge* gauge4 = nullptr;
    wxTextCtrl* textctrl9 = nullptr;
    wxStaticText* statictext10 = nullptr;
    wxGauge* gauge5 = nullptr;
    wxTextCtrl* textctrl10 = nullptr;
    wxStaticText* statictext11 = nullptr;
    wxGauge* gauge6 = nullptr;
    wxTextCtrl* textctrl11 = nullptr;
    wxStaticText* statictext4 = nullptr;
    wxGauge* gauge7 = nullptr;
    wxTextCtrl* textctrl4 = nullptr;

    wxPanel* panel10 = nullptr;  // "Advanced"
    wxStaticText* statictext15 = nullptr;
    wxTextCtrl* textctrl14 = nullptr;
    wxStaticText* statictext16 = nullptr;
    wxTextCtrl* textctrl15 = nullptr;
    wxStaticText* statictext13 = nullptr;
    wxTextCtrl* textctrl12 = nullptr;
    wxStaticText* statictext20 = nullptr;
    wxTextCtrl* textctrl19 = nullptr;
    wxStaticText* statictext17 = nullptr;
    wxTextCtrl* textctrl16 = nullptr;
    wxStaticText* statictext19 = nullptr;
    wxTextCtrl* textctrl18 = nullptr;

    // ---- charts (owned by their charts) ----
    XYDynamicTimeDataset* ubat_dataset = nullptr;
    XYDynamicTimeSerie* ubat_serie = nullptr;
    XYDynamicTimeDataset* ibat_dataset = nullptr;
    XYDynamicTimeSerie* ibat_serie = nullptr;
    XYDynamicTimeDataset* usolar_dataset = nullptr;
    XYDynamicTimeSerie* usolar_serie = nullptr;
    XYDynamicTimeDataset* ibat_in_dataset = nullptr;
    XYDynamicTimeSerie* ibat_in_serie = nullptr;
    XYDynamicTimeDataset* cell_dataset = nullptr;
    std::array<XYDynamicTimeSerie*, 16> cell_series{};  // index k - 1 is cell k
    // What a chart shows: its device by serial number (0: none), and whether it was filled for it.
    struct chart_state {
        unsigned long shown_device = 0;
        bool filled = false;
    };
    chart_state battery_chart, solar_chart, cell_chart;

    // ---- menus (owned by the menu bar) ----
    wxMenu* device_menu = nullptr;
    wxMenu* set_output_state_menu = nullptr;
    wxMenu* switch_output1_menu = nullptr;
    wxMenu* switch_output2_menu = nullptr;
    wxMenu* switch_output3_menu = nullptr;
    wxMenu* switch_output4_menu = nullptr;
    wxMenuItem* settings_item = nullptr;
    wxMenuItem* load_settings_item = nullptr;
    wxMenuItem* save_settings_item = nullptr;
    wxMenuItem* add_tarnwell_item = nullptr;
    wxMenuItem* add_celvo_item = nullptr;
    wxMenuItem* edit_device_connection_item = nullptr;
    wxMenuItem* delete_device_item = nullptr;
    wxMenuItem* auto_poll_item = nullptr;
    wxMenuItem* send_user_command_item = nullptr;
    wxMenuItem* output_user_item = nullptr;
    wxMenuItem* output_on_item = nullptr;
    wxMenuItem* output_off_item = nullptr;
    wxMenuItem* set_output_state_item = nullptr;
    wxMenuItem* output1_on_item = nullptr;
    wxMenuItem* output1_off_item = nullptr;
    wxMenuItem* switch_output1_item = nullptr;
    wxMenuItem* output2_on_item = nullptr;
    wxMenuItem* output2_off_item = nullptr;
    wxMenuItem* switch_output2_item = nullptr;
    wxMenuItem* output3_on_item = nullptr;
    wxMenuItem* output3_off_item = nullptr;
    wxMenuItem* switch_output3_item = nullptr;
    wxMenuItem* output4_on_item = nullptr;
    wxMenuItem* output4_off_item = nullptr;
    wxMenuItem* switch_output4_item = nullptr;
    wxMenuItem* device_parameter_item = nullptr;
    wxMenuItem* firmware_update_item = nullptr;

    // ---- timers ----
    wxTimer poll_timer;
    wxTimer startup_timer;

    // ---- global settings ----
    wxString server_port;
    int poll_interval = 0;  // seconds, as read or entered (PollPeriodMs gives what the timer uses)
    MySqlSettings mysql_settings;
    wxFileName settings_file;
    wxSocketServer* socket_server = nullptr;  // the GSM listening socket, owned (Destroy)

    // ---- handlers ----
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnSettings(wxCommandEvent& event);
    void OnLoadSettings(wxCommandEvent& event);
    void OnSaveSettings(wxCommandEvent& event);
    void OnAddTarnwell(wxCommandEvent& event);
    void OnAddCelvo(wxCommandEvent& event);
    void OnEditDeviceConnection(wxCommandEvent& event);
    void OnDeleteDevice(wxCommandEvent& event);
    void OnAutoPollStatus(wxCommandEvent& event);
    void OnSendUserCommand(wxCommandEvent& event);
    // Bound to every output item; the command code follows from the event's id (OutputCommandCode).
    void OnOutputCommand(wxCommandEvent& event);
    void OnDeviceParameter(wxCommandEvent& event);
    void OnFirmwareUpdate(wxCommandEvent& event);
    void OnTreeSelectionChanged(wxTreeEvent& event);
    void OnNotebookPageChanged(wxNotebookEvent& event);
    void OnCommunicationLogFull(wxCommandEvent& event);
    void OnClearCommunicationLog(wxCommandEvent& event);
    void OnPollTimer(wxTimerEvent& event);
    void OnStartupTimer(wxTimerEvent& event);
    void OnServerEvent(wxSocketEvent& event);
    void OnSocketEvent(wxSocketEvent& event);
    // EVT_QUILLET_UPDATE_DISPLAY from a device: UpdateDisplay(GetInt() != 0).
    void OnDeviceDisplayUpdate(wxCommandEvent& event);
    // EVT_QUILLET_TAKE_MODULE_INPUT from a device whose answer timer fired: the module socket is read
    // as its input event would have read it.
    void OnTakeModuleInput(wxCommandEvent& event);

    // ---- operations ----
    // Display of the selected device.
    void UpdateDisplay(bool force);
    void EnableTarnwellValues(bool enable);
    void EnableCelvoValues(bool enable);
    void UpdateEventLog();
    void UpdateBatteryChart();
    void UpdateSolarChart();
    void UpdateCellChart();
    // Called before `dev` is deleted, so no chart keeps showing a device that is gone.
    void ForgetShownDevice(device* dev);
    // Command code of an output menu item (0 for any other id).
    static int OutputCommandCode(long menu_id);

    // Poll timer and exclusive access.
    void WaitForDevicesIdle();
    // Exclusive access: SuspendPolling stops the poll timer; ResumePolling starts it again once every
    // suspension has been resumed, so a nested operation (a GSM module arriving behind a dialog)
    // never restarts polling behind the operation that stopped it.
    void SuspendPolling();
    void ResumePolling();
    // Starts the poll timer (repeating, PollPeriodMs) unless an operation holds it stopped.
    void RestartPollTimer();
    // The timer period for poll_interval: a value of 0 or less, or one whose milliseconds overflow,
    // gives a sane period instead (the setting itself is kept).
    int PollPeriodMs() const;
    int poll_suspend_count = 0;

    // Device list and tree.
    void AddTarnwellDevice(const wxString& name, int interface_kind, const wxString& com_port,
                           const wxString& gateway_name, int bus_id, const wxString& tcp_id,
                           const wxString& dest_ip, int dest_port, bool send_to_server);
    void AddCelvoDevice(const wxString& name, int interface_kind, const wxString& com_port,
                        const wxString& gateway_name, int bus_id, const wxString& tcp_id,
                        const wxString& dest_ip, int dest_port, bool send_to_server);
    void ClearDeviceList();
    bool IsDeviceNameInList(const wxString& name);
    static wxTreeItemId FindChildItemByText(wxTreeCtrl* tree, const wxTreeItemId& parent,
                                            const wxString& text);
    static wxTreeItemId FindItemByText(wxTreeCtrl* tree, const wxTreeItemId& item, const wxString& text);
    // The item data of the selected node, null for the root, an interface node or no selection.
    MyITemData* SelectedItemData();
    // Names offered as gateways: charge controllers on a GSM link without a gateway of their own.
    wxArrayString GatewayCandidates();
    // The device of that name if it may serve `dev` as gateway (a candidate other than dev), else null.
    device* UsableGateway(device* dev, const wxString& gateway_name);
    // Asks every device that is not on a GSM link for its parameters, one after the other.
    void RunParameterPass();

    // Settings file.
    void LoadSettingsFile(const wxString& file_name);
    void SaveSettingsFile(const wxString& file_name);

    // MySQL and the GSM listening server.
    void CreateMySqlTables();
    void ConnectMySql();
    // (Re-)creates socket_server on server_port and logs the result.
    void StartGsmServer();
    // Closes every GSM module socket that has not identified itself yet.
    void CloseUnidentifiedSockets();

    // Closes the window as its close box does, once no wait or modal dialog is running (for SIGTERM).
    // `signal_name` names the signal that asked for it: such a close gives its account on stderr.
    void CloseWhenIdle(const char* signal_name = nullptr);
    // The first step of every close: no remote client (per-device servers, Orvex Server links) is
    // served any more, so the waits of the close end with what is already in flight.
    void StopServingRemoteClients();
    // One of the window's handlers (or a wait) is running further up the call stack.
    bool HandlerRunning() const;

    // A Modbus TCP answer must be complete this long after its first byte.
    static constexpr int gsm_frame_timeout_ms = 1000;

    bool startup_done = false;  // OnStartupTimer has run

  private:
    const frame_options options_;

    // Builders of the construction (ui/).
    void BuildMenuBar();
    void BuildTreeImages();
    void BuildTarnwellPages();
    void BuildCelvoPages();
    void BuildChartPages();
    // GTK lets a menu title's mnemonic (Alt+D for "&Device") and its own menu-bar key (F10) win over
    // an item's accelerator of the same key. The window sees a key before GTK does: the accelerator
    // of an enabled item is carried out here as its menu would.
    void OnCharHook(wxKeyEvent& event);

    // Device list helpers.
    // The direct child of the root for that interface text, appended when missing.
    wxTreeItemId InterfaceNode(const wxString& com_port);
    wxTreeItemId AppendDeviceNode(const wxTreeItemId& parent, device* dev);
    // A new device at the end of the list, its node below `parent`, selected and red.
    void PlaceNewDevice(std::unique_ptr<device> created, const wxTreeItemId& parent);
    // Deletes a node and its subtree; devices whose nodes go forget their ids.
    void DeleteNode(const wxTreeItemId& node);
    void LinkToOnlineGateway(device* dev);
    // Everything that still points at a device about to be deleted lets go of it.
    void ReleaseDevice(device* dev);
    void DeleteDevice(device* dev);
    void ForgetGsmSocketsOf(device* dev);
    // The device's name after an edit: the entered one, unless it is taken or refused (message).
    wxString ApplyName(device* dev, const wxString& entered);
    void AddDevice(device_type type);
    void EditTarnwell(TW_Device* dev, const ConnectionSettings& entered);
    void EditCelvo(Celvo* dev, const ConnectionSettings& entered);
    bool GatewayRefused(device* dev, const wxString& name, const wxString& gateway_name,
                        bool has_sub_devices);

    // GSM sockets: what arrived so far on each module socket the frame knows.
    struct gsm_link {
        wxString peer;                       // "address:port", for the log
        device* owner = nullptr;             // null until identified
        std::vector<unsigned char> pending;  // identification or answer bytes not yet complete
        wxLongLong deadline = 0;             // when the pending bytes (or the identification) expire
        bool reading = false;                // its bytes are being handled further up the call stack
    };
    std::map<wxSocketBase*, gsm_link> gsm_links;
    wxTimer gsm_timer;  // runs only while a deadline is pending
    void OnGsmTimer(wxTimerEvent& event);
    void ArmGsmTimer();
    void DropGsmSocket(wxSocketBase* socket, const wxString& reason);
    void IdentifyModule(wxSocketBase* socket, gsm_link& link);
    void AttachModule(wxSocketBase* socket, device* dev);
    void ReadModuleAnswers(wxSocketBase* socket);
    bool ProcessModuleBytes(wxSocketBase* socket);
    void ModuleLost(wxSocketBase* socket);
    // Forgets and destroys a module socket; its device and those behind it go offline.
    void ReleaseModuleSocket(wxSocketBase* socket);

    // Shut-down. A close (close box, Quit, SIGTERM) that arrives while one of the window's own
    // handlers is still running (a wait, a modal dialog, a converter connect) is carried out once
    // that handler has returned, so the window is never deleted under it.
    void OnClose(wxCloseEvent& event);
    bool close_pending = false;
    wxTimer close_timer;
    void OnCloseTimer(wxTimerEvent& event);
    bool shutting_down = false;
    bool mysql_initialised = false;

    // The account of a close that a signal asked for, on stderr: the devices with a request in flight
    // when the signal came, and how long after it the last of them had ended (or was given up). Whoever
    // outside waits for the program (a service stop, a test) can tell the program's own wait from the
    // time its exit takes on a busy machine.
    struct signal_close {
        wxString signal;  // empty: no signal asked for the close
        std::chrono::steady_clock::time_point asked;
        bool requests_ended = false;
    };
    signal_close signal_close_;
    void ReportSignalClose(const wxString& text) const;
    long MsSinceCloseSignal() const;
    // Notes the moment no device has a request in flight any more; the waits call it every turn.
    void NoteRequestsEnded();

    // Counts the window's event handlers on the call stack (menus, timers, sockets...).
    bool ProcessEvent(wxEvent& event) override;
    int handler_depth = 0;

    // Events whose handlers may wait for idle devices (menu commands, GSM module input, the start-up
    // step) that came while a converter connection was opening: carried out once it is over.
    bool MayWaitForDevices(const wxEvent& event) const;
    std::vector<std::unique_ptr<wxEvent>> deferred_events;
    wxTimer deferred_timer;
    static constexpr int deferred_retry_ms = 10;
    void OnDeferredTimer(wxTimerEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// The communication log's maximum length, in characters.
constexpr long communication_log_max_length = 10000;
