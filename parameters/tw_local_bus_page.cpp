/*
 * Builds the "Local bus" page and moves its values between the controls and the register image
 * through read_tw_local_bus and write_tw_local_bus. BuildLocalBusPage must run before FillLocalBus
 * or StoreLocalBus, because both dereference the control pointers it sets. Choices go through
 * set_tw_choice and tw_choice_value, so a record value with no item shows no selection and is
 * stored as -1.
 */
#include "parameters/tw_local_bus_page.h"

#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "parameters/tw_local_bus_record.h"
#include "parameters/tw_page_layout.h"
#include "parameters/tw_parameter_dialog.h"

wxPanel* TwLocalBusPage::BuildLocalBusPage(wxWindow* notebook) {
    const tw_page page = new_tw_page(notebook, TW_ID(ID_PANEL14));
    wxWindow* p = page.panel;
    wxStaticText* label = new_tw_label(p, TW_ID(ID_STATICTEXT88), "RS485 Master Mode");
    master_mode = new_tw_choice(p, TW_ID(ID_CHOICE12), {"Slave", "Master"});
    add_tw_row(page, label, {master_mode});
    // add_tw_spin_rows writes each new spin into the member pointer given, so bms_current,
    // slave_address and controller_count are set once this returns. The ranges are BMS current
    // 0-30, slave address 1-254 and controllers 0-16.
    add_tw_spin_rows(
        page, {
                  {&bms_current, TW_ID(ID_STATICTEXT71), "BMS Current [A]", TW_ID(ID_SPINCTRL_BMS_CURRENT), 0,
                   30, 0},
                  {&slave_address, TW_ID(ID_STATICTEXT95), "Slave Adress", TW_ID(ID_SPINCTRL70), 1, 254, 0},
                  {&controller_count, TW_ID(ID_STATICTEXT99), "Number of Tarnwells", TW_ID(ID_SPINCTRL71), 0,
                   16, 0},
              });
    label = new_tw_label(p, TW_ID(ID_STATICTEXT106), "Baudrate");
    // The selection index is the value the record logic stores, so the item order must stay in
    // step with the eight values the device expects.
    baud_rate =
        new_tw_choice(p, TW_ID(ID_CHOICE13),
                      {"9600", "14400", "19200  (Default)", "28800", "38400", "57600", "76800", "115200"});
    add_tw_row(page, label, {baud_rate});
    label = new_tw_label(p, TW_ID(ID_STATICTEXT100), "Parity Mode");
    // Here too the index is the stored value: "NONE" is 0, "EVEN" 1 and "ODD" 2.
    parity = new_tw_choice(p, TW_ID(ID_CHOICE14), {"NONE", "EVEN (Default)", "ODD"});
    add_tw_row(page, label, {parity});
    label = new_tw_label(p, TW_ID(ID_STATICTEXT72), "Stop Bit Mode");
    // Item 0 means one stop bit; the record logic turns it into byte 1.
    stop_bits = new_tw_choice(p, TW_ID(ID_CHOICE_STOP_BIT_MODE), {"1 Stop Bit (Default)", "2 Stop Bits"});
    add_tw_row(page, label, {stop_bits});
    return finish_tw_page(page);
}

void TwLocalBusPage::FillLocalBus(const TwRegisterImage& record) {
    const tw_local_bus_values v = read_tw_local_bus(record);
    // A master-mode byte outside the two items leaves the choice without a selection.
    set_tw_choice(master_mode, v.master_mode);
    bms_current->SetValue(v.bms_current);
    slave_address->SetValue(v.slave_address);
    controller_count->SetValue(v.controller_count);
    set_tw_choice(baud_rate, v.baud_rate);
    set_tw_choice(parity, v.parity);
    set_tw_choice(stop_bits, v.stop_bits);
}

void TwLocalBusPage::StoreLocalBus(TwRegisterImage& image) const {
    tw_local_bus_values v;
    v.master_mode = tw_choice_value(master_mode);
    // This spin's value ends up in block 1 of the save, which WriteParameters uses to move the
    // tool's bus address.
    v.bms_current = bms_current->GetValue();
    v.slave_address = slave_address->GetValue();
    v.controller_count = controller_count->GetValue();
    v.baud_rate = tw_choice_value(baud_rate);
    v.parity = tw_choice_value(parity);
    v.stop_bits = tw_choice_value(stop_bits);
    write_tw_local_bus(v, image);
}
