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
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "fw_dialog_fixture.h"
#include "support/expect_modal.h"
#include "support/ports.h"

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

    // The question names the first run's port and bus id, its backup and a time within it.
    void expect_question_about_first_run(const question_seen& q) const {
        std::smatch parts;
        const std::regex form(
            "The EEPROM reads as erased, as after the update on (.*), bus id (.*), that failed at (.*)\\. "
            "Write its backup (.*) back after programming\\?");
        ASSERT_TRUE(std::regex_match(q.text, parts, form)) << q.text;
        EXPECT_EQ(port_path(), parts[1].str());
        EXPECT_EQ("100", parts[2].str());
        EXPECT_GE(parts[3].str(), first_started);
        EXPECT_LE(parts[3].str(), first_ended);
        EXPECT_EQ(first_backup, parts[4].str());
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
    std::atomic<bool> stop{false};
    std::atomic<bool> erase_seen{false};
    std::vector<record_file> records_at_erase;
    std::thread watch([&] {
        while (!stop && !erase_seen) {
            for (const auto& c : sim->bootloader().commands()) {
                if (c.command == 'e') {
                    records_at_erase = records_in(data_path());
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
    ASSERT_EQ(1u, records_at_erase.size());
    EXPECT_EQ(files[0], records_at_erase[0].backup);
    EXPECT_EQ(port_path(), records_at_erase[0].link);
    EXPECT_EQ("100", records_at_erase[0].bus_id);
    // The finished update removed it.
    EXPECT_NE(std::string::npos, status().find(" --> OK \nUpdate finished\n")) << status();
    EXPECT_TRUE(records_in(data_path()).empty());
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

// Over a TCP converter the record is the converter's address and port, with the bus id.
TEST_F(FwRetryTest, ARecordOverAConverterNamesItsAddressAndPort) {
    bootloader_config refusing;
    refusing.unacknowledged_block = 2;
    start_sim(refusing);
    const int port = quillet_test::free_port_block(1);
    socat_converter converter(sim->slave_path(), port, 115200);
    ASSERT_TRUE(converter.ok());
    const std::string link = "127.0.0.1:" + std::to_string(port);
    open_dialog(100, IF_TCP_CLIENT, "TCP CLIENT", "127.0.0.1", port);
    choose_file(firmware_file());
    start_upgrade();
    ASSERT_NE(std::string::npos, status().find("UPDATE FAILED: Flash programming failed")) << status();
    std::vector<record_file> records = records_in(data_path());
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(link, records[0].link);
    EXPECT_EQ("100", records[0].bus_id);

    sim->bootloader().set_config(bootloader_config{});
    question_seen question;
    // The converter's prompt before the run and its reminder after it frame the question.
    const ExpectModalDo<wxMessageDialog> ok([](wxMessageDialog*) { return wxID_OK; });
    wxTEST_DIALOG(start_upgrade(), ok, answer_question(question, wxID_YES), ok);
    EXPECT_EQ(0u, question.text.find("The EEPROM reads as erased, as after the update on " + link +
                                     ", bus id 100, that failed at "))
        << question.text;
    EXPECT_TRUE(sim->memories().eeprom() == original_eeprom);
    EXPECT_TRUE(records_in(data_path()).empty());
}

// The single record an earlier version kept names no port or bus id: it is offered only where the
// EEPROM reads as its failure leaves it, with No as the default, and a Yes makes it this port's.
TEST_F(FwRetryTest, AnEarlierVersionsRecordIsOfferedWithNoAsDefaultAndTakenOverOnYes) {
    start_sim();
    std::filesystem::create_directories(data_path());
    const std::string legacy = data_path() + "failed_update.txt";
    const std::string old_backup = data_path() + "eeprom_20250301_101500.hex";
    const std::string legacy_text = "backup=eeprom_20250301_101500.hex\nfailed=2025-03-01 10:16:02\n";
    bytes stranger(quillet_sim::xmega_memories::eeprom_size, 0x5A);
    ASSERT_TRUE(write_hex(old_backup, 0, stranger));
    quillet_test::write_file(legacy, legacy_text);
    open_dialog(100);
    choose_file(firmware_file());

    // A controller holding settings of its own is not asked about another's.
    start_upgrade();
    EXPECT_TRUE(answers.boxes.empty()) << ::testing::PrintToString(answers.box_texts());
    EXPECT_TRUE(sim->memories().eeprom() == original_eeprom);
    EXPECT_EQ(legacy_text, quillet_test::read_file(legacy));
    EXPECT_TRUE(records_in(data_path()).size() == 1u);  // the earlier version's record alone

    // An erased controller is asked, No being the default; No keeps the record.
    ASSERT_TRUE(write_hex(old_backup, 0, original_eeprom));
    sim->memories().set_eeprom(0, erased_eeprom);
    const std::string asked =
        "The EEPROM reads as erased, as after the update that failed at 2025-03-01 10:16:02 (recorded by an "
        "earlier version, without its port and bus id). Write its backup " +
        old_backup + " back after programming?\nAnswer Yes only if that update was of this controller.";
    question_seen question;
    wxTEST_DIALOG(start_upgrade(), answer_question(question, wxID_NO));
    EXPECT_EQ(asked, question.text);
    EXPECT_TRUE(question.style & wxNO_DEFAULT);
    EXPECT_TRUE(sim->memories().eeprom() == erased_eeprom);
    EXPECT_EQ(legacy_text, quillet_test::read_file(legacy));

    // Yes: the record becomes this port's before the erase, and stays so when the run fails.
    bootloader_config refusing;
    refusing.unacknowledged_block = 2;
    sim->bootloader().set_config(refusing);
    sim->bootloader().clear_commands();
    question = {};
    const ExpectModalDo<wxMessageDialog> failure([](wxMessageDialog*) { return wxID_OK; });
    wxTEST_DIALOG(start_upgrade(), answer_question(question, wxID_YES), failure);
    EXPECT_EQ(asked, question.text);
    EXPECT_FALSE(std::filesystem::exists(legacy));
    std::vector<record_file> records = records_in(data_path());
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(port_path(), records[0].link);
    EXPECT_EQ("100", records[0].bus_id);
    EXPECT_EQ("eeprom_20250301_101500.hex", records[0].backup);

    sim->bootloader().set_config(bootloader_config{});
    question = {};
    wxTEST_DIALOG(start_upgrade(), answer_question(question, wxID_YES));
    EXPECT_EQ(0u, question.text.find("The EEPROM reads as erased, as after the update on " + port_path() +
                                     ", bus id 100, that failed at "))
        << question.text;
    EXPECT_FALSE(question.style & wxNO_DEFAULT);
    EXPECT_TRUE(sim->memories().eeprom() == original_eeprom);
    EXPECT_TRUE(holds_original_eeprom(data_path() + "old_eeprom.hex"));
    EXPECT_TRUE(records_in(data_path()).empty());
}

// ---- runs on one controller or two, each on a port of its own ----
// After each run: every controller's EEPROM against the one it had before its first run,
// old_eeprom.hex, the records on disk, and the dump of the run in a file of its own.

enum class fault { none, flash, eeprom_second_block, eeprom_third_block };
enum class asked { nothing, erased, partly_written, differs };
// A memory's contents, against a controller's EEPROM before its first run.
enum class content { original, erased, first_two_blocks, stranger };

struct record_expected {
    int link;
    int bus_id;
    int backup_of;  // the run whose own time-stamped backup it names
    int failed_in;  // the run whose time it carries
};

struct run_step {
    int link = 0;
    int bus_id = 100;
    fault fails = fault::none;
    // Before the run: the EEPROM set to other contents; a run's backup removed, or put back from
    // old_eeprom.hex as a technician would.
    std::optional<content> set_eeprom;
    int remove_backup_of = -1;
    int restore_backup_of = -1;
    asked question = asked::nothing;
    int about_backup_of = -1;
    int about_failed_in = -1;
    int answer = wxID_YES;
    std::string status_has;
    content eeprom = content::original;
    std::pair<int, content> last_backup{0, content::original};  // old_eeprom.hex: a controller's contents
    std::vector<record_expected> records;

    run_step& on(int l, int id = 100) {
        link = l;
        bus_id = id;
        return *this;
    }
    run_step& failing(fault f) {
        fails = f;
        return *this;
    }
    run_step& asks(asked q, int backup_of, int failed_in, int a) {
        question = q;
        about_backup_of = backup_of;
        about_failed_in = failed_in;
        answer = a;
        return *this;
    }
    run_step& leaves(content c, std::pair<int, content> last, std::vector<record_expected> r) {
        eeprom = c;
        last_backup = last;
        records = std::move(r);
        return *this;
    }
};

run_step step() {
    return run_step();
}

struct table_case {
    const char* name;
    std::vector<run_step> steps;
};

void PrintTo(const table_case& c, std::ostream* os) {
    *os << c.name;
}

class FwRetryTable : public FwDialogTest, public ::testing::WithParamInterface<table_case> {
  protected:
    void SetUp() override {
        FwDialogTest::SetUp();
        start_sim();
        second = std::make_unique<quillet_sim::bootloader_sim>(bootloader_config{}, false);
        ASSERT_TRUE(second->ok());
        ports->add_tty("ttyUSB1", second->slave_path());
        // The second controller's settings take the first 1200 bytes; the rest was never written.
        std::mt19937 gen(11);
        bytes settings(quillet_sim::xmega_memories::eeprom_size, 0xFF);
        for (size_t a = 0; a < 1200; ++a) {
            settings[a] = static_cast<uint8_t>(gen() % 0xFF);
        }
        second->memories().set_eeprom(0, settings);
        originals = {original_eeprom, second->memories().eeprom()};
        stranger.resize(quillet_sim::xmega_memories::eeprom_size);
        for (auto& b : stranger) {
            b = static_cast<uint8_t>(gen());
        }
        firmware_path = firmware_file();
    }
    void TearDown() override {
        FwDialogTest::TearDown();
        second.reset();
    }

    quillet_sim::bootloader_sim& controller(int link) { return link == 0 ? *sim : *second; }
    std::string port(int link) const { return ports->dev() + (link == 0 ? "/ttyUSB0" : "/ttyUSB1"); }
    bytes expected(int link, content c) const {
        switch (c) {
            case content::original:
                return originals[link];
            case content::erased:
                return erased_eeprom;
            case content::first_two_blocks: {
                bytes half = originals[link];
                std::fill(half.begin() + 1024, half.end(), 0xFF);
                return half;
            }
            case content::stranger:
                return stranger;
        }
        return {};
    }

    void run(const run_step& s);
    void expect_question(const run_step& s, const question_seen& q, const std::string& caption) const;

    std::unique_ptr<quillet_sim::bootloader_sim> second;
    std::vector<bytes> originals;
    bytes stranger;
    std::string firmware_path;
    // Per run: its own backup (a file name, empty when it made none) and the times around it.
    std::vector<std::string> own_backup;
    std::vector<std::string> started;
    std::vector<std::string> ended;
};

void FwRetryTable::expect_question(const run_step& s, const question_seen& q,
                                   const std::string& caption) const {
    struct form {
        const char* caption;
        std::regex text;
        int backup, link, bus_id, time;  // capture groups
    };
    const form forms[] = {
        {"EEPROM erased",
         std::regex("The EEPROM reads as erased, as after the update on (.*), bus id (.*), that failed at "
                    "(.*)\\. Write its backup (.*) back after programming\\?"),
         4, 1, 2, 3},
        {"EEPROM partly written back",
         std::regex("The EEPROM reads as the beginning of the backup (.*) followed by erased bytes, as after "
                    "the update on (.*), bus id (.*), that failed at (.*)\\. Write that whole backup back "
                    "after programming\\?"),
         1, 2, 3, 4},
        {"EEPROM differs from the backup",
         std::regex(
             "The EEPROM differs from the backup (.*) of the update on (.*), bus id (.*), that failed at "
             "(.*): it may be another controller's, or changed since\\. Write that backup back after "
             "programming instead of what was read\\?"),
         1, 2, 3, 4},
    };
    const form& f = forms[static_cast<int>(s.question) - 1];
    EXPECT_EQ(f.caption, caption);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(q.text, parts, f.text)) << q.text;
    EXPECT_EQ(data_path() + own_backup[s.about_backup_of], parts[f.backup].str());
    EXPECT_EQ(port(s.link), parts[f.link].str());
    EXPECT_EQ(std::to_string(s.bus_id), parts[f.bus_id].str());
    EXPECT_GE(parts[f.time].str(), started[s.about_failed_in]);
    EXPECT_LE(parts[f.time].str(), ended[s.about_failed_in]);
    // Yes is the default only where the EEPROM reads as the failed run leaves it.
    EXPECT_EQ(s.question == asked::differs, (q.style & wxNO_DEFAULT) != 0);
}

void FwRetryTable::run(const run_step& s) {
    quillet_sim::bootloader_sim& c = controller(s.link);
    if (s.set_eeprom) {
        c.memories().set_eeprom(0, expected(s.link, *s.set_eeprom));
    }
    if (s.remove_backup_of >= 0) {
        ASSERT_TRUE(std::filesystem::remove(data_path() + own_backup[s.remove_backup_of]));
    }
    if (s.restore_backup_of >= 0) {
        std::filesystem::copy_file(data_path() + "old_eeprom.hex",
                                   data_path() + own_backup[s.restore_backup_of]);
    }
    bootloader_config config;
    // The flash has 256 blocks of 512 bytes; the EEPROM's blocks follow.
    const int blocks[] = {-1, 2, 257, 258};
    config.unacknowledged_block = blocks[static_cast<int>(s.fails)];
    c.bootloader().set_config(config);
    c.bootloader().clear_commands();
    const bytes before = c.memories().eeprom();

    delete dialog;
    dialog = nullptr;
    open_dialog(s.bus_id, IF_COM, port(s.link));
    choose_file(firmware_path);
    std::vector<std::string> files_before = backups();
    answers.boxes.clear();
    started.push_back(local_now());
    question_seen question;
    std::string caption;
    if (s.question == asked::nothing) {
        start_upgrade();
    } else {
        const ExpectModalDo<wxMessageDialog> answer([&](wxMessageDialog* box) {
            question.text = std::string(box->GetMessage().utf8_str());
            question.style = box->GetMessageDialogStyle();
            caption = std::string(box->GetCaption().utf8_str());
            return s.answer;
        });
        // The failure's own box follows the question; it is taken as the fixture takes boxes.
        const ExpectModalDo<wxMessageDialog> failure([&](wxMessageDialog* box) {
            answers.boxes.push_back({std::string(box->GetCaption().utf8_str()),
                                     std::string(box->GetMessage().utf8_str()), false});
            return wxID_OK;
        });
        if (s.fails == fault::none) {
            wxTEST_DIALOG(start_upgrade(), answer);
        } else {
            wxTEST_DIALOG(start_upgrade(), answer, failure);
        }
    }
    ended.push_back(local_now());
    const std::string text = status();

    // The dump of every run is a time-stamped file of its own.
    std::vector<std::string> made;
    for (const std::string& f : backups()) {
        if (f != "old_eeprom.hex" &&
            std::find(files_before.begin(), files_before.end(), f) == files_before.end()) {
            made.push_back(f);
        }
    }
    ASSERT_EQ(1u, made.size()) << text;
    own_backup.push_back(made[0]);
    EXPECT_TRUE(read_hex(data_path() + made[0], quillet_sim::xmega_memories::eeprom_size) == before);

    if (s.question != asked::nothing) {
        expect_question(s, question, caption);
    }
    EXPECT_EQ(s.fails == fault::none ? 0u : 1u, answers.boxes.size())
        << ::testing::PrintToString(answers.box_texts());
    EXPECT_EQ(s.fails == fault::none ? 1u : 0u, quillet_test::count_of(text, " --> OK \nUpdate finished\n"))
        << text;
    if (!s.status_has.empty()) {
        EXPECT_NE(std::string::npos, text.find(s.status_has)) << text;
    }

    EXPECT_TRUE(c.memories().eeprom() == expected(s.link, s.eeprom)) << "EEPROM of controller " << s.link;
    EXPECT_TRUE(read_hex(data_path() + "old_eeprom.hex", quillet_sim::xmega_memories::eeprom_size) ==
                expected(s.last_backup.first, s.last_backup.second))
        << "old_eeprom.hex";
    const std::vector<record_file> records = records_in(data_path());
    EXPECT_EQ(s.records.size(), records.size()) << text;
    for (size_t i = 0; i < std::min(records.size(), s.records.size()); ++i) {
        const record_expected& r = s.records[i];
        SCOPED_TRACE(records[i].file);
        EXPECT_EQ(port(r.link), records[i].link);
        EXPECT_EQ(std::to_string(r.bus_id), records[i].bus_id);
        EXPECT_EQ(own_backup[r.backup_of], records[i].backup);
        EXPECT_GE(records[i].failed, started[r.failed_in]);
        EXPECT_LE(records[i].failed, ended[r.failed_in]);
    }
}

TEST_P(FwRetryTable, EachControllerEndsWithItsOwnEepromAndRecord) {
    std::vector<bytes> now = originals;
    const std::vector<run_step>& steps = GetParam().steps;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        run(steps[i]);
        if (HasFatalFailure()) {
            return;
        }
        now[steps[i].link] = expected(steps[i].link, steps[i].eeprom);
        // The other controller is left alone.
        const int other = 1 - steps[i].link;
        EXPECT_TRUE(controller(other).memories().eeprom() == now[other]) << "EEPROM of controller " << other;
    }
}

const auto original = content::original;
const auto erased = content::erased;
const auto half = content::first_two_blocks;

INSTANTIATE_TEST_SUITE_P(
    Runs, FwRetryTable,
    ::testing::Values(
        table_case{"flash_fails_then_yes",
                   {step().failing(fault::flash).leaves(erased, {0, original}, {{0, 100, 0, 0}}),
                    step().asks(asked::erased, 0, 0, wxID_YES).leaves(original, {0, original}, {})}},
        // No keeps the record: a later run can still write that backup back.
        table_case{"flash_fails_then_no_then_yes",
                   {step().failing(fault::flash).leaves(erased, {0, original}, {{0, 100, 0, 0}}),
                    step().asks(asked::erased, 0, 0, wxID_NO).leaves(erased, {0, original}, {{0, 100, 0, 0}}),
                    step().asks(asked::erased, 0, 0, wxID_YES).leaves(original, {0, original}, {})}},
        table_case{"eeprom_second_block_fails_then_yes",
                   {step().failing(fault::eeprom_second_block).leaves(half, {0, original}, {{0, 100, 0, 0}}),
                    step().asks(asked::partly_written, 0, 0, wxID_YES).leaves(original, {0, original}, {})}},
        table_case{"eeprom_second_block_fails_then_no",
                   {step().failing(fault::eeprom_second_block).leaves(half, {0, original}, {{0, 100, 0, 0}}),
                    step().asks(asked::partly_written, 0, 0, wxID_NO).leaves(half, {0, half}, {{0, 100, 0, 0}})}},
        // The retry that writes the backup back fails in its EEPROM too: the record still names it.
        table_case{"retry_fails_in_the_eeprom_then_yes",
                   {step().failing(fault::flash).leaves(erased, {0, original}, {{0, 100, 0, 0}}),
                    step()
                        .failing(fault::eeprom_second_block)
                        .asks(asked::erased, 0, 0, wxID_YES)
                        .leaves(half, {0, original}, {{0, 100, 0, 1}}),
                    step().asks(asked::partly_written, 0, 1, wxID_YES).leaves(original, {0, original}, {})}},
        table_case{"another_eeprom_on_the_port_is_asked_with_no_as_default",
                   [] {
                       std::vector<run_step> s = {
                           step().failing(fault::flash).leaves(erased, {0, original}, {{0, 100, 0, 0}}),
                           step().asks(asked::differs, 0, 0, wxID_NO).leaves(content::stranger,
                                                                              {0, content::stranger},
                                                                              {{0, 100, 0, 0}}),
                           step().asks(asked::differs, 0, 0, wxID_YES).leaves(original, {0, original}, {})};
                       s[1].set_eeprom = content::stranger;
                       return s;
                   }()},
        // No says the EEPROM read is the controller's: when that run fails, its dump is what the
        // controller left erased needs, and its record goes beside the one kept, which may be
        // another controller's. Which of them an erased EEPROM is, is asked in FwSharedPort.
        table_case{"no_to_another_eeprom_then_a_failure_records_that_eeprom",
                   [] {
                       std::vector<run_step> s = {
                           step().failing(fault::flash).leaves(erased, {0, original}, {{0, 100, 0, 0}}),
                           step()
                               .failing(fault::flash)
                               .asks(asked::differs, 0, 0, wxID_NO)
                               .leaves(erased, {0, content::stranger}, {{0, 100, 0, 0}, {0, 100, 1, 1}})};
                       s[1].set_eeprom = content::stranger;
                       s[1].status_has = "stays beside this one";
                       return s;
                   }()},
        // The second controller's settings end before the EEPROM's third block: the run that
        // failed there left them whole, and the retry has nothing to ask.
        table_case{"eeprom_that_reads_as_the_backup_is_not_asked_about",
                   {step().on(1).failing(fault::eeprom_third_block).leaves(original, {1, original}, {{1, 100, 0, 0}}),
                    step().on(1).leaves(original, {1, original}, {})}},
        table_case{"two_ports_each_failing_each_retried",
                   {step().on(0).failing(fault::flash).leaves(erased, {0, original}, {{0, 100, 0, 0}}),
                    step().on(1).failing(fault::eeprom_second_block).leaves(half, {1, original},
                                                                            {{0, 100, 0, 0}, {1, 100, 1, 1}}),
                    step().on(0).asks(asked::erased, 0, 0, wxID_YES).leaves(original, {0, original},
                                                                             {{1, 100, 1, 1}}),
                    step().on(1).asks(asked::partly_written, 1, 1, wxID_YES).leaves(original, {1, original}, {})}},
        table_case{"a_finished_update_on_another_port_leaves_the_record",
                   {step().on(0).failing(fault::flash).leaves(erased, {0, original}, {{0, 100, 0, 0}}),
                    step().on(1).leaves(original, {1, original}, {{0, 100, 0, 0}}),
                    step().on(0).asks(asked::erased, 0, 0, wxID_YES).leaves(original, {0, original}, {})}},
        // The controller of bus id 100 still waits in its bootloader and answers a run for 101.
        table_case{"another_bus_id_on_the_port_has_no_record",
                   {step().on(0, 100).failing(fault::flash).leaves(erased, {0, original}, {{0, 100, 0, 0}}),
                    step().on(0, 101).leaves(erased, {0, original}, {{0, 100, 0, 0}}),
                    step().on(0, 100).asks(asked::erased, 0, 0, wxID_YES).leaves(original, {0, original}, {})}},
        // Nothing to offer: what was read goes back, old_eeprom.hex keeps the last good EEPROM and the
        // record stays, so the backup can still be put back under its name.
        table_case{"a_record_whose_backup_is_missing_stays",
                   [] {
                       std::vector<run_step> s = {
                           step().failing(fault::eeprom_second_block).leaves(half, {0, original}, {{0, 100, 0, 0}}),
                           step().leaves(half, {0, original}, {{0, 100, 0, 0}}),
                           step().asks(asked::partly_written, 0, 0, wxID_YES).leaves(original, {0, original}, {})};
                       s[1].remove_backup_of = 0;
                       s[1].status_has = "cannot be read";
                       s[2].restore_backup_of = 0;
                       return s;
                   }()}),
    [](const ::testing::TestParamInfo<table_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fw_dialog_test
