/*
 * Keeps one charge controller's state. Reads run as chains of holding-register requests: each
 * accepted answer lands in `image` and starts the step stored in `next_step`, until save_data
 * copies the image into the bounded `history`. save_data also gathers new event entries into
 * `events` and writes the CSV line and the MySQL rows. `last_logged_event` marks the newest event
 * already logged, so each entry is written once. The CSV file is reread at construction to refill
 * history and events, and writes send parameter blocks from `write_image`, command codes or the
 * battery type.
 */
#include "devices/tw_device.h"

#include <wx/textctrl.h>

#include "devices/csv_store.h"
#include "devices/device_globals.h"
#include "devices/device_store.h"
#include "devices/record_history.h"
#include "devices/tw_csv.h"
#include "devices/tw_sql.h"
#include "devices/tw_texts.h"

namespace {

wxString text(const std::string& s) {
    return wxString::FromAscii(s.c_str());
}

// Caps on the kept records and events; the oldest ones are dropped from the front.
constexpr size_t max_history = 1000;
constexpr size_t max_events = 100;

}  // namespace

TW_Device::TW_Device(wxWindow* main_frame_, const wxString& name_, wxTextCtrl* log_ctrl_, int interface_kind_,
                     const wxString& com_port_, const wxString& gateway_name_, int bus_id_,
                     const wxString& tcp_id_, const wxString& dest_ip_, int dest_port_, bool send_to_server_,
                     const link_options& options)
    : device(log_ctrl_, interface_kind_, dest_ip_, dest_port_, options) {
    send_to_server = send_to_server_;
    name = name_;
    com_port = com_port_;
    gateway_name = gateway_name_;
    bus_id = bus_id_;
    tcp_id = tcp_id_;
    busy = false;
    main_frame = main_frame_;
    online = false;
    active = true;
    secret_registers = {tw_reg::apn_password, tw_reg::apn_password_count};
    // Fills csv_file for the name; a non-empty result is the message saying that the file name
    // differs from the device name.
    const wxString renamed = kept_device_csv_file("tw_", name, csv_file);
    if (csv_file.IsOk()) {
        // History and events are refilled only when the file name is usable.
        load_csv_file();
    }
    if (!renamed.empty()) {
        log_line(renamed);  // once, when the device is made
    }
    report_remote_server();
}

std::unique_ptr<TW_Device> TW_Device::create(wxWindow* main_frame_, const wxString& name_,
                                             wxTextCtrl* log_ctrl_, int interface_kind_,
                                             const wxString& com_port_, const wxString& gateway_name_,
                                             int bus_id_, const wxString& tcp_id_, const wxString& dest_ip_,
                                             int dest_port_, bool send_to_server_,
                                             const link_options& options) {
    // Only the empty name is refused here; any other name reaches the constructor.
    if (name_.empty()) {
        if (log_ctrl_) {
            log_ctrl_->AppendText(refused_name_text(name_));
        }
        return nullptr;
    }
    return std::make_unique<TW_Device>(main_frame_, name_, log_ctrl_, interface_kind_, com_port_,
                                       gateway_name_, bus_id_, tcp_id_, dest_ip_, dest_port_, send_to_server_,
                                       options);
}

TW_Device::~TW_Device() {
    log_line("Deleting Device...");
    release_link();
    log_text("ok!\n");
    // Clears the global current-device pointer so that it does not point at the deleted device.
    if (g_current_device == this) {
        g_current_device = nullptr;
    }
}

void TW_Device::load_csv_file() {
    // At most max_history lines from the end of the file are read, so the loaded history never
    // exceeds its cap.
    for (const std::string& line : read_csv_tail(std::string(csv_file.GetFullPath().fn_str()), max_history)) {
        // A line under 10 characters ends the load, and no line after it is read.
        if (line.size() < 10) {
            break;
        }
        // Each record starts zeroed, because parsing leaves the registers a line lacks untouched.
        TwRegisterImage record{};
        tw_csv_parse_line(line, record, events);
        history.push_back(record);
        while (events.size() > max_events) {
            events.pop_front();
        }
        // Points at the newest loaded event, so save_data does not log the loaded events again.
        last_logged_event = static_cast<int>(events.size()) - 1;
    }
}

