// The APN password of a charge controller never shows in the communication log: a load and a save
// through the parameter dialog, on the RS485 bus and through a GSM module. The frames on the wire
// still carry it, and the log shows every other byte of those frames as before.
#include <wx/textctrl.h>

#include "devices/c_number.h"
#include "tw_dialog_fixture.h"

namespace tw_dialog_test {
namespace {

using P = ConfigTWParameter;

// 49 characters, the most the page takes, so that every password register but the last is full.
const std::string password = "K9x#mQ2$vL7&tR4*wZ8!bN3%hJ6^cF1@gD5+sY0=eUpAiOqT7";
// The user name fills its field too: the registers just before the password are not zero.
const std::string user_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvw";

TwRegisterImage served_image() {
    TwRegisterImage image = test_image();
    put_text(image, 170, 50, user_name);
    put_text(image, 220, 50, password);
    return image;
}

// The password's bytes as they travel, "%02X" each: registers 110-134, high byte first, the
// register's low byte being the earlier character.
std::vector<std::string> password_on_the_wire() {
    std::vector<std::string> groups;
    for (size_t i = 0; i < 50; i += 2) {
        const int low = i < password.size() ? static_cast<unsigned char>(password[i]) : 0;
        const int high = i + 1 < password.size() ? static_cast<unsigned char>(password[i + 1]) : 0;
        groups.push_back(c_format("%02X", high));
        groups.push_back(c_format("%02X", low));
    }
    return groups;
}

std::string stars(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += i == 0 ? "**" : " **";
    }
    return text;
}

// The number of "**" groups of each log line that has any, in order.
std::vector<int> hidden_per_line(const std::string& log) {
    std::vector<int> counts;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = log.size();
        }
        const int n = static_cast<int>(quillet_test::count_of(log.substr(start, end - start), "**"));
        if (n > 0) {
            counts.push_back(n);
        }
        start = end + 1;
    }
    return counts;
}

class TwPasswordLog : public TwDialogTest {
  protected:
    // Opens the dialog (the load), checks that it shows the password, saves; returns the log of both.
    std::string load_and_save() {
        // Load and save log more than the window keeps: nothing of them may be emptied away.
        frame->communication_log->SetMaxLength(0);
        frame->communication_log->Clear();
        clear_requests();
        wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                          EXPECT_EQ(password, shown(control<wxTextCtrl>(d, P::ID_TEXTCTRL3)));
                          click(d, P::ID_BUTTON2);
                          EXPECT_FALSE(d->IsShown());
                      }));
        return log();
    }

    // Neither as hex (any four bytes of it in a row) nor as text (any four characters).
    static void expect_no_password(const std::string& logged) {
        const std::vector<std::string> wire = password_on_the_wire();
        for (size_t i = 0; i + 4 <= wire.size(); ++i) {
            const std::string run = wire[i] + " " + wire[i + 1] + " " + wire[i + 2] + " " + wire[i + 3];
            ASSERT_EQ(logged.find(run), std::string::npos) << run << "\n" << logged;
        }
        for (size_t i = 0; i + 4 <= password.size(); ++i) {
            ASSERT_EQ(logged.find(password.substr(i, 4)), std::string::npos) << password.substr(i, 4);
        }
    }

    void expect_password_hidden(const std::string& logged, const TwRegisterImage& served) {
        expect_no_password(logged);
        if (HasFatalFailure()) {
            return;
        }
        // The parameter read (registers 0-122 and 123-245) and the first two blocks of the save
        // (10-126 and 127-243): the password's registers of each as stars, nothing else.
        EXPECT_EQ(hidden_per_line(logged), (std::vector<int>{26, 24, 34, 16})) << logged;
        // Their neighbours as before: registers 108 and 109 (user name "uvw"), 135 and 136 (server
        // address "orve").
        EXPECT_NE(logged.find("76 75 00 77 " + stars(26)), std::string::npos);
        EXPECT_NE(logged.find("64 03 F6 " + stars(24) + " 72 6F 65 76"), std::string::npos);
        EXPECT_NE(logged.find("76 75 00 77 " + stars(34)), std::string::npos);
        EXPECT_NE(logged.find("64 10 00 7F 00 75 EA " + stars(16) + " 72 6F 65 76"), std::string::npos);

        // The wire carries it: in the save's first two blocks, and back in the controller.
        const std::vector<write_request> writes = writes_in(requests());
        ASSERT_GE(writes.size(), 2u);
        ASSERT_EQ(10, writes[0].start);
        ASSERT_EQ(127, writes[1].start);
        for (int reg = 110; reg <= 134; ++reg) {
            const uint16_t sent = reg <= 126 ? writes[0].values[reg - 10] : writes[1].values[reg - 127];
            EXPECT_EQ(served.reg[reg], sent) << "register " << reg;
            EXPECT_EQ(served.reg[reg], sim->registers().reg[reg]) << "register " << reg;
        }
    }
};

TEST_F(TwPasswordLog, ALoadAndASaveOnTheBusNeverShowThePassword) {
    const TwRegisterImage served = served_image();
    start_on_bus(served);
    const std::string logged = load_and_save();
    expect_password_hidden(logged, served);
    // Frames of the other registers are logged byte for byte: the first read as it went out.
    EXPECT_NE(logged.find("A: COM: TX 64 03 00 00 00 7B "), std::string::npos) << logged;
}

TEST_F(TwPasswordLog, ALoadAndASaveThroughAGsmModuleNeverShowThePassword) {
    const TwRegisterImage served = served_image();
    start_on_gsm(served);
    const std::string logged = load_and_save();
    expect_password_hidden(logged, served);
    // The answers the module brings are logged by the main window: the first read's ends in the stars.
    EXPECT_NE(logged.find("76 75 00 77 " + stars(26) + "\n"), std::string::npos) << logged;
}

// An RS485 driver that turns round late puts a 0x00 before every answer of the controller. The load
// fails; the log cannot place those answers (their CRC does not hold over what came) and shows none of
// their bytes, the password's least of all.
TEST_F(TwPasswordLog, ALoadWhoseAnswersComeBehindAStrayByteNeverShowsThePassword) {
    start_on_bus(served_image());
    sim->stray_byte_before_answers(true);
    frame->communication_log->SetMaxLength(0);
    frame->communication_log->Clear();
    wxString told;
    wxTEST_DIALOG(open_parameters(), expect_message(told),
                  with_dialog([&](ConfigTWParameter* d) { click(d, P::ID_BUTTON1); }));
    EXPECT_EQ("MODBUS COMMUNICATION ERROR, WRITE PARAMETER DISABLED! PLEASE CHECK IF CONNECTION IS LOST",
              told);
    const std::string logged = log();
    expect_no_password(logged);
    // The first read, registers 0-122: its 251-byte answer came whole behind the stray byte.
    EXPECT_NE(logged.find("A: COM: TX 64 03 00 00 00 7B "), std::string::npos) << logged;
    EXPECT_NE(logged.find("A: COM: " + stars(252) + "\nA: COM: INVALID CRC, FRAME IGNORED\n"),
              std::string::npos)
        << logged;
}

}  // namespace
}  // namespace tw_dialog_test
