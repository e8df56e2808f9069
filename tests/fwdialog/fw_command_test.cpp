// "Firmware Update" from the main window, end to end: a polled charge controller on a pty or behind
// socat as the TCP converter gets its firmware replaced, and is polled through its own link again
// afterwards.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <random>

#include "fw_dialog_fixture.h"
#include "platform/ctb/iobase.h"
#include "platform/ctb/portlist.h"
#include "sim/tw_sim.h"
#include "support/main_window_test.h"
#include "support/ports.h"
#include "support/wx_test.h"

namespace fw_dialog_test {
namespace {

void set_line_speed(const std::string& path, speed_t speed) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios line{};
    ASSERT_EQ(0, ::tcgetattr(fd, &line));
    cfsetispeed(&line, speed);
    cfsetospeed(&line, speed);
    ASSERT_EQ(0, ::tcsetattr(fd, TCSANOW, &line));
    ::close(fd);
}

class FwCommandTest : public quillet_test::MainWindowTest {
  protected:
    FwCommandTest() : MainWindowTest("fwcommand", 2) {}

    void SetUp() override {
        MainWindowTest::SetUp();
        ports = std::make_unique<quillet_test::fake_serial_ports>();
        options.firmware.bootloader_tries = 2;  // instead of the program's 20
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        converter.reset();
        sim.reset();
        ports.reset();
        EXPECT_TRUE(answers.unexpected.empty());
    }

    // The controller (bus id 100) running its application, and the window polling it every second.
    void start(bool tcp, bool paced) {
        sim = std::make_unique<quillet_sim::bootloader_sim>(quillet_sim::bootloader_config{}, paced);
        ASSERT_TRUE(sim->ok());
        app = &sim->run_application(quillet_sim::make_tw_slave(100));
        const std::string port = ports->add_tty("ttyUSB0", sim->slave_path());
        quillet_test::ini_device d;
        d.name = "Solar";
        d.bus_id = 100;
        if (tcp) {
            // The converter's connections each put back the line speed they found when they end,
            // and two may overlap: the line rests at the converter's normal speed.
            set_line_speed(sim->slave_path(), B19200);
            converter_port = quillet_test::free_port_block(1);
            converter = std::make_unique<socat_converter>(sim->slave_path(), converter_port, 19200);
            ASSERT_TRUE(converter->ok());
            d.interface_kind = IF_TCP_CLIENT;
            d.com_port = "TCP CLIENT";
            d.dest_ip = "127.0.0.1";
            d.dest_port = converter_port;
        } else {
            d.interface_kind = IF_COM;
            d.com_port = port;
        }
        quillet_test::ini_file ini;
        ini.interval = "1";
        ini.devices = {d};
        write_ini(ini);
        open_frame();
        ASSERT_TRUE(quillet_test::wait_until([&] { return frame->startup_done; }, 20000));
        solar = find_device("Solar");
        ASSERT_NE(solar, nullptr);
        ASSERT_TRUE(quillet_test::wait_until([&] { return solar->is_online(); }, 20000)) << log();
        select(solar);

        std::mt19937 gen(11);
        firmware.assign(quillet_sim::xmega_memories::app_size, 0);
        for (auto& b : firmware) {
            b = static_cast<uint8_t>(gen());
        }
        firmware_path = data_root + "/firmware.hex";
        ASSERT_TRUE(write_hex(firmware_path, 0, firmware));
        original_eeprom = sim->memories().eeprom();
    }

    // Runs "Firmware Update": the dialog opens with the controller's values, the file is chosen and
    // the upgrade started; the dialog is closed afterwards.
    void update() {
        answers.on_updater = [this](fwUpdater* dlg) {
            dlg->Show();
            seen_port = std::string(dlg->interface_choice->GetStringSelection().utf8_str());
            seen_bus = std::string(dlg->id_text->GetValue().utf8_str());
            // The device's own link holds no port while the dialog works.
            port_released = !solar->current_port || solar->current_port->IsOpen() == 0;
            answers.file = firmware_path;
            wxCommandEvent choose(wxEVT_BUTTON, static_cast<int>(fwUpdater::ID_BUTTON3));
            dlg->ProcessWindowEvent(choose);
            wxCommandEvent go(wxEVT_BUTTON, static_cast<int>(fwUpdater::ID_BUTTON1));
            dlg->ProcessWindowEvent(go);
            status = std::string(dlg->status_text->GetValue().utf8_str());
        };
        menu(tarnwellFrame::ID_MENU_FIRMWARE_UPDATE);
    }