bool TW_Device::set_name(const wxString& new_name) {
    wxFileName file;
    // The old name and file stay when device_csv_file refuses the new name.
    if (!device_csv_file("tw_", new_name, file)) {
        log_line(refused_name_text(new_name));
        return false;
    }
    name = new_name;
    csv_file = file;
    return true;
}

// ---- poll chains ----

void TW_Device::read_step(const char* step_text, uint16_t first, uint16_t count, void (TW_Device::*then)()) {
    // A busy device sends nothing and leaves next_step as it was.
    if (is_busy()) {
        return;
    }
    log_line(step_text);
    // The unit address is the low byte of bus_id: 0x0102 addresses unit 2.
    read_holding_registers(static_cast<uint8_t>(bus_id & 0xFF), first, count);
    // Set after the request goes out; the answer's handler calls it through run_next_step.
    next_step = then;
}

void TW_Device::request_autopoll() {
    // Autopoll reads registers 502-621, then 390-501, then stores the record.
    read_step("Request Autopoll Data (1/2)\n", 502, 120, &TW_Device::request_autopoll_part2);
}

void TW_Device::request_autopoll_part2() {
    read_step("Request Autopoll Data (2/2)\n", 390, 112, &TW_Device::save_data);
}

void TW_Device::request_parameters() {
    // Covers registers 0-122, 123-245 and 246-254 (123 + 123 + 9 = 255 registers), then runs a
    // full autopoll, so a parameter read also ends in save_data.
    read_step("Request Parameter (1/3)\n", 0, 123, &TW_Device::request_parameters_part2);
}

void TW_Device::request_parameters_part2() {
    read_step("Request Parameter (2/3)\n", 123, 123, &TW_Device::request_parameters_part3);
}

void TW_Device::request_parameters_part3() {
    read_step("Request Parameter (3/3)\n", 246, 9, &TW_Device::request_autopoll);
}

void TW_Device::run_next_step() {
    if (next_step) {
        (this->*next_step)();
    }
}

void TW_Device::parse_rtu_frame(const unsigned char* frame, unsigned char length) {
    // Only an answer that take_rtu_answer accepts into image moves the chain on.
    if (take_rtu_answer(frame, length, image.reg, TwRegisterImage::register_count)) {
        run_next_step();
    }
}

void TW_Device::parse_tcp_frame(const unsigned char* frame, int length) {
    // The order matters: a pending requester takes its answer first, then an open reply_socket
    // gets the frame forwarded, and only after both is it read as this device's own answer.
    if (pass_to_requester(frame, length)) {
        return;
    }
    if (reply_socket) {
        forward_unchanged(frame, length);
        return;
    }
    if (take_tcp_answer(frame, length, "MODBUS ERROR: PROTOCOL ID ERROR\n", image.reg,
                        TwRegisterImage::register_count)) {
        run_next_step();
    }
}

wxString TW_Device::get_device_id() {
    return text(tw_device_id_text(newest_record()));
}

// ---- store ----

void TW_Device::take_new_events() {
    // Slots are checked from the highest index down; a code of 0 marks an empty slot, and an entry
    // equal to any kept one is not added again.
    for (int s = tw_reg::event_slot_count - 1; s >= 0; --s) {
        const TwEventEntry e = image.event_slot(s);
        if (e.code == 0) {
            continue;
        }
        bool known = false;
        for (const TwEventEntry& have : events) {
            if (have == e) {
                known = true;
                break;
            }
        }
        if (!known) {
            events.push_back(e);
        }
    }
}

void TW_Device::save_data() {
    // The chain ends here even when the answer failed, so a bad answer stores nothing.
    next_step = nullptr;
    if (!answer_ok) {
        return;
    }
    // The reception time is stamped into the image before it is copied into history.
    image.set_reception_time(packed_local_now());
    history.push_back(image);
    take_new_events();
    // Logging runs before trimming, so the indices it uses and sets refer to the untrimmed deque.
    write_log_record();
    log_line("Data saved\n");
    // Each event dropped from the front moves last_logged_event down one, keeping it on the same
    // entry: with 101 events and last_logged_event 100, one pop leaves 100 events and index 99.
    while (events.size() > max_events) {
        events.pop_front();
        --last_logged_event;
    }
    while (history.size() > max_history) {
        history.pop_front();
    }
    set_online(true);
    g_current_device = this;
    request_display_update(false);
}

