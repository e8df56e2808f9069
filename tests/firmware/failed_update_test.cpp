// The records of updates that failed after their erase, as files in the data folder: one per link
// and bus id, whatever the link's name holds; what a run writes reads back under its own link and
// bus id only, and a record that names no plain file of the data folder, no time, or another link
// is no record (anyone with access to the folder can edit it).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "firmware/core/failed_update.h"
#include "firmware/core/hex_image.h"
#include "support/files.h"

namespace {

const std::string usb0 = "/dev/ttyUSB0";

TEST(FailedUpdateRecord, WrittenRecordReadsBackUnderItsLinkAndBusIdAndClearingRemovesIt) {
    quillet_test::temp_folder dir("failedupdate");
    const std::string folder = dir.path() + "/";
    failed_update_record record;
    EXPECT_FALSE(read_failed_update(folder, usb0, 100, record));
    EXPECT_TRUE(clear_failed_update(folder, usb0, 100));

    ASSERT_TRUE(
        write_failed_update(folder, {usb0, 100, "eeprom_20250301_101500.hex", "2025-03-01 10:16:02"}));
    // The name is the 64-bit FNV-1a of "/dev/ttyUSB0\n100" (published algorithm, worked out apart
    // from this code): a record of one version is found by the next.
    EXPECT_EQ(
        "link=/dev/ttyUSB0\nbus_id=100\nbackup=eeprom_20250301_101500.hex\nfailed=2025-03-01 10:16:02\n",
        quillet_test::read_file(folder + "failed_update_40aa93c3ca0b28fe.txt"));
    ASSERT_TRUE(read_failed_update(folder, usb0, 100, record));
    EXPECT_EQ(usb0, record.link);
    EXPECT_EQ(100, record.bus_id);
    EXPECT_EQ("eeprom_20250301_101500.hex", record.backup_file);
    EXPECT_EQ("2025-03-01 10:16:02", record.failed_at);
    // Another bus id on the port, or another port, has a record of its own.
    EXPECT_FALSE(read_failed_update(folder, usb0, 101, record));
    EXPECT_FALSE(read_failed_update(folder, "/dev/ttyUSB1", 100, record));
    EXPECT_TRUE(clear_failed_update(folder, usb0, 101));
    EXPECT_TRUE(read_failed_update(folder, usb0, 100, record));

    ASSERT_TRUE(write_failed_update(folder, {"127.0.0.1:8899", 1, "eeprom_2.hex", "2025-03-02 08:00:00"}));
    EXPECT_NE("", quillet_test::read_file(folder + "failed_update_a18108c3c42c544b.txt"));
    EXPECT_TRUE(clear_failed_update(folder, usb0, 100));
    EXPECT_EQ("", quillet_test::read_file(folder + "failed_update_40aa93c3ca0b28fe.txt"));
    EXPECT_FALSE(read_failed_update(folder, usb0, 100, record));
    EXPECT_TRUE(read_failed_update(folder, "127.0.0.1:8899", 1, record));
    EXPECT_FALSE(write_failed_update(folder, {usb0, 100, "../eeprom.hex", "2025-03-01 10:16:02"}));
}

TEST(FailedUpdateRecord, RecordNamingNoPlainBackupNoTimeOrAnotherLinkIsRefused) {
    quillet_test::temp_folder dir("failedupdate");
    const std::string folder = dir.path() + "/";
    const std::string key = "link=/dev/ttyUSB0\nbus_id=100\n";
    const std::string both = "backup=eeprom_1.hex\nfailed=2025-03-01 10:16:02\n";
    struct row {
        std::string text;
        bool usable;
    };
    // clang-format off
    const row rows[] = {
        {key + both, true},
        {"link=/dev/ttyUSB0\r\nbus_id=100\r\nbackup=eeprom_1.hex\r\nfailed=2025-03-01 10:16:02\r\n", true},
        {"failed=2025-03-01 10:16:02\nbackup=eeprom_1.hex\nbus_id=100\nlink=/dev/ttyUSB0", true},
        {key + "backup=eeprom_1.hex\n", false},
        {key + "failed=2025-03-01 10:16:02\n", false},
        {key + "backup=\nfailed=2025-03-01 10:16:02\n", false},
        {key + "backup=../default.ini\nfailed=2025-03-01 10:16:02\n", false},
        {key + "backup=/etc/passwd\nfailed=2025-03-01 10:16:02\n", false},
        {key + "backup=sub\\eeprom.hex\nfailed=2025-03-01 10:16:02\n", false},
        {key + "backup=..\nfailed=2025-03-01 10:16:02\n", false},
        {key + "backup=eeprom_1.hex\nfailed=2025-03-01\t10:16:02\n", false},
        // Found under this link's name, but written for another link or bus id: not this one's.
        {"link=/dev/ttyUSB1\nbus_id=100\n" + both, false},
        {"link=/dev/ttyusb0\nbus_id=100\n" + both, false},
        {"link=/dev/ttyUSB0 \nbus_id=100\n" + both, false},
        {"link=/dev/ttyUSB0\nbus_id=101\n" + both, false},
        {"link=/dev/ttyUSB0\nbus_id=0100x\n" + both, false},
        {"link=/dev/ttyUSB0\nbus_id=\n" + both, false},
        {"link=/dev/ttyUSB0\n" + both, false},
        {"bus_id=100\n" + both, false},
        // The single record of an earlier version names no link.
        {both, false},
        {"", false},
    };
    // clang-format on
    const std::string path = folder + "failed_update_40aa93c3ca0b28fe.txt";
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        quillet_test::write_file(path, r.text);
        failed_update_record record;
        EXPECT_EQ(r.usable, read_failed_update(folder, usb0, 100, record));
        if (r.usable) {
            EXPECT_EQ("eeprom_1.hex", record.backup_file);
            EXPECT_EQ("2025-03-01 10:16:02", record.failed_at);
        }
    }
}

