/*
 * Test helpers for the parameter dialog: byte, word, float and text access to a register image by
 * byte offset, a fixed sample image, functions that set a wx control and then send it the event a
 * user would cause, modal handlers for the dialog and its message boxes, a parser for Modbus write
 * requests, and fixture methods that start the application against a simulated controller.
 * start_on_bus or start_on_gsm must run first; they set sim and either bus or module, and requests
 * and clear_requests use whichever of these exists.
 */
#include "tw_dialog_fixture.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <cstring>

#include "devices/c_number.h"
#include "sim/tw_sim.h"

namespace tw_dialog_test {

// An even offset is the low byte of register offset / 2 and an odd one its high byte; offset 21,
// for example, is the high byte of register 10.
void put_byte(TwRegisterImage& image, int offset, uint8_t value) {
    uint16_t& r = image.reg[offset / 2];
    r = offset % 2 ? static_cast<uint16_t>((r & 0x00FF) | value << 8)
                   : static_cast<uint16_t>((r & 0xFF00) | value);
}

uint8_t byte_at(const TwRegisterImage& image, int offset) {
    const uint16_t r = image.reg[offset / 2];
    return static_cast<uint8_t>(offset % 2 ? r >> 8 : r & 0xFF);
}

void put_word(TwRegisterImage& image, int offset, uint16_t value) {
    image.reg[offset / 2] = value;
}

uint16_t word_at(const TwRegisterImage& image, int offset) {
    return image.reg[offset / 2];
}

// The low word goes into register offset / 2 and the high word into the next one; an odd offset
// maps to the same registers as the even offset below it.
void put_float(TwRegisterImage& image, int offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    image.reg[offset / 2] = static_cast<uint16_t>(bits & 0xFFFF);
    image.reg[offset / 2 + 1] = static_cast<uint16_t>(bits >> 16);
}

float float_at(const TwRegisterImage& image, int offset) {
    const uint32_t bits = image.reg[offset / 2] | static_cast<uint32_t>(image.reg[offset / 2 + 1]) << 16;
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Pads with zero bytes up to width; longer text is cut off at width.
void put_text(TwRegisterImage& image, int offset, int width, const std::string& text) {
    for (int i = 0; i < width; ++i) {
        put_byte(image, offset + i, i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : 0);
    }
}

// 1252 bytes are 626 registers; each byte gets (i * 7 + 3) mod 256, so neighbouring bytes always
// differ.
TwRegisterImage patterned() {
    TwRegisterImage r;
    for (int i = 0; i < 1252; ++i) {
        put_byte(r, i, static_cast<uint8_t>(i * 7 + 3));
    }
    return r;
}

// Checks every byte outside [first, first + count) and stops at the first byte that differs.
void expect_only_changed(const TwRegisterImage& before, const TwRegisterImage& after, int first, int count) {
    for (int i = 0; i < 1252; ++i) {
        if (i < first || i >= first + count) {
            ASSERT_EQ(byte_at(before, i), byte_at(after, i)) << "byte " << i;
        }
    }
}

// Renders a control's value as text; digits applies only to double spin controls, and any other
// window type gives "?".
std::string shown(wxWindow* w, int digits) {
    if (auto* d = dynamic_cast<wxSpinCtrlDouble*>(w)) {
        return c_format("%.*f", digits, d->GetValue());
    }
    if (auto* s = dynamic_cast<wxSpinCtrl*>(w)) {
        return c_format("%d", s->GetValue());
    }
    if (auto* c = dynamic_cast<wxChoice*>(w)) {
        return c->GetSelection() == wxNOT_FOUND ? "none" : c_format("#%d", c->GetSelection());
    }
    if (auto* b = dynamic_cast<wxCheckBox*>(w)) {
        return b->GetValue() ? "ticked" : "unticked";
    }
    if (auto* t = dynamic_cast<wxTextCtrl*>(w)) {
        return std::string(t->GetValue().utf8_str());
    }
    return "?";
}

// Starts from the sample image with registers 8 to 254 (byte offsets 16 to 509) zeroed, then fills
// the fields; bytes without a control get distinct nonzero values, so a save that changed them
// would show.
TwRegisterImage test_image() {
    TwRegisterImage r = quillet_sim::tw_sample_image();
    for (int reg = 8; reg <= 254; ++reg) {
        r.reg[reg] = 0;
    }
    // "Device Information": hardware id 2.5, firmware 10.2, station 00 01 ... 0A.
    put_byte(r, 0, 5);
    put_byte(r, 1, 2);
    put_byte(r, 2, 2);
    put_byte(r, 3, 10);
    for (int i = 0; i < 11; ++i) {
        put_byte(r, 4 + i, static_cast<uint8_t>(i));
    }
    // Battery settings, cell type 0.
    put_byte(r, 20, 0);         // cell type
    put_byte(r, 21, 10);        // current limit
    put_byte(r, 22, 7);         // equalize interval
    put_byte(r, 23, 15);        // cutoff delay
    put_word(r, 24, 120);       // absorption time
    put_word(r, 26, 60);        // float exit time
    put_word(r, 28, 90);        // equalize time
    put_float(r, 30, 2.40f);    // absorption
    put_float(r, 34, 2.30f);    // absorption exit
    put_float(r, 38, 2.25f);    // float
    put_float(r, 42, 2.15f);    // float exit
    put_float(r, 46, 2.50f);    // equalize
    put_float(r, 50, 1.85f);    // cutoff
    put_float(r, 54, 2.05f);    // cutoff recovery
    put_float(r, 58, -0.004f);  // temperature coefficient
    put_byte(r, 62, 0x11);      // 62-65, 70, 72, 73: no control
    put_byte(r, 63, 0x22);
    put_byte(r, 64, 0x33);
    put_byte(r, 65, 0x44);
    put_byte(r, 66, 3);    // battery type
    put_byte(r, 67, 12);   // cells
    put_word(r, 68, 250);  // capacity
    put_byte(r, 70, 0x55);
    put_byte(r, 71, 0);  // manual equalize
    put_byte(r, 72, 0x66);
    put_byte(r, 73, 0x77);
    put_byte(r, 74, 2);   // MPPT mode
    put_byte(r, 75, 48);  // MPP voltage
    // Local bus.
    put_byte(r, 76, 100);   // slave address: the unit the controller answers at
    // Offset 76 is the low byte of register 38, the register the simulator takes its address from;
    // 100 matches the unit start_on_bus uses.
    put_byte(r, 77, 1);     // master
    put_byte(r, 78, 2);     // 19200 baud
    put_byte(r, 79, 1);     // even parity
    put_byte(r, 80, 1);     // one stop bit
    put_byte(r, 81, 4);     // controllers
    put_byte(r, 82, 20);    // BMS current
    put_byte(r, 83, 0x99);  // no control
    put_byte(r, 84, 0xAB);  // register 42: no control
    put_byte(r, 85, 0xCD);
    // Lighting.
    put_byte(r, 86, 1);      // auto midnight
    put_byte(r, 87, 200);    // power full
    put_byte(r, 88, 100);    // power reduced
    put_byte(r, 89, 12);     // solar voltage light on
    put_byte(r, 90, 25);     // solar voltage light off
    put_byte(r, 91, 22);     // start hour
    put_byte(r, 92, 5);      // stop hour
    put_byte(r, 93, 30);     // start minute
    put_byte(r, 94, 10);     // stop minute
    put_byte(r, 95, 7);      // dim speed
    put_word(r, 96, 600);    // on time full mode
    put_byte(r, 98, 2);      // half night reduction
    put_byte(r, 99, 0xEE);   // no control
    put_byte(r, 100, 0x12);  // register 50: no control
    put_byte(r, 101, 0x34);
    // GPRS and SMS.
    put_byte(r, 102, 1);     // GSM module enabled
    put_byte(r, 103, 0x5A);  // no control
    put_word(r, 104, 30);    // heartbeat
    put_text(r, 120, 50, "internet.apn");
    put_text(r, 170, 50, "user");
    put_text(r, 220, 50, "secret");
    put_text(r, 270, 50, "orvex.example.com");
    put_text(r, 320, 50, "9756");
    // Outputs 1-4: mode, inverted, on and off voltage in tenths, hold time.
    const int outputs[4][5] = {
        {1, 0, 136, 120, 30}, {2, 1, 140, 125, 0}, {3, 0, 245, 230, 0}, {5, 1, 100, 900, 255}};
    // Output k fills bytes 370 + 8k to 377 + 8k; output 4, for example, takes 394 to 401.
    for (int k = 0; k < 4; ++k) {
        const int b = 370 + 8 * k;
        put_byte(r, b, static_cast<uint8_t>(outputs[k][0]));
        put_byte(r, b + 1, static_cast<uint8_t>(outputs[k][1]));
        put_word(r, b + 2, static_cast<uint16_t>(outputs[k][2]));
        put_word(r, b + 4, static_cast<uint16_t>(outputs[k][3]));
        put_word(r, b + 6, static_cast<uint16_t>(outputs[k][4]));
    }
    // Inputs 1-4: mode, inverted, minimum current, the byte after it (no control), high and low level
    // in tenths.
    const int inputs[4][6] = {
        {1, 0, 5, 0x21, 50, 20}, {3, 1, 80, 0x22, 100, 0}, {6, 0, 1, 0x23, 40, 40}, {9, 1, 30, 0x24, 75, 25}};
    // Input k fills bytes 402 + 8k to 409 + 8k, right after the four outputs.
    for (int k = 0; k < 4; ++k) {
        const int b = 402 + 8 * k;
        for (int j = 0; j < 4; ++j) {
            put_byte(r, b + j, static_cast<uint8_t>(inputs[k][j]));
        }
        put_word(r, b + 4, static_cast<uint16_t>(inputs[k][4]));
        put_word(r, b + 6, static_cast<uint16_t>(inputs[k][5]));
    }
    put_byte(r, 450, 3);     // send level
    put_byte(r, 451, 0xA5);  // 451-453: no control
    put_byte(r, 452, 0x34);
    put_byte(r, 453, 0x12);
    put_text(r, 454, 36, "+491701234567");
    put_byte(r, 494, 1);     // reconnect mode auto
    put_byte(r, 495, 0x3C);  // no control
    // Device clock 2024-02-29 13:45:30, time zone -5, daylight saving on.
    const uint8_t clock[8] = {24, 2, 29, 13, 45, 30, 251, 1};
    for (int i = 0; i < 8; ++i) {
        put_byte(r, 1156 + i, clock[i]);
    }
    return r;
}

// Sends wxEVT_BUTTON straight to the button's handlers, so no real input or focus is needed; the
// helpers below set the value first, so handlers that read the control see the new value.
void click(wxWindow* dialog, long button_id) {
    wxButton* button = control<wxButton>(dialog, button_id);
    wxCommandEvent event(wxEVT_BUTTON, button_id);
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

void choose(wxChoice* choice, int item) {
    choice->SetSelection(item);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetInt(item);
    event.SetEventObject(choice);
    choice->ProcessWindowEvent(event);
}

void tick(wxCheckBox* box, bool ticked) {
    box->SetValue(ticked);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetInt(ticked ? 1 : 0);
    event.SetEventObject(box);
    box->ProcessWindowEvent(event);
}

void change(wxSpinCtrlDouble* spin, double value) {
    spin->SetValue(value);
    // The event carries the value the control holds after SetValue, which can differ from value
    // when the range clamps it.
    wxSpinDoubleEvent event(wxEVT_SPINCTRLDOUBLE, spin->GetId(), spin->GetValue());
    event.SetEventObject(spin);
    spin->ProcessWindowEvent(event);
}

void change(wxSpinCtrl* spin, int value) {
    spin->SetValue(value);
    wxSpinEvent event(wxEVT_SPINCTRL, spin->GetId());
    event.SetPosition(spin->GetValue());
    event.SetEventObject(spin);
    spin->ProcessWindowEvent(event);
}

// seen is captured by reference and must live until the modal runs; the box's caption must be
// "Message" and it is closed with OK.
ExpectModalDo<wxMessageDialog> expect_message(wxString& seen) {
    return ExpectModalDo<wxMessageDialog>([&seen](wxMessageDialog* box) {
        EXPECT_EQ("Message", box->GetCaption());
        seen = box->GetMessage();
        return wxID_OK;
    });
}

ExpectModalDo<wxMessageDialog> answer_address_question(int answer) {
    return ExpectModalDo<wxMessageDialog>([answer](wxMessageDialog* box) {
        EXPECT_EQ("New Slave Address", box->GetCaption());
        EXPECT_EQ("Device address changed, do you want to change address in this tool too?",
                  box->GetMessage());
        return answer;
    });
}

// The dialog is shown and pending events are handled before action runs; it then ends with
// wxID_CANCEL, whatever action clicked.
ExpectModalDo<ConfigTWParameter> with_dialog(std::function<void(ConfigTWParameter*)> action) {
    return ExpectModalDo<ConfigTWParameter>([action](ConfigTWParameter* dialog) {
        dialog->Show();
        quillet_test::settle_events();
        action(dialog);
        return wxID_CANCEL;
    });
}

// Keeps function 16 requests of at least 7 bytes; each pair from byte 7 on becomes a big-endian
// word, and callers use count to bound the values they read.
std::vector<write_request> writes_in(const std::vector<bytes>& requests) {
    std::vector<write_request> writes;
    for (const bytes& r : requests) {
        if (r.size() < 7 || r[1] != 16) {
            continue;
        }
        write_request w;
        w.unit = r[0];
        w.start = static_cast<uint16_t>(r[2] << 8 | r[3]);
        w.count = static_cast<uint16_t>(r[4] << 8 | r[5]);
        for (size_t i = 7; i + 1 < r.size(); i += 2) {
            w.values.push_back(static_cast<uint16_t>(r[i] << 8 | r[i + 1]));
        }
        writes.push_back(w);
    }
    return writes;
}

// The controller answers at unit 100 on an RTU bus; the application reads the device list from the
// written ini file, and startup has to finish within the 20000 wait.
void TwDialogTest::start_on_bus(const TwRegisterImage& image, std::vector<uint8_t> addresses, int answers) {
    sim = std::make_unique<tw_test_controller>(100, image, true, std::move(addresses));
    sim->answer_requests(answers);
    bus = std::make_unique<quillet_sim::rtu_pty_bus>(sim->slaves());
    quillet_test::ini_file ini;
    ini.server_port = std::to_string(gsm_port);
    ini.interval = "3600";
    ini.devices = {{"A", DEVICE_TYPE_TW, IF_COM, bus->slave_path(), 100}};
    write_ini(ini);
    open_frame();
    ASSERT_TRUE(quillet_test::wait_until([&] { return frame->startup_done; }, 20000));
    controller = dynamic_cast<TW_Device*>(find_device("A"));
    ASSERT_NE(controller, nullptr);
}

// A non-RTU controller behind a GSM module; the wait ends once the device has a record and nothing
// is busy, so the first read is done before a test opens the dialog.
void TwDialogTest::start_on_gsm(const TwRegisterImage& image) {
    const bytes id = quillet_sim::gsm_id(5);
    sim = std::make_unique<tw_test_controller>(100, image, false);
    quillet_test::ini_file ini;
    ini.server_port = std::to_string(gsm_port);
    ini.interval = "3600";
    ini.devices = {{"G", DEVICE_TYPE_TW, IF_TCP_SERVER, "TCP SERVER", 100, quillet_sim::gsm_id_text(id)}};
    write_ini(ini);
    open_frame();
    ASSERT_TRUE(quillet_test::wait_until([&] { return frame->startup_done; }, 20000));
    controller = dynamic_cast<TW_Device*>(find_device("G"));
    ASSERT_NE(controller, nullptr);
    module = std::make_unique<quillet_sim::gsm_module>(sim->slaves(), gsm_port, id);
    ASSERT_TRUE(quillet_test::wait_until(
        [&] { return controller->get_record_count() > 0 && !controller->is_busy() && !g_waiting_for_idle; },
        20000));
}

void TwDialogTest::open_parameters() {
    select(controller);
    menu(tarnwellFrame::ID_MENU_DEVICE_PARAMETER);
}

// Uses the bus when there is one, otherwise the GSM module; one of them must have been started.
std::vector<bytes> TwDialogTest::requests() const {
    return bus ? bus->requests() : module->requests();
}

void TwDialogTest::clear_requests() {
    if (bus) {
        bus->clear_requests();
    } else {
        module->clear_requests();
    }
}

}  // namespace tw_dialog_test