void TW_Device::write_log_record() {
    const TwRegisterImage& newest = history.back();
    std::string line = tw_csv_record_line(newest);
    const std::string station = tw_value_text(newest, tw_value::station_id);
    // Events after last_logged_event are appended to the CSV line, and each is also sent as its
    // own SQL row when a connection exists; the index advances with each event.
    for (size_t i = static_cast<size_t>(last_logged_event + 1); i < events.size(); ++i) {
        line += ';';
        line += tw_csv_event_field(events[i]);
        if (g_mysql_connection) {
            const wxString logged = send_mysql_row(
                g_mysql_connection, tw_event_row_statement(station, events[i]), get_name() + ": ");
            if (!logged.empty()) {
                log_text(logged);
            }
        }
        last_logged_event = static_cast<int>(i);
    }
    // The header goes along so that a new file starts with it; a non-empty result is the failure
    // message.
    const wxString failed = store_csv_line(csv_file, tw_csv_header(), line);
    if (!failed.empty()) {
        log_line(failed);
    }
    // The record row goes out after the event rows.
    if (g_mysql_connection) {
        const wxString logged =
            send_mysql_row(g_mysql_connection, tw_record_row_statement(newest), get_name() + ": ");
        if (!logged.empty()) {
            log_text(logged);
        }
    }
}

// ---- writes ----

void TW_Device::write_block(int index) {
    const tw_reg::block& b = tw_reg::parameter_blocks[index];
    // Sends the block's registers straight from write_image, so write_parameter_block1 must have
    // filled it first.
    write_registers(b.first, b.count, &write_image.reg[b.first]);
}

void TW_Device::write_command(int code) {
    // Only the low byte is sent, with a high byte of 0: code 12 gives 0x000C, and code 300 gives
    // 0x002C.
    const uint16_t value = static_cast<uint16_t>(code & 0xFF);
    write_registers(COMMAND_REGISTER, 1, &value);
}

void TW_Device::write_battery_type(int type) {
    // The high byte is kept from the last read image and only the low byte takes the type: a high
    // byte of 0x02 and type 3 give 0x0203.
    const uint16_t value = static_cast<uint16_t>(image.high_byte(tw_reg::battery_type) << 8 | (type & 0xFF));
    write_registers(tw_reg::battery_type, 1, &value);
}

void TW_Device::write_parameter_block1(TwRegisterImage parameters) {
    // A busy device keeps the image it had, as well as sending nothing.
    if (is_busy()) {
        return;
    }
    // Blocks 2 to 4 send from this copy, so block 1 has to start every parameter write.
    write_image = parameters;
    write_block(0);
}

void TW_Device::write_parameter_block2() {
    write_block(1);
}

void TW_Device::write_parameter_block3() {
    write_block(2);
}

void TW_Device::write_parameter_block4() {
    write_block(3);
}

// ---- accessors ----

const TwRegisterImage& TW_Device::record(int i) const {
    return record_or_zero(history, i);
}

const TwRegisterImage& TW_Device::newest_record() const {
    return newest_or_zero(history);
}

wxString TW_Device::value_text(tw_value v, int index) const {
    return text(tw_value_text(newest_record(), v, index));
}

float TW_Device::real_value(tw_value v, int index) const {
    // The row for v in tw_fields gives the register, moved on by index for repeated values such as
    // Input1-4.
    return newest_record().real(field_register(tw_fields[static_cast<int>(v)], index));
}

double TW_Device::get_cell_voltage(unsigned char cell) const {
    // Cell indices from cell_count up give 0.0 without reading the record.
    return cell < tw_reg::cell_count ? tw_cell_voltage(newest_record(), cell) : 0.0;
}

int TW_Device::get_battery_type() const {
    return newest_record().low_byte(tw_reg::battery_type);
}

wxString TW_Device::get_timestamp_text() const {
    return text(tw_timestamp_text(newest_record()));
}

wxString TW_Device::get_cell_voltage_text(unsigned char cell) const {
    if (cell >= tw_reg::cell_count) {
        // A cell out of range gives the fixed text "0.00".
        return "0.00";
    }
    return value_text(tw_value::u_cell, cell);
}

TwEventEntry TW_Device::get_event(int i) const {
    // Negative or too-large indices give a default-made entry.
    if (i < 0 || static_cast<size_t>(i) >= events.size()) {
        return TwEventEntry{};
    }
    return events[static_cast<size_t>(i)];
}
