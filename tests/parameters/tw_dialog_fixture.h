// The charge-controller parameter dialog under test: the real main window with one controller on a
// simulated RS485 bus (a pty) or behind a GSM module, the dialog opened through "Device Parameter",
// its modal boxes answered through the toolkit's dialog-test hooks, and user actions on its controls.
#pragma once

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/tw_device.h"
#include "parameters/tw_parameter_dialog.h"
#include "sim/modbus_slave_sim.h"
#include "support/expect_modal.h"
#include "support/main_window_test.h"
#include "support/wx_test.h"
#include "tw_controller_sim.h"

class wxCheckBox;
class wxChoice;
class wxSpinCtrl;
class wxSpinCtrlDouble;

namespace tw_dialog_test {

using quillet_sim::bytes;
using quillet_test::ExpectModalDo;

// Bytes of a register image written for the tests themselves: register N at bytes 2N (low byte) and
// 2N + 1 (high byte), floats low word first.
void put_byte(TwRegisterImage& image, int offset, uint8_t value);
uint8_t byte_at(const TwRegisterImage& image, int offset);
void put_word(TwRegisterImage& image, int offset, uint16_t value);
uint16_t word_at(const TwRegisterImage& image, int offset);
void put_float(TwRegisterImage& image, int offset, float value);
float float_at(const TwRegisterImage& image, int offset);
// The text's bytes, then zero bytes up to the field's width.
void put_text(TwRegisterImage& image, int offset, int width, const std::string& text);

// An image whose every byte differs from its neighbours, so that a write to a wrong byte shows; and
// the check that only the bytes [first, first + count) differ from it.
TwRegisterImage patterned();
void expect_only_changed(const TwRegisterImage& before, const TwRegisterImage& after, int first, int count);

// What a control shows, as text: spins their value (decimal spins with `digits` decimals), choices
// "#index" or "none", check boxes "ticked" or "unticked", text boxes their text.
std::string shown(wxWindow* control, int digits = 2);

// The controller the dialog tests serve: the simulator's live values and clock, and parameter
// registers 8-254 set by hand, every value within its control's range. The values are listed in
// tw_dialog_fixture.cpp.
TwRegisterImage test_image();

// A control of the dialog found by its id.
template <class T>
T* control(wxWindow* dialog, long id) {
    T* found = dynamic_cast<T*>(wxWindow::FindWindowById(id, dialog));
    EXPECT_NE(found, nullptr) << "control " << id;
    return found;
}

// What a user does, each with the event the control raises.
void click(wxWindow* dialog, long button_id);
void choose(wxChoice* choice, int item);
void tick(wxCheckBox* box, bool ticked);
void change(wxSpinCtrlDouble* spin, double value);
void change(wxSpinCtrl* spin, int value);

// A "Message" box: its text goes to `seen`, answered with OK.
ExpectModalDo<wxMessageDialog> expect_message(wxString& seen);
// The slave-address question, answered with `answer` (wxID_YES or wxID_NO).
ExpectModalDo<wxMessageDialog> answer_address_question(int answer);
// The dialog's modal run: `action` acts on the dialog (shown, not modal, so that it can be looked at
// and closes as it would), then the run ends.
ExpectModalDo<ConfigTWParameter> with_dialog(std::function<void(ConfigTWParameter*)> action);

// The function 16 writes among recorded requests.
struct write_request {
    uint8_t unit = 0;
    uint16_t start = 0;
    uint16_t count = 0;
    std::vector<uint16_t> values;
};
std::vector<write_request> writes_in(const std::vector<bytes>& requests);

class TwDialogTest : public quillet_test::MainWindowTest {
  protected:
    TwDialogTest() : MainWindowTest("twparams", 10) {}

    // Controller "A" at unit 100 on a pty bus serving `image`, which may be given the `addresses`;
    // returns after the start-up read (which stores the first record unless `answers` stops it).
    void start_on_bus(const TwRegisterImage& image, std::vector<uint8_t> addresses = {}, int answers = -1);
    // Controller "G" at unit 100 behind a GSM module; returns once its first record is stored.
    void start_on_gsm(const TwRegisterImage& image);
    // "Device Parameter" with the controller selected.
    void open_parameters();
    std::vector<bytes> requests() const;
    void clear_requests();

    std::unique_ptr<tw_test_controller> sim;
    std::unique_ptr<quillet_sim::rtu_pty_bus> bus;
    std::unique_ptr<quillet_sim::gsm_module> module;
    TW_Device* controller = nullptr;
};

}  // namespace tw_dialog_test
