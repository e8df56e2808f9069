// Controllers flashed one after another on one adapter with the factory bus id: X's update fails
// after its erase, Y goes on the same port, is kept as read (No, the default, to "differs from the
// backup") and fails too, then X comes back erased or half written back. Each failed run's record
// must stand beside the other's, and X must never be offered Y's backup as the likely answer.
// Expected contents come from the simulators' own memories before the first run; files are read
// with srec_cat.
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include <ctime>
#include <filesystem>
#include <random>
#include <regex>

#include "firmware/core/failed_update.h"
#include "fw_dialog_fixture.h"
#include "support/expect_modal.h"

namespace fw_dialog_test {
namespace {

using quillet_sim::bootloader_config;
using quillet_test::ExpectModalDo;

constexpr uint32_t eeprom_size = quillet_sim::xmega_memories::eeprom_size;
const bytes erased_eeprom(eeprom_size, 0xFF);
constexpr int x = 0;
constexpr int y = 1;

std::string local_now() {
    char text[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    return text;
}

// What the picker of backups showed: its caption, its message (the lines of its text), its entries
// and the entry chosen when it opened.
struct picker_seen {
    bool shown = false;
    std::string caption;
    std::string message;
    std::vector<std::string> entries;
    int selection = -2;
};

void read_picker(wxSingleChoiceDialog* dialog, picker_seen& seen) {
    seen.shown = true;
    seen.caption = std::string(dialog->GetTitle().utf8_str());
    seen.selection = dialog->GetSelection();
    for (wxWindow* child : dialog->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) {
            seen.message += std::string(text->GetLabel().utf8_str()) + "\n";
        } else if (auto* list = dynamic_cast<wxListBox*>(child)) {
            for (const wxString& entry : list->GetStrings()) {
                seen.entries.push_back(std::string(entry.utf8_str()));
            }
        }
    }
}

// How the picker is answered: Enter on the entry it opened with, Escape, or an entry chosen.
enum class pick { as_opened, escape, x_backup, y_backup };

// X's first run fails in the flash (EEPROM erased) or in the second block of its EEPROM write-back
// (its first 1024 bytes back, the rest erased).
enum class x_fault { flash, eeprom_second_block };

struct shared_port_case {
    const char* name;
    x_fault fails;
    pick answer;
};

void PrintTo(const shared_port_case& c, std::ostream* os) {
    *os << c.name;
}

class FwSharedPort : public FwDialogTest, public ::testing::WithParamInterface<shared_port_case> {
  protected:
    void SetUp() override {
        FwDialogTest::SetUp();
        start_sim();
        y_sim = std::make_unique<quillet_sim::bootloader_sim>(bootloader_config{}, false);
        ASSERT_TRUE(y_sim->ok());
        std::mt19937 gen(23);
        bytes settings(eeprom_size);
        for (auto& b : settings) {
            b = static_cast<uint8_t>(gen() % 0xFF);
        }
        y_sim->memories().set_eeprom(0, settings);
        originals = {original_eeprom, settings};
        ASSERT_NE(originals[x], originals[y]);
        firmware_path = firmware_file();
    }
    void TearDown() override {
        FwDialogTest::TearDown();
        y_sim.reset();
    }

    quillet_sim::bootloader_sim& controller(int c) { return c == x ? *sim : *y_sim; }

    bytes half_of(int c) const {
        bytes half = originals[c];
        std::fill(half.begin() + 1024, half.end(), 0xFF);
        return half;
    }

    // Takes the controller on the port off and puts controller `c` on it, under the same name.
    void put_on_port(int c) {
        std::filesystem::remove(port_path());
        std::filesystem::create_symlink(controller(c).slave_path(), port_path());
    }