    void expect_updated_and_polled_again() {
        EXPECT_NE(std::string::npos, status.find(" --> OK \nUpdate finished\n")) << status;
        EXPECT_TRUE(sim->memories().application() == firmware);
        EXPECT_TRUE(sim->memories().eeprom() == original_eeprom);
        EXPECT_TRUE(sim->memories().boot_section() == quillet_sim::xmega_memories::boot_pattern());
        // The controller runs its application again and the device's link reaches it.
        const size_t frames_before = app->frames().size();
        EXPECT_TRUE(
            quillet_test::wait_until([&] { return app->frames().size() >= frames_before + 2; }, 20000));
        EXPECT_TRUE(solar->is_online());
    }

    std::unique_ptr<quillet_test::fake_serial_ports> ports;
    std::unique_ptr<quillet_sim::bootloader_sim> sim;
    std::unique_ptr<socat_converter> converter;
    quillet_sim::modbus_controller* app = nullptr;
    int converter_port = 0;
    device* solar = nullptr;
    modal_answers answers;
    bytes firmware;
    bytes original_eeprom;
    std::string firmware_path;
    std::string status;
    std::string seen_port;
    std::string seen_bus;
    bool port_released = false;
};

TEST_F(FwCommandTest, ReplacesTheFirmwareOfAControllerOnASerialPort) {
    start(false, true);
    update();
    EXPECT_TRUE(answers.boxes.empty()) << ::testing::PrintToString(answers.box_texts());
    EXPECT_EQ(ports->dev() + "/ttyUSB0", seen_port);
    EXPECT_EQ("100", seen_bus);
    EXPECT_TRUE(port_released);
    EXPECT_NE(std::string::npos, status.find("64 10 00 F5 00 01 02 00 09 E5 A1\n")) << status;
    EXPECT_EQ(1, app->entries());
    expect_updated_and_polled_again();
}

TEST_F(FwCommandTest, ReplacesTheFirmwareOfAControllerBehindATcpConverter) {
    start(true, false);
    // The user sets the converter's line as the prompts ask, and pushes the reset key.
    answers.on_box = [this](const box_seen& b) {
        if (b.text.find("Please set converter baudrate to 115200") == 0) {
            converter->set_baud(115200);
        } else if (b.text.find("Please don't forget") == 0) {
            converter->set_baud(19200);
        } else if (b.text == "Please push reset key") {
            sim->use_engine(nullptr);
        }
    };
    update();
    EXPECT_EQ("TCP CLIENT", seen_port);
    EXPECT_EQ(3u, answers.boxes.size()) << ::testing::PrintToString(answers.box_texts());
    expect_updated_and_polled_again();
}

TEST_F(FwCommandTest, NothingSelectedOpensTheDialogWithItsDefaults) {
    start(false, false);
    frame->device_tree->Unselect();
    answers.on_updater = [this](fwUpdater* dlg) {
        seen_bus = std::string(dlg->id_text->GetValue().utf8_str());
        seen_port = std::string(dlg->interface_choice->GetStringSelection().utf8_str());
        status = std::string((dlg->ip_text->GetValue() + " " + dlg->dest_port_text->GetValue()).utf8_str());
    };
    menu(tarnwellFrame::ID_MENU_FIRMWARE_UPDATE);
    EXPECT_EQ("-1", seen_bus);
    EXPECT_EQ("", seen_port);
    EXPECT_EQ("127.0.0.1 8899", status);
}

}  // namespace
}  // namespace fw_dialog_test
