// The record of an update that failed after its erase, as a file in the data folder: what a run
// writes reads back, and a record that names no plain file of the data folder, or no time, is no
// record (anyone with access to the folder can edit it).
#include <gtest/gtest.h>

#include "firmware/core/failed_update.h"
#include "support/files.h"

namespace {

TEST(FailedUpdateRecord, WrittenRecordReadsBackAndClearingRemovesIt) {
    quillet_test::temp_folder dir("failedupdate");
    const std::string folder = dir.path() + "/";
    failed_update_record record;
    EXPECT_FALSE(read_failed_update(folder, record));
    EXPECT_TRUE(clear_failed_update(folder));

    ASSERT_TRUE(write_failed_update(folder, {"eeprom_20250301_101500.hex", "2025-03-01 10:16:02"}));
    EXPECT_EQ("backup=eeprom_20250301_101500.hex\nfailed=2025-03-01 10:16:02\n",
              quillet_test::read_file(folder + "failed_update.txt"));
    ASSERT_TRUE(read_failed_update(folder, record));
    EXPECT_EQ("eeprom_20250301_101500.hex", record.backup_file);
    EXPECT_EQ("2025-03-01 10:16:02", record.failed_at);

    EXPECT_TRUE(clear_failed_update(folder));
    EXPECT_EQ("", quillet_test::read_file(folder + "failed_update.txt"));
    EXPECT_FALSE(read_failed_update(folder, record));
    EXPECT_FALSE(write_failed_update(folder, {"../eeprom.hex", "2025-03-01 10:16:02"}));
}

TEST(FailedUpdateRecord, RecordNamingNoPlainBackupOrNoTimeIsRefused) {
    quillet_test::temp_folder dir("failedupdate");
    const std::string folder = dir.path() + "/";
    struct row {
        const char* text;
        bool usable;
    };
    // clang-format off
    const row rows[] = {
        {"backup=eeprom_1.hex\r\nfailed=2025-03-01 10:16:02\r\n", true},
        {"failed=2025-03-01 10:16:02\nbackup=eeprom_1.hex", true},
        {"backup=eeprom_1.hex\n", false},
        {"failed=2025-03-01 10:16:02\n", false},
        {"backup=\nfailed=2025-03-01 10:16:02\n", false},
        {"backup=../default.ini\nfailed=2025-03-01 10:16:02\n", false},
        {"backup=/etc/passwd\nfailed=2025-03-01 10:16:02\n", false},
        {"backup=sub\\eeprom.hex\nfailed=2025-03-01 10:16:02\n", false},
        {"backup=..\nfailed=2025-03-01 10:16:02\n", false},
        {"backup=eeprom_1.hex\nfailed=2025-03-01\t10:16:02\n", false},
        {"", false},
    };
    // clang-format on
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        quillet_test::write_file(folder + "failed_update.txt", r.text);
        failed_update_record record;
        EXPECT_EQ(r.usable, read_failed_update(folder, record));
        if (r.usable) {
            EXPECT_EQ("eeprom_1.hex", record.backup_file);
            EXPECT_EQ("2025-03-01 10:16:02", record.failed_at);
        }
    }
}

}  // namespace