    // A run of the dialog, opened anew for bus id 100 on the port, on controller `c`, whose
    // bootloader leaves `unacknowledged_block` unanswered (-1: none); `upgrade` clicks "Start
    // Upgrade" and answers what it raises. Its own backup holds what the controller held before.
    template <class F>
    void run_on(int c, int unacknowledged_block, F&& upgrade) {
        put_on_port(c);
        bootloader_config config;
        config.unacknowledged_block = unacknowledged_block;
        controller(c).bootloader().set_config(config);
        controller(c).bootloader().clear_commands();
        const bytes before = controller(c).memories().eeprom();
        delete dialog;
        dialog = nullptr;
        open_dialog(100);
        choose_file(firmware_path);
        const std::vector<std::string> files_before = backups();
        answers.boxes.clear();
        started.push_back(local_now());
        upgrade();
        ended.push_back(local_now());
        std::vector<std::string> made;
        for (const std::string& f : backups()) {
            if (f != "old_eeprom.hex" &&
                std::find(files_before.begin(), files_before.end(), f) == files_before.end()) {
                made.push_back(f);
            }
        }
        ASSERT_EQ(1u, made.size()) << status();
        own_backup.push_back(made[0]);
        EXPECT_TRUE(read_hex(data_path() + made[0], eeprom_size) == before);
    }

    struct record_expected {
        int backup_of;  // the run whose own backup it names
        int failed_in;  // the run whose time it carries
    };
    // The controllers' EEPROMs, old_eeprom.hex and the records of the port and bus id, oldest first.
    void expect_state(const bytes& x_eeprom, const bytes& y_eeprom, const bytes& last,
                      const std::vector<record_expected>& expected) {
        EXPECT_TRUE(controller(x).memories().eeprom() == x_eeprom) << "EEPROM of X";
        EXPECT_TRUE(controller(y).memories().eeprom() == y_eeprom) << "EEPROM of Y";
        EXPECT_TRUE(read_hex(data_path() + "old_eeprom.hex", eeprom_size) == last) << "old_eeprom.hex";
        const std::vector<record_file> records = records_in(data_path());
        ASSERT_EQ(expected.size(), records.size()) << status();
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(records[i].file);
            EXPECT_EQ(port_path(), records[i].link);
            EXPECT_EQ("100", records[i].bus_id);
            EXPECT_EQ(own_backup[expected[i].backup_of], records[i].backup);
            EXPECT_GE(records[i].failed, started[expected[i].failed_in]);
            EXPECT_LE(records[i].failed, ended[expected[i].failed_in]);
        }
    }

    // The text of the record that names the backup of run `run`.
    std::string record_text(int run) const {
        for (const record_file& r : records_in(data_path())) {
            if (r.backup == own_backup[run]) {
                return quillet_test::read_file(data_path() + r.file);
            }
        }
        return "";
    }

    // The picker's entry for the backup of run `run`, failed in that run.
    void expect_entry(const std::string& entry, int run, bool partly) const {
        std::smatch parts;
        const std::regex form(
            "Write back (.*), the backup of the update that failed at (.*?)( \\(the EEPROM "
            "reads as its beginning\\))?");
        ASSERT_TRUE(std::regex_match(entry, parts, form)) << entry;
        EXPECT_EQ(data_path() + own_backup[run], parts[1].str());
        EXPECT_GE(parts[2].str(), started[run]);
        EXPECT_LE(parts[2].str(), ended[run]);
        EXPECT_EQ(partly, parts[3].matched) << entry;
    }