// A link's name is whatever the port list or the address field held: it picks a record, never a
// place on the disk.
TEST(FailedUpdateRecord, LinkNamesNeverSteerWhereTheRecordLies) {
    quillet_test::temp_folder dir("failedupdate");
    const std::string folder = dir.path() + "/data/";
    std::filesystem::create_directories(folder);
    struct key {
        std::string link;
        int bus_id;
    };
    const key keys[] = {
        {"/dev/ttyUSB0", 1},
        {"/dev/ttyUSB0", 11},
        {"/dev/ttyUSB01", 1},
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", 100},
        {"../../x", 1},
        {"/dev/../../" + std::string(300, 'a') + "/..", 1},
        {"C:\\..\\failed_update.txt", 1},
        {"failed_update.txt", 0},
        {"127.0.0.1:8899", 1},
        {"127.0.0.1:8899", -1},
        {"/dev/tty\xC3\xA9", 255},
        {std::string(1024, '/'), 1},
    };
    const std::regex plain("failed_update_[0-9a-f]{16}\\.txt");
    for (const key& k : keys) {
        SCOPED_TRACE(k.link);
        EXPECT_TRUE(std::regex_match(failed_update_file_name(k.link, k.bus_id), plain));
        ASSERT_TRUE(write_failed_update(folder, {k.link, k.bus_id, "eeprom_1.hex", "2025-03-01 10:16:02"}));
    }
    // One plain file in the data folder per key, and nothing anywhere else.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_TRUE(entry.is_regular_file());
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(std::size(keys), names.size());
    for (const std::string& name : names) {
        EXPECT_TRUE(std::regex_match(name, plain)) << name;
    }
    size_t beside = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        beside += entry.path().parent_path().filename() != "data" ? 1 : 0;
    }
    EXPECT_EQ(1u, beside) << "only the data folder itself";
    for (const key& k : keys) {
        SCOPED_TRACE(k.link);
        failed_update_record record;
        ASSERT_TRUE(read_failed_update(folder, k.link, k.bus_id, record));
        EXPECT_EQ(k.link, record.link);
        EXPECT_EQ(k.bus_id, record.bus_id);
    }
    // A name with a line break or a control character could forge the record's other lines.
    failed_update_record record;
    for (const std::string& link : {std::string("/dev/ttyUSB0\nbus_id=5"), std::string("/dev/tty\r"),
                                    std::string("a\x7f"), std::string(""), std::string(1025, 'a')}) {
        EXPECT_FALSE(write_failed_update(folder, {link, 5, "eeprom_1.hex", "2025-03-01 10:16:02"}));
        EXPECT_FALSE(read_failed_update(folder, link, 5, record));
    }
    EXPECT_EQ(std::size(keys), static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                                 std::filesystem::directory_iterator())));
}

