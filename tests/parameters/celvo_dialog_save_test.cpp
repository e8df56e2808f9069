// Saves of the balancer dialog that move the balancer or go wrong: the slave-address question with a
// balancer that really moves, a balancer that stops answering or refuses a write half way, and loads
// that fail (with an older record, and with none at all).
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <atomic>

#include "celvo_dialog_fixture.h"
#include "sim/celvo_sim.h"

namespace celvo_dialog_test {
namespace {

using Dlg = config_celvo_parameter;
using quillet_sim::modbus_slave;

// Caption and text of the question raised after an acknowledged address change, recorded as
// "caption|text".
const char* const address_question =
    "New Slave Adress|Device adress changed, do you want to change adress in this tool too?";

// A balancer that answers at the address its register 28 holds, as the real one does: the write
// that moves it is still answered at the old address, every later request only at the new one.
quillet_sim::slave_list moving_balancer(const CelvoRegisterImage& r, uint8_t from, uint8_t to) {
    // Serves the test registers at `from`; register 28 of this slave decides which of the two
    // slaves answers.
    auto home = quillet_sim::make_celvo_slave(from, r);
    auto moved = std::make_shared<modbus_slave>(to, 0);
    modbus_slave* h = home.get();
    // The check sees register 28 before the request is served, so the write that sets it to `to`
    // still gets its answer here; every later request to `from` goes unanswered.
    home->set_override([h, from](const bytes&, bytes& wire) {
        wire.clear();
        return h->get_register(28) != from;  // true: silent
    });
    // Uses no registers of its own: it rewrites the address to `from`, lets `home` build the
    // answer from its registers and puts `to` back before adding the CRC, so both addresses share
    // one register set. It stays silent until the move.
    moved->set_override([h, from, to](const bytes& request, bytes& wire) {
        wire.clear();
        if (h->get_register(28) == to) {
            bytes as_home = request;
            as_home[0] = from;
            bytes out = h->answer(as_home);
            out[0] = to;
            wire = quillet_sim::with_crc(out);
        }
        return true;
    });
    return {home, moved};
}

// Answers the n-th write (counting from 1) and every later one with `answer`: silence (empty) or
// an exception answer; earlier writes and all reads are served normally.
void spoil_writes_from(modbus_slave& s, int n, bytes answer) {
    // Shared, so the copy of the lambda held by the slave keeps one count across calls.
    auto count = std::make_shared<std::atomic<int>>(0);
    s.set_override([count, n, answer](const bytes& request, bytes& wire) {
        // Counts only function 16 requests; reads are served normally. With n = 3 the first two
        // writes pass, and the third and every later one get `answer`.
        if (request.size() < 2 || request[1] != 0x10 || ++*count < n) {
            return false;
        }
        // An empty answer puts nothing on the wire, so the write gets no reply; otherwise the
        // exception frame gets its CRC.
        wire = answer.empty() ? bytes{} : quillet_sim::with_crc(answer);
        return true;
    });
}

TEST_F(CelvoDialogTest, AddressQuestionComesAfterTheAcknowledgedWriteAndYesFollowsTheBalancer) {
    const CelvoRegisterImage registers = balancer_registers();
    // `units_after` lists the slave address of each request after the parameter write: the live
    // read alone, or the serial write, the commit and the read. With No the balancer has still
    // moved to 9, but the tool keeps 7.
    const struct {
        const char* what;
        int address;  // set in the dialog
        int answer;   // to the question, 0: no question expected
        bool new_serial;
        std::vector<uint8_t> units_after;  // the addresses of the requests after the parameter write
        int bus_id;
    } cases[] = {
        {"unchanged", 7, 0, false, {7}, 7},
        {"Yes", 9, wxID_YES, false, {9}, 9},
        {"No", 9, wxID_NO, false, {7}, 7},
        {"Yes with a new serial number", 9, wxID_YES, true, {9, 9, 9}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new window and a balancer at 7, because a Yes leaves the previous
        // balancer at 9.
        start(bus_kind::pty, moving_balancer(registers, 7, 9));
        std::vector<std::string> boxes;
        password_seen seen;
        bool closed = false;
        auto run = save_after(
            [&](Dlg* dlg) {
                dlg->slave_address_spin->SetValue(c.address);
                if (c.new_serial) {
                    dlg->serial_number_text->SetValue("555");
                }
            },
            closed);
        if (c.new_serial) {
            // With a new serial number, the password and the "Neue SN" box come before the address
            // question.
            wxTEST_DIALOG(open_parameters(), run, password("6381", seen), box(boxes), box(boxes, c.answer));
        } else if (c.answer) {
            wxTEST_DIALOG(open_parameters(), run, box(boxes, c.answer));
        } else {
            wxTEST_DIALOG(open_parameters(), run);
        }
        EXPECT_TRUE(closed);
        std::vector<std::string> expected_boxes;
        if (c.new_serial) {
            expected_boxes.push_back("Message|Neue SN: 555 wird gesetzt");
        }
        if (c.answer) {
            expected_boxes.push_back(address_question);
        }
        EXPECT_EQ(expected_boxes, boxes);
        EXPECT_EQ(c.bus_id, cell->bus_id);
        const std::vector<bytes> seen_requests = requests();
        ASSERT_EQ(1 + c.units_after.size(), seen_requests.size());
        CelvoRegisterImage written = registers;
        // The parameter write carries the new address in register 28; all other registers go out
        // as read.
        written.reg[28] = static_cast<uint16_t>(c.address);
        EXPECT_EQ(parameter_write(written), seen_requests[0]);
        for (size_t k = 0; k < c.units_after.size(); ++k) {
            EXPECT_EQ(c.units_after[k], seen_requests[1 + k][0]) << k;
        }
        if (c.new_serial) {
            // With Yes, the serial write and its commit already go to 9, where the balancer now
            // answers.
            EXPECT_EQ(write_request(9, 1, {555}), seen_requests[1]);
            EXPECT_EQ(parameter_write(written, commit_code, 9), seen_requests[2]);
            EXPECT_EQ(555, slave->get_register(1));
        }
        EXPECT_EQ(read_request(static_cast<uint8_t>(c.units_after.back()), 0, 20), seen_requests.back());
        stop();
        // Dropping the bus lets the next start() build a new one.
        bus.reset();
    }
}

TEST_F(CelvoDialogTest, ABalancerThatStopsAnsweringOrRefusesHalfWayStopsTheSaveAndSaysWhere) {
    const CelvoRegisterImage registers = balancer_registers();
    const bytes silence;
    // An exception answer from unit 7 to function 16: 0x10 with the high bit set, followed by the
    // code 4.
    const bytes refusal = {7, 0x90, 0x04};
    // `spoiled_write` picks the failing write: 1 is the block, 2 the serial number, 3 the commit.
    // `writes_seen` equals it because nothing follows a failure, and each text names the failed
    // write and what was already written.
    const struct {
        const char* what;
        int spoiled_write;  // the first write that fails
        bytes answer;
        bool new_serial;
        size_t writes_seen;
        const char* failure;
    } cases[] = {
        {"silent from the parameter write", 1, silence, true, 1,
         "Message|MODBUS COMMUNICATION ERROR!\nThe parameter write (registers 16-43) was not acknowledged by "
         "the "
         "balancer.\nNothing further was written."},
        {"parameter write refused", 1, refusal, false, 1,
         "Message|MODBUS COMMUNICATION ERROR!\nThe parameter write (registers 16-43) was not acknowledged by "
         "the "
         "balancer.\nNothing further was written."},
        {"silent from the serial-number write", 2, silence, true, 2,
         "Message|MODBUS COMMUNICATION ERROR!\nThe serial number write (register 1) was not acknowledged by "
         "the "
         "balancer.\nAlready written: the parameters (registers 16-43).\nNothing further was written."},
        {"commit refused", 3, refusal, true, 3,
         "Message|MODBUS COMMUNICATION ERROR!\nThe serial number commit (registers 16-43) was not "
         "acknowledged by "
         "the balancer.\nAlready written: the parameters (registers 16-43) and the serial number (register "
         "1).\nNothing further was written."},
    };
    start(bus_kind::pty, {quillet_sim::make_celvo_slave(7, registers)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's override and restores register 1, which the commit case
        // leaves at 4321.
        slave->set_override(nullptr);
        slave->set_register(1, 1234);
        std::vector<std::string> boxes;
        password_seen seen;
        bool open_after = false;
        bool save_enabled = false;
        auto run = on_dialog([&](Dlg* dlg) {
            // Installed after the load and after clearing, so the count starts at Save's first
            // write.
            bus->clear_requests();
            spoil_writes_from(*slave, c.spoiled_write, c.answer);
            // A new address too: it must not be taken over from an unacknowledged write.
            dlg->slave_address_spin->SetValue(c.spoiled_write == 1 ? 9 : 7);
            if (c.new_serial) {
                dlg->serial_number_text->SetValue("4321");
            }
            click(dlg, Dlg::ID_BUTTON_SAVE);
            open_after = dlg->IsShown();
            save_enabled = dlg->save_button->IsEnabled();
            click(dlg, Dlg::ID_BUTTON_CANCEL);
        });
        if (c.new_serial) {
            wxTEST_DIALOG(open_parameters(), run, password("6381", seen), box(boxes), box(boxes));
        } else {
            wxTEST_DIALOG(open_parameters(), run, box(boxes));
        }
        EXPECT_TRUE(open_after);
        EXPECT_TRUE(save_enabled);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(c.failure, boxes.back());
        // With a new serial number the "Neue SN" box comes first; there is no address question
        // even when 9 was set.
        EXPECT_EQ(c.new_serial ? 2u : 1u, boxes.size());  // no address question
        EXPECT_EQ(7, cell->bus_id);
        // Nothing after the failed write: no further write, no live read.
        EXPECT_EQ(c.writes_seen, writes());
        EXPECT_EQ(c.writes_seen, requests().size());
        // Register 1 changes only when the serial write itself was acknowledged, which happens
        // only in the case where the commit is refused.
        EXPECT_EQ(c.spoiled_write > 2 ? 4321 : 1234, slave->get_register(1));
    }
}

TEST_F(CelvoDialogTest, FailedLoadShowsTheLastStoredRecordWithSaveDisabled) {
    start(bus_kind::pty, {quillet_sim::make_celvo_slave(7, balancer_registers())});
    const int records = cell->get_record_count();
    ASSERT_GT(records, 0);
    modbus_slave::behaviour silent;
    silent.silent = true;
    // A silent balancer makes the load fail at its first read.
    slave->set_behaviour(silent);
    // A live read would now show hardware id 99, so the "3" below must come from the record stored
    // at start.
    slave->set_register(0, 99);
    std::vector<std::string> boxes;
    // The error box comes before the dialog's modal run, so it is listed first.
    wxTEST_DIALOG(open_parameters(), box(boxes), on_dialog([&](Dlg* dlg) {
                      EXPECT_FALSE(dlg->save_button->IsEnabled());
                      EXPECT_TRUE(dlg->cancel_button->IsEnabled());
                      EXPECT_EQ("3", text(dlg->hardware_id_text->GetValue()));
                      EXPECT_EQ("1234", text(dlg->serial_number_text->GetValue()));
                      EXPECT_EQ("19200  (Default)", text(dlg->baud_rate_choice->GetStringSelection()));
                      EXPECT_EQ("3.600 Volt", text(dlg->ovp_alarm.box->GetValue()));
                      click(dlg, Dlg::ID_BUTTON_CANCEL);
                      EXPECT_FALSE(dlg->IsShown());
                  }));
    EXPECT_EQ(std::vector<std::string>{read_error_box}, boxes);
    // The load stops after its first read; the read of registers 0-19 never goes out.
    EXPECT_EQ(std::vector<bytes>{read_request(7, 20, 24)}, requests());
    // A failed load adds no record.
    EXPECT_EQ(records, cell->get_record_count());
}

TEST_F(CelvoDialogTest, ABalancerWithoutAnyRecordLeavesTheControlsAsBuiltWithSaveDisabled) {
    // Silent from the start, so start-up stores no record to fall back on.
    auto never = quillet_sim::make_celvo_slave(7, balancer_registers());
    modbus_slave::behaviour silent;
    silent.silent = true;
    never->set_behaviour(silent);
    start(bus_kind::pty, {never});
    ASSERT_EQ(0, cell->get_record_count());
    std::vector<std::string> boxes;
    wxTEST_DIALOG(open_parameters(), box(boxes), on_dialog([&](Dlg* dlg) {
                      EXPECT_FALSE(dlg->save_button->IsEnabled());
                      EXPECT_EQ("", text(dlg->hardware_id_text->GetValue()));
                      EXPECT_EQ("", text(dlg->serial_number_text->GetValue()));
                      EXPECT_EQ(wxNOT_FOUND, dlg->baud_rate_choice->GetSelection());
                      EXPECT_EQ(wxNOT_FOUND, dlg->parity_choice->GetSelection());
                      // The values the dialog is built with: address 22, "Text" in the setpoint
                      // box, no choice selected.
                      EXPECT_EQ(22, dlg->slave_address_spin->GetValue());
                      EXPECT_EQ("Text", text(dlg->ovp_alarm.box->GetValue()));
                      EXPECT_EQ("", text(dlg->current_balancer_voltage.box->GetValue()));
                      click(dlg, Dlg::ID_BUTTON_CANCEL);
                  }));
    EXPECT_EQ(std::vector<std::string>{read_error_box}, boxes);
    EXPECT_EQ(0u, writes());
}

}  // namespace
}  // namespace celvo_dialog_test