    std::unique_ptr<quillet_sim::bootloader_sim> y_sim;
    std::vector<bytes> originals;
    std::string firmware_path;
    std::vector<std::string> own_backup;
    std::vector<std::string> started;
    std::vector<std::string> ended;
};

const ExpectModalDo<wxMessageDialog> failure_box([](wxMessageDialog*) { return wxID_OK; });

// The picker, answered as `answer` says.
ExpectModalDo<wxSingleChoiceDialog> answer_picker(picker_seen& seen, pick answer) {
    return ExpectModalDo<wxSingleChoiceDialog>([&seen, answer](wxSingleChoiceDialog* dialog) {
        read_picker(dialog, seen);
        switch (answer) {
            case pick::as_opened:
                return wxID_OK;
            case pick::escape:
                return wxID_CANCEL;
            case pick::x_backup:
                dialog->SetSelection(1);
                return wxID_OK;
            case pick::y_backup:
                dialog->SetSelection(2);
                return wxID_OK;
        }
        return wxID_CANCEL;
    });
}

TEST_P(FwSharedPort, EachControllerIsOfferedEveryRecordWithNothingWrittenAsTheDefault) {
    const shared_port_case& param = GetParam();
    const bool x_half = param.fails == x_fault::eeprom_second_block;
    const bytes x_after_failure = x_half ? half_of(x) : erased_eeprom;
    const bytes& x_original = originals[x];
    const bytes& y_original = originals[y];

    // 1. X's update fails after the erase. The flash has 256 blocks of 512 bytes; the EEPROM's follow.
    run_on(x, x_half ? 257 : 2, [&] { start_upgrade(); });
    ASSERT_EQ(1u, quillet_test::count_of(status(), "UPDATE FAILED")) << status();
    expect_state(x_after_failure, y_original, x_original, {{0, 0}});
    const std::string x_record = record_text(0);

    // 2. Y on the same port and bus id: asked with No as the default, answered so; its update fails
    //    after the erase too. Its record goes beside X's, which stays as it was.
    struct {
        std::string text;
        long style = 0;
    } differs;
    run_on(y, 2, [&] {
        const ExpectModalDo<wxMessageDialog> question([&](wxMessageDialog* box) {
            differs.text = std::string(box->GetMessage().utf8_str());
            differs.style = box->GetMessageDialogStyle();
            return (differs.style & wxNO_DEFAULT) ? wxID_NO : wxID_YES;
        });
        wxTEST_DIALOG(start_upgrade(), question, failure_box);
    });
    EXPECT_EQ(0u, differs.text.find("The EEPROM differs from the backup " + data_path() + own_backup[0] +
                                    " of the update on " + port_path() + ", bus id 100, that failed at "))
        << differs.text;
    EXPECT_TRUE(differs.style & wxNO_DEFAULT);
    EXPECT_EQ(1u, quillet_test::count_of(status(), "UPDATE FAILED")) << status();
    EXPECT_NE(std::string::npos, status().find("stays beside this one")) << status();
    expect_state(x_after_failure, erased_eeprom, y_original, {{0, 0}, {1, 1}});
    EXPECT_EQ(x_record, record_text(0));
    const std::string y_record = record_text(1);

    // 3. X back on the port. Its EEPROM cannot tell which controller it is: every record is named,
    //    and what the picker opens with writes none of them.
    picker_seen picker;
    run_on(x, -1, [&] { wxTEST_DIALOG(start_upgrade(), answer_picker(picker, param.answer)); });
    ASSERT_TRUE(picker.shown);
    EXPECT_EQ(x_half ? "EEPROM partly written back" : "EEPROM erased", picker.caption);
    EXPECT_NE(std::string::npos, picker.message.find(port_path() + ", bus id 100")) << picker.message;
    EXPECT_EQ(0, picker.selection);
    ASSERT_EQ(3u, picker.entries.size()) << ::testing::PrintToString(picker.entries);
    EXPECT_EQ(0u, picker.entries[0].find("No: write none of them back")) << picker.entries[0];
    expect_entry(picker.entries[1], 0, x_half);
    expect_entry(picker.entries[2], 1, false);
    EXPECT_TRUE(answers.boxes.empty()) << ::testing::PrintToString(answers.box_texts());
    EXPECT_EQ(1u, quillet_test::count_of(status(), " --> OK \nUpdate finished\n")) << status();

    switch (param.answer) {
        case pick::as_opened:
        case pick::escape:
            // Written back as read; both records stay as they were. An erased dump is no controller's
            // settings: old_eeprom.hex keeps Y's.
            expect_state(x_after_failure, erased_eeprom, x_half ? x_after_failure : y_original,
                         {{0, 0}, {1, 1}});
            EXPECT_EQ(x_record, record_text(0));
            EXPECT_EQ(y_record, record_text(1));
            break;
        case pick::x_backup:
            // The finished update removed X's record only.
            expect_state(x_original, erased_eeprom, x_original, {{1, 1}});
            EXPECT_EQ(y_record, record_text(1));
            break;
        case pick::y_backup:
            // What the user chose, byte for byte; Y's record is the one that went.
            expect_state(y_original, erased_eeprom, y_original, {{0, 0}});
            EXPECT_EQ(x_record, record_text(0));
            return;
    }
    if (HasFailure()) {
        return;
    }

    if (param.answer != pick::x_backup) {
        // 4. Y back on the port, both records still standing: asked again, Y's backup chosen.
        picker = {};
        run_on(y, -1, [&] { wxTEST_DIALOG(start_upgrade(), answer_picker(picker, pick::y_backup)); });
        EXPECT_EQ("EEPROM erased", picker.caption);
        EXPECT_EQ(0, picker.selection);
        ASSERT_EQ(3u, picker.entries.size());
        expect_entry(picker.entries[1], 0, false);
        expect_entry(picker.entries[2], 1, false);
        expect_state(x_after_failure, y_original, y_original, {{0, 0}});
        EXPECT_EQ(x_record, record_text(0));
        // 5. X once more: one record stands, asked as the last round asks, Yes being the default.
        struct {
            std::string text;
            long style = 0;
        } erased_question;
        run_on(x, -1, [&] {
            const ExpectModalDo<wxMessageDialog> question([&](wxMessageDialog* box) {
                erased_question.text = std::string(box->GetMessage().utf8_str());
                erased_question.style = box->GetMessageDialogStyle();
                return (erased_question.style & wxNO_DEFAULT) ? wxID_NO : wxID_YES;
            });
            wxTEST_DIALOG(start_upgrade(), question);
        });
        EXPECT_FALSE(erased_question.style & wxNO_DEFAULT);
        EXPECT_NE(std::string::npos, erased_question.text.find(data_path() + own_backup[0]))
            << erased_question.text;
        expect_state(x_original, y_original, x_original, {});
        return;
    }

    // 4. Y back on the port: its record stands alone, and is offered as the last round offers it, Yes
    //    being the default.
    struct {
        std::string text;
        long style = 0;
    } erased_question;
    run_on(y, -1, [&] {
        const ExpectModalDo<wxMessageDialog> question([&](wxMessageDialog* box) {
            erased_question.text = std::string(box->GetMessage().utf8_str());
            erased_question.style = box->GetMessageDialogStyle();
            return (erased_question.style & wxNO_DEFAULT) ? wxID_NO : wxID_YES;
        });
        wxTEST_DIALOG(start_upgrade(), question);
    });
    std::smatch parts;
    const std::regex form(
        "The EEPROM reads as erased, as after the update on (.*), bus id 100, that failed at "
        "(.*)\\. Write its backup (.*) back after programming\\?");
    ASSERT_TRUE(std::regex_match(erased_question.text, parts, form)) << erased_question.text;
    EXPECT_EQ(port_path(), parts[1].str());
    EXPECT_GE(parts[2].str(), started[1]);
    EXPECT_LE(parts[2].str(), ended[1]);
    EXPECT_EQ(data_path() + own_backup[1], parts[3].str());
    EXPECT_FALSE(erased_question.style & wxNO_DEFAULT);
    expect_state(x_original, y_original, y_original, {});
}

// Records as a bench's data folder may hold them: three controllers' on the port and bus id, the
// third one's backup gone. An EEPROM that reads as one of the backups is that controller's and is
// not asked about; any other names every record that can still be written back.
TEST_F(FwSharedPort, AnEepromThatReadsAsOneOfTheBackupsEndsThatRecordAlone) {
    const std::string link = "link=" + port_path() + "\nbus_id=100\n";
    const std::string first = failed_update_file_name(port_path(), 100);
    const std::string stem = first.substr(0, first.size() - 4);
    struct made {
        std::string file, text;
    };
    const std::vector<made> records = {
        {first, link + "backup=eeprom_20250301_095900.hex\nfailed=2025-03-01 10:00:00\n"},
        {stem + "_2.txt", link + "backup=eeprom_20250301_105900.hex\nfailed=2025-03-01 11:00:00\n"},
        {stem + "_3.txt", link + "backup=eeprom_20250301_115900.hex\nfailed=2025-03-01 12:00:00\n"},
    };
    std::filesystem::create_directories(data_path());
    for (const made& m : records) {
        quillet_test::write_file(data_path() + m.file, m.text);
    }
    ASSERT_TRUE(write_hex(data_path() + "eeprom_20250301_095900.hex", 0, originals[x]));
    ASSERT_TRUE(write_hex(data_path() + "eeprom_20250301_105900.hex", 0, originals[y]));
    auto standing = [&] {
        std::vector<std::string> texts;
        for (const record_file& r : records_in(data_path())) {
            texts.push_back(quillet_test::read_file(data_path() + r.file));
        }
        return texts;
    };

    // X erased: the two backups on disk are offered, the missing one is named; X's is chosen.
    sim->memories().set_eeprom(0, erased_eeprom);
    picker_seen picker;
    run_on(x, -1, [&] { wxTEST_DIALOG(start_upgrade(), answer_picker(picker, pick::x_backup)); });
    EXPECT_EQ("EEPROM erased", picker.caption);
    EXPECT_NE(std::string::npos, picker.message.find("3 updates on " + port_path() + ", bus id 100"))
        << picker.message;
    EXPECT_NE(
        std::string::npos,
        picker.message.find("The backup " + data_path() + "eeprom_20250301_115900.hex of the update on " +
                            port_path() + ", bus id 100, that failed at 2025-03-01 12:00:00 cannot be read."))
        << picker.message;
    const std::vector<std::string> entries = {
        "No: write none of them back, the EEPROM goes back as read",
        "Write back " + data_path() +
            "eeprom_20250301_095900.hex, the backup of the update that failed at 2025-03-01 10:00:00",
        "Write back " + data_path() +
            "eeprom_20250301_105900.hex, the backup of the update that failed at 2025-03-01 11:00:00",
    };
    EXPECT_EQ(entries, picker.entries);
    EXPECT_EQ(0, picker.selection);
    EXPECT_EQ(1u, quillet_test::count_of(status(), " --> OK \nUpdate finished\n")) << status();
    EXPECT_TRUE(controller(x).memories().eeprom() == originals[x]);
    EXPECT_TRUE(read_hex(data_path() + "old_eeprom.hex", eeprom_size) == originals[x]);
    EXPECT_EQ(std::vector<std::string>({records[1].text, records[2].text}), standing());

    // Y holding what the second record's backup holds: nothing asked, that record alone goes.
    run_on(y, -1, [&] { start_upgrade(); });
    EXPECT_TRUE(answers.boxes.empty()) << ::testing::PrintToString(answers.box_texts());
    EXPECT_NE(std::string::npos,
              status().find("The EEPROM reads as the backup " + data_path() + "eeprom_20250301_105900.hex"))
        << status();
    EXPECT_EQ(1u, quillet_test::count_of(status(), " --> OK \nUpdate finished\n")) << status();
    EXPECT_TRUE(controller(y).memories().eeprom() == originals[y]);
    EXPECT_TRUE(read_hex(data_path() + "old_eeprom.hex", eeprom_size) == originals[y]);
    EXPECT_EQ(std::vector<std::string>({records[2].text}), standing());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FwSharedPort,
    ::testing::Values(
        shared_port_case{"erased_x_takes_the_default", x_fault::flash, pick::as_opened},
        shared_port_case{"erased_x_escapes", x_fault::flash, pick::escape},
        shared_port_case{"erased_x_picks_its_own_backup", x_fault::flash, pick::x_backup},
        shared_port_case{"erased_x_picks_the_other_backup", x_fault::flash, pick::y_backup},
        shared_port_case{"half_written_x_takes_the_default", x_fault::eeprom_second_block, pick::as_opened},
        shared_port_case{"half_written_x_picks_its_own_backup", x_fault::eeprom_second_block, pick::x_backup},
        shared_port_case{"half_written_x_picks_the_other_backup", x_fault::eeprom_second_block,
                         pick::y_backup}),
    [](const ::testing::TestParamInfo<shared_port_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fw_dialog_test
