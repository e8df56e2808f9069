// The main window with one balancer "Cell" behind a simulated RS485 bus (a pty or the TCP converter),
// for driving the balancer's parameter dialog through the "Device Parameter" command, and the
// answers to the dialog and the boxes it raises.
#pragma once

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "devices/celvo.h"
#include "parameters/celvo_parameter_dialog.h"
#include "sim/modbus_slave_sim.h"
#include "support/expect_modal.h"
#include "support/main_window_test.h"
#include "support/wx_test.h"

namespace celvo_dialog_test {

using quillet_sim::bytes;
using quillet_test::ExpectModalDo;

enum class bus_kind { pty, converter };
const char* bus_name(bus_kind kind);
inline void PrintTo(bus_kind kind, std::ostream* os) {
    *os << bus_name(kind);
}

// The balancer of the tests, register by register (values written by hand; registers 22, 23, 29, 38
// and 39 hold something so that "carried unchanged" shows).
CelvoRegisterImage balancer_registers();

// Function 16 request as the balancer sees it (slave address first, no CRC).
bytes write_request(uint8_t unit, uint16_t start, const std::vector<uint16_t>& words);
// Function 3 request.
bytes read_request(uint8_t unit, uint16_t start, uint16_t count);
// The 28 registers 16-43 of an image, in order.
std::vector<uint16_t> block_16_43(const CelvoRegisterImage& r);

// Register 30 of the write after a serial-number write; the balancer's firmware expects this value.
constexpr uint16_t commit_code = 52173;
// The parameter block Save writes for `r` as read: register 30 = `command`, register 31 = register 43.
bytes parameter_write(CelvoRegisterImage r, uint16_t command = 1, uint8_t unit = 7);

extern const char* const read_error_box;  // "caption|text" of the failed load's box

std::string text(const wxString& s);
// The selected item's text, "-" without a selection.
std::string choice_text(wxChoice* choice);

// Answers the dialog's modal run: shows the dialog (so that its closing can be seen), runs `act` on
// it, then ends the run.
ExpectModalDo<config_celvo_parameter> on_dialog(std::function<void(config_celvo_parameter*)> act);
// Answers a message box with `answer`, appending "caption|text" to `seen`.
ExpectModalDo<wxMessageDialog> box(std::vector<std::string>& seen, int answer = wxID_OK);
// Answers the password dialog: `entry` typed, then OK (or `answer`), appending "title|text" to `seen`
// and whether the entry was masked.
struct password_seen {
    std::string title;
    std::string message;
    bool masked = false;
    int times = 0;
};
ExpectModalDo<wxTextEntryDialog> password(const std::string& entry, password_seen& seen,
                                          int answer = wxID_OK);

// Clicks a button of the dialog as the user would.
void click(config_celvo_parameter* dlg, long id);
// Steps a spin button to `position` and sends the change event a step sends.
void spin_to(config_celvo_parameter* dlg, long id, int position);

class CelvoDialogTest : public quillet_test::MainWindowTest {
  protected:
    CelvoDialogTest() : MainWindowTest("celvo_params", 4) {}

    // Starts the window with "Cell" (slave `unit`) on `kind`, served by `slaves`; `extra_ini` is added
    // to the settings file. Returns once the start-up read has run; the bus record is then cleared.
    void start(bus_kind kind, const quillet_sim::slave_list& slaves, int unit = 7,
               const std::string& extra_ini = "");
    // Runs "Device Parameter" with the balancer selected.
    void open_parameters();
    // Answers the dialog's modal run: the load's requests are forgotten, `edit` changes the controls
    // and Save is clicked; `closed` tells whether the dialog closed after it.
    ExpectModalDo<config_celvo_parameter> save_after(std::function<void(config_celvo_parameter*)> edit,
                                                     bool& closed);

    std::vector<bytes> requests() const { return bus->requests(); }
    size_t writes() const;

    std::shared_ptr<quillet_sim::modbus_slave> slave;
    std::unique_ptr<quillet_sim::sim_transport> bus;
    Celvo* cell = nullptr;
};

}  // namespace celvo_dialog_test
