// A retried update after one that failed behind its erase: the erase cleared the controller's
// EEPROM, and the retry must not take that for the controller's settings. Expected contents come
// from the simulator's own memory before the first run; files are read with srec_cat and stat.
#include <sys/stat.h>
#include <wx/msgdlg.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "fw_dialog_fixture.h"
#include "support/expect_modal.h"

namespace fw_dialog_test {
namespace {

using quillet_sim::bootloader_config;
using quillet_test::ExpectModalDo;

const bytes erased_eeprom(quillet_sim::xmega_memories::eeprom_size, 0xFF);

struct question_seen {
    std::string text;
    long style = 0;
};

ExpectModalDo<wxMessageDialog> answer_question(question_seen& seen, int answer) {
    return ExpectModalDo<wxMessageDialog>([&seen, answer](wxMessageDialog* box) {
        seen.text = std::string(box->GetMessage().utf8_str());
        seen.style = box->GetMessageDialogStyle();
        return answer;
    });
}

std::string local_now() {
    char text[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    return text;
}

// The permission bits as the stat tool prints them ("600").
std::string mode_of(const std::string& path) {
    FILE* out = ::popen(("stat -c %a '" + path + "' 2>/dev/null").c_str(), "r");
    if (!out) {
        return "";
    }
    char line[32] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    ::pclose(out);
    std::string mode = read ? line : "";
    mode.erase(mode.find_last_not_of("\r\n") + 1);
    return mode;
}

class FwRetryTest : public FwDialogTest {
  protected:
    // Run 1 on a controller whose bootloader leaves the third flash block unacknowledged: the run
    // stops after the erase, the controller is left in its bootloader with its EEPROM erased.
    void fail_first_run() {
        bootloader_config refusing;
        refusing.unacknowledged_block = 2;
        start_sim(refusing);
        ASSERT_NE(erased_eeprom, original_eeprom);
        open_dialog(100);
        choose_file(firmware_file());
        first_started = local_now();
        start_upgrade();
        first_ended = local_now();
        ASSERT_NE(std::string::npos, status().find("UPDATE FAILED: Flash programming failed")) << status();
        ASSERT_EQ(erased_eeprom, sim->memories().eeprom());
        const std::vector<std::string> files = backups();
        ASSERT_EQ(2u, files.size());
        first_backup = data_path() + files[0];
        // The bootloader takes every block from now on.
        sim->bootloader().set_config(bootloader_config{});
        answers.boxes.clear();
    }

    // The question names the first run's backup and a time within the first run.
    void expect_question_about_first_run(const question_seen& q) const {
        std::smatch parts;
        const std::regex form(
            "The EEPROM reads as erased, as after the update that failed at (.*)\\. Write its "
            "backup (.*) back after programming\\?");
        ASSERT_TRUE(std::regex_match(q.text, parts, form)) << q.text;
        EXPECT_GE(parts[1].str(), first_started);
        EXPECT_LE(parts[1].str(), first_ended);
        EXPECT_EQ(first_backup, parts[2].str());
        EXPECT_TRUE((q.style & wxYES_NO) == wxYES_NO);
        EXPECT_FALSE(q.style & wxNO_DEFAULT) << "Yes is the default";
    }

    std::string first_backup;
    std::string first_started;
    std::string first_ended;
};

TEST_F(FwRetryTest, YesWritesTheFailedRunsBackupBackAndAFinishedUpdateEndsTheQuestion) {
    fail_first_run();
    question_seen question;
    wxTEST_DIALOG(start_upgrade(), answer_question(question, wxID_YES));
    expect_question_about_first_run(question);
    EXPECT_TRUE(answers.boxes.empty()) << ::testing::PrintToString(answers.box_texts());

    EXPECT_TRUE(sim->memories().eeprom() == original_eeprom) << "EEPROM";
    EXPECT_TRUE(sim->memories().application() == expected_application(firmware)) << "application";
    EXPECT_TRUE(holds_original_eeprom(data_path() + "old_eeprom.hex"));
    const std::string text = status();
    EXPECT_NE(std::string::npos,
              text.find("Writing back the EEPROM backup " + first_backup + " of the update that failed at "))
        << text;
    EXPECT_EQ(1u, quillet_test::count_of(text, " --> OK \nUpdate finished\n")) << text;

    // The finished update ended the record: an erased EEPROM now is taken as it reads.
    sim->memories().set_eeprom(0, erased_eeprom);
    start_upgrade();
    EXPECT_TRUE(answers.boxes.empty()) << ::testing::PrintToString(answers.box_texts());
    EXPECT_EQ(2u, quillet_test::count_of(status(), " --> OK \nUpdate finished\n")) << status();
    EXPECT_TRUE(sim->memories().eeprom() == erased_eeprom);
    EXPECT_TRUE(holds_original_eeprom(data_path() + "old_eeprom.hex"));
}

TEST_F(FwRetryTest, NoWritesBackWhatWasReadAndKeepsTheLastBackup) {
    fail_first_run();
    question_seen question;
    wxTEST_DIALOG(start_upgrade(), answer_question(question, wxID_NO));
    expect_question_about_first_run(question);

    EXPECT_TRUE(sim->memories().eeprom() == erased_eeprom);
    EXPECT_TRUE(holds_original_eeprom(data_path() + "old_eeprom.hex"));
    EXPECT_TRUE(holds_original_eeprom(first_backup));
    // The erased dump is kept as a file of its own, and named as what was written back.
    std::vector<std::string> files = backups();
    ASSERT_EQ(3u, files.size());
    const std::string second_backup = data_path() + files[1];
    EXPECT_NE(first_backup, second_backup);
    EXPECT_TRUE(read_hex(second_backup, quillet_sim::xmega_memories::eeprom_size) == erased_eeprom);
    EXPECT_NE(std::string::npos,
              status().find("Writing back the EEPROM as read before the erase, saved in " + second_backup))
        << status();
    EXPECT_NE(std::string::npos, status().find(" --> OK \nUpdate finished\n"));
}

TEST_F(FwRetryTest, ErasedEepromWithoutAFailedRunIsWrittenBackAsRead) {
    start_sim();
    sim->memories().set_eeprom(0, erased_eeprom);
    open_dialog(100);
    choose_file(firmware_file());
    start_upgrade();
    EXPECT_TRUE(answers.boxes.empty()) << ::testing::PrintToString(answers.box_texts());
    EXPECT_TRUE(sim->memories().eeprom() == erased_eeprom);
    EXPECT_TRUE(sim->memories().application() == expected_application(firmware));
    EXPECT_NE(std::string::npos,
              status().find("Writing back the EEPROM as read before the erase, saved in "));
    EXPECT_NE(std::string::npos, status().find(" --> OK \nUpdate finished\n"));
}

// A run the tool never finishes (a crash, a power cut while programming) must leave the record as a
// failed one does: it is on disk before the erase reaches the controller.
TEST_F(FwRetryTest, TheRecordIsOnDiskBeforeTheEraseReachesTheController) {
    start_sim();
    open_dialog(100);
    choose_file(firmware_file());
    const std::string record_path = data_path() + "failed_update.txt";
    std::atomic<bool> stop{false};
    std::atomic<bool> erase_seen{false};
    std::string record_at_erase = "(none)";
    std::thread watch([&] {
        while (!stop && !erase_seen) {
            for (const auto& c : sim->bootloader().commands()) {
                if (c.command == 'e') {
                    std::ifstream in(record_path);
                    std::stringstream text;
                    text << in.rdbuf();
                    record_at_erase = in ? text.str() : "(none)";
                    erase_seen = true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    start_upgrade();
    stop = true;
    watch.join();
    ASSERT_TRUE(erase_seen);
    const std::vector<std::string> files = backups();
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ(0u, record_at_erase.find("backup=" + files[0] + "\n")) << record_at_erase;
    // The finished update removed it.
    EXPECT_NE(std::string::npos, status().find(" --> OK \nUpdate finished\n")) << status();
    EXPECT_FALSE(std::filesystem::exists(record_path));
}

// A controller's EEPROM holds its settings, the GPRS password among them: its backups are the
// owner's only, also where an older backup file was readable by others.
TEST_F(FwRetryTest, EepromBackupsAreTheOwnersOnly) {
    start_sim();
    std::filesystem::create_directories(data_path());
    const std::string last = data_path() + "old_eeprom.hex";
    quillet_test::write_file(last, ":0400000001020304F2\r\n:00000001FF\r\n");
    ASSERT_EQ(0, ::chmod(last.c_str(), 0644));
    ASSERT_EQ("644", mode_of(last));
    open_dialog(100);
    choose_file(firmware_file());
    start_upgrade();
    ASSERT_NE(std::string::npos, status().find("Update finished"));
    const std::vector<std::string> files = backups();
    ASSERT_EQ(2u, files.size());
    for (const std::string& f : files) {
        EXPECT_EQ("600", mode_of(data_path() + f)) << f;
    }
    EXPECT_TRUE(holds_original_eeprom(last));
}

}  // namespace
}  // namespace fw_dialog_test