// Controllers flashed one after another on one port with the factory bus id each leave a record:
// those beside the first are named after it with "_2", "_3", ..., and the first keeps the name a
// record written by the previous version has.
TEST(FailedUpdateRecord, RecordsOfOneLinkAndBusIdLieBesideEachOtherOldestFailureFirst) {
    quillet_test::temp_folder dir("failedupdate");
    const std::string folder = dir.path() + "/";
    const std::string first = "failed_update_40aa93c3ca0b28fe.txt";
    EXPECT_TRUE(read_failed_updates(folder, usb0, 100).empty());
    EXPECT_EQ(first, free_failed_update_file_name(folder, usb0, 100));

    // As the previous version wrote it.
    quillet_test::write_file(
        folder + first, "link=/dev/ttyUSB0\nbus_id=100\nbackup=eeprom_x.hex\nfailed=2025-03-01 10:16:02\n");
    EXPECT_EQ("failed_update_40aa93c3ca0b28fe_2.txt", free_failed_update_file_name(folder, usb0, 100));
    ASSERT_TRUE(write_failed_update(folder, {usb0, 100, "eeprom_y.hex", "2025-03-01 10:20:00"},
                                    "failed_update_40aa93c3ca0b28fe_2.txt"));
    EXPECT_EQ("link=/dev/ttyUSB0\nbus_id=100\nbackup=eeprom_y.hex\nfailed=2025-03-01 10:20:00\n",
              quillet_test::read_file(folder + "failed_update_40aa93c3ca0b28fe_2.txt"));
    // An older failure under a later number comes first.
    ASSERT_TRUE(write_failed_update(folder, {usb0, 100, "eeprom_w.hex", "2025-02-28 09:00:00"},
                                    "failed_update_40aa93c3ca0b28fe_7.txt"));
    // Not records of this port and bus id: another bus id's, a name no run gives, a file naming
    // another port.
    ASSERT_TRUE(write_failed_update(folder, {usb0, 101, "eeprom_z.hex", "2025-03-01 10:30:00"}));
    const std::string other =
        "link=/dev/ttyUSB1\nbus_id=100\nbackup=eeprom_v.hex\nfailed=2025-03-01 10:40:00\n";
    const std::string good =
        "link=/dev/ttyUSB0\nbus_id=100\nbackup=eeprom_v.hex\nfailed=2025-03-01 10:40:00\n";
    quillet_test::write_file(folder + "failed_update_40aa93c3ca0b28fe_3.txt", other);
    for (const char* name :
         {"failed_update_40aa93c3ca0b28fe_1.txt", "failed_update_40aa93c3ca0b28fe_02.txt",
          "failed_update_40aa93c3ca0b28fe_x.txt", "failed_update_40aa93c3ca0b28fe_.txt",
          "failed_update_40aa93c3ca0b28fe_4.txt.tmp", "failed_update_40aa93c3ca0b28fe2.txt",
          "failed_update_40aa93c3ca0b28fe_10000.txt"}) {
        quillet_test::write_file(folder + name, good);
        EXPECT_FALSE(write_failed_update(folder, {usb0, 100, "eeprom_v.hex", "2025-03-01 10:40:00"}, name))
            << name;
        EXPECT_FALSE(clear_failed_update(folder, usb0, 100, name)) << name;
    }
    const failed_update_record v{usb0, 100, "eeprom_v.hex", "2025-03-01 10:40:00"};
    EXPECT_FALSE(write_failed_update(folder, v, "failed_update_a18108c3c42c544b_2.txt"));
    EXPECT_FALSE(write_failed_update(folder, v, "../failed_update_40aa93c3ca0b28fe_2.txt"));

    struct seen {
        std::string file, backup, failed;
        bool operator==(const seen& o) const {
            return file == o.file && backup == o.backup && failed == o.failed;
        }
    };
    auto records = [&] {
        std::vector<seen> out;
        for (const failed_update_file& f : read_failed_updates(folder, usb0, 100)) {
            EXPECT_EQ(usb0, f.record.link);
            EXPECT_EQ(100, f.record.bus_id);
            out.push_back({f.name, f.record.backup_file, f.record.failed_at});
        }
        return out;
    };
    const std::vector<seen> three = {
        {"failed_update_40aa93c3ca0b28fe_7.txt", "eeprom_w.hex", "2025-02-28 09:00:00"},
        {first, "eeprom_x.hex", "2025-03-01 10:16:02"},
        {"failed_update_40aa93c3ca0b28fe_2.txt", "eeprom_y.hex", "2025-03-01 10:20:00"},
    };
    EXPECT_TRUE(records() == three);
    // The name taken by a file that is no record is not free either.
    EXPECT_EQ("failed_update_40aa93c3ca0b28fe_4.txt", free_failed_update_file_name(folder, usb0, 100));

    // Removing one leaves the others, and its name is the next free one.
    EXPECT_TRUE(clear_failed_update(folder, usb0, 100, first));
    EXPECT_TRUE(records() == std::vector<seen>({three[0], three[2]}));
    EXPECT_EQ(first, free_failed_update_file_name(folder, usb0, 100));
    failed_update_record read;
    EXPECT_FALSE(read_failed_update(folder, usb0, 100, read));
    EXPECT_TRUE(read_failed_update(folder, usb0, 101, read));
    EXPECT_EQ(1u, read_failed_updates(folder, usb0, 101).size());
    EXPECT_TRUE(read_failed_updates(folder, "/dev/ttyUSB1", 100).empty());
}

