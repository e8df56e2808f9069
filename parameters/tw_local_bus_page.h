// The "Local bus" page (21) of the charge-controller parameter dialog: the controller's RS485 role, BMS
// current, own slave address, number of controllers and the bus's baud rate, parity and stop bits.
// Its slave address is the one a save takes over as the tool's address of the device.
#pragma once

#include "devices/tw_register_image.h"

class wxChoice;
class wxPanel;
class wxSpinCtrl;
class wxWindow;

class TwLocalBusPage {
  public:
    wxPanel* BuildLocalBusPage(wxWindow* notebook);
    void FillLocalBus(const TwRegisterImage& record);
    void StoreLocalBus(TwRegisterImage& image) const;

    wxChoice* master_mode = nullptr;
    wxSpinCtrl* bms_current = nullptr;
    wxSpinCtrl* slave_address = nullptr;
    wxSpinCtrl* controller_count = nullptr;
    wxChoice* baud_rate = nullptr;
    wxChoice* parity = nullptr;
    wxChoice* stop_bits = nullptr;
};