TEST(FailedUpdateRecord, AnEarlierVersionsSingleRecordIsReadOnlyAsSuch) {
    quillet_test::temp_folder dir("failedupdate");
    const std::string folder = dir.path() + "/";
    failed_update_record record;
    EXPECT_FALSE(read_legacy_failed_update(folder, record));
    quillet_test::write_file(folder + "failed_update.txt",
                             "backup=eeprom_20250301_101500.hex\nfailed=2025-03-01 10:16:02\n");
    ASSERT_TRUE(read_legacy_failed_update(folder, record));
    EXPECT_EQ("", record.link);
    EXPECT_EQ("eeprom_20250301_101500.hex", record.backup_file);
    EXPECT_EQ("2025-03-01 10:16:02", record.failed_at);
    EXPECT_FALSE(read_failed_update(folder, usb0, 100, record));
    EXPECT_FALSE(read_failed_update(folder, "failed_update.txt", 0, record));

    quillet_test::write_file(folder + "failed_update.txt", "backup=../x.hex\nfailed=2025-03-01 10:16:02\n");
    EXPECT_FALSE(read_legacy_failed_update(folder, record));
    EXPECT_TRUE(clear_legacy_failed_update(folder));
    EXPECT_FALSE(std::filesystem::exists(folder + "failed_update.txt"));
    EXPECT_TRUE(clear_legacy_failed_update(folder));
}

// What an EEPROM read while a record stands holds, against its backup: the failed run's erase
// leaves it erased, a write-back that stopped leaves the backup's first bytes and erased ones.
TEST(FailedUpdateRecord, EepromIsComparedWithTheBackupAsAFailedRunLeavesIt) {
    using bytes = std::vector<uint8_t>;
    const bytes settings = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                            0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
    // Settings that fill only the first half: the rest of the EEPROM is never written.
    const bytes short_settings = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const bytes erased(16, 0xFF);
    auto prefix = [&](const bytes& b, size_t n) {
        bytes out(16, 0xFF);
        std::copy(b.begin(), b.begin() + static_cast<long>(n), out.begin());
        return out;
    };
    struct row {
        const char* name;
        bytes backup;
        bytes read;
        eeprom_against_backup expected;
    };
    bytes stray_byte = prefix(settings, 8);
    stray_byte[14] = 0x00;
    bytes first_differs = settings;
    first_differs[0] = 0x11;
    bytes last_differs = settings;
    last_differs[15] = 0x0E;
    bytes half_then_00 = prefix(settings, 8);
    half_then_00[8] = 0x00;
    const row rows[] = {
        {"same", settings, settings, eeprom_against_backup::same},
        {"erased", settings, erased, eeprom_against_backup::erased},
        {"first block back", settings, prefix(settings, 8), eeprom_against_backup::partly_written},
        {"first byte back", settings, prefix(settings, 1), eeprom_against_backup::partly_written},
        {"all but the last", settings, prefix(settings, 15), eeprom_against_backup::partly_written},
        {"a stray byte in the erased part", settings, stray_byte, eeprom_against_backup::other},
        {"zero where erased", settings, half_then_00, eeprom_against_backup::other},
        {"first byte differs", settings, first_differs, eeprom_against_backup::other},
        {"last byte differs", settings, last_differs, eeprom_against_backup::other},
        {"backup ending erased, read whole", short_settings, short_settings, eeprom_against_backup::same},
        {"backup ending erased, its written part back", short_settings, prefix(short_settings, 8),
         eeprom_against_backup::same},
        {"backup ending erased, part of it back", short_settings, prefix(short_settings, 5),
         eeprom_against_backup::partly_written},
        {"backup ending erased, read erased", short_settings, erased, eeprom_against_backup::erased},
        {"erased backup, erased read", erased, erased, eeprom_against_backup::same},
        {"erased backup, settings read", erased, settings, eeprom_against_backup::other},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        HEXImage backup(16, 0xFF);
        HEXImage read(16, 0xFF);
        for (uint32_t a = 0; a < 16; ++a) {
            backup.SetByte(a, r.backup[a]);
            read.SetByte(a, r.read[a]);
        }
        backup.SetUsedRange(0, 15);
        read.SetUsedRange(0, 15);
        EXPECT_EQ(r.expected, compare_with_backup(read, backup));
    }
}

}  // namespace
