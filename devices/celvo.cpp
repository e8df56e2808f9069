/*
 * Models one Celvo device on a Modbus link. The constructor picks its "celvo_" CSV file and loads
 * up to the last 1000 lines of it into history. request_parameters and request_autopoll each send
 * one read and set next_step. An RTU or TCP answer is copied into image.reg and then runs that
 * step, so the chain is parameters, then autopoll, then save_data. save_data stamps the image,
 * appends it to history, writes the CSV line and any MySQL row, and trims history to 1000. The
 * accessors all read the newest record.
 */
#include "devices/celvo.h"

#include <wx/textctrl.h>

#include "devices/c_number.h"
#include "devices/celvo_csv.h"
#include "devices/celvo_fields.h"
#include "devices/celvo_sql.h"
#include "devices/celvo_texts.h"
#include "devices/csv_store.h"
#include "devices/device_globals.h"
#include "devices/device_store.h"
#include "devices/record_history.h"

namespace {

wxString text(const std::string& s) {
    return wxString::FromAscii(s.c_str());
}

// Caps history both when the CSV file is loaded and after every store.
constexpr size_t max_history = 1000;

}  // namespace

Celvo::Celvo(wxWindow* main_frame_, const wxString& name_, wxTextCtrl* log_ctrl_, int interface_kind_,
             const wxString& com_port_, const wxString& gateway_name_, int bus_id_, const wxString& tcp_id_,
             const wxString& dest_ip_, int dest_port_, bool send_to_server_, const link_options& options)
    : device(log_ctrl_, interface_kind_, dest_ip_, dest_port_, options) {
    send_to_server = send_to_server_;  // kept, but a balancer never links to the Orvex Server
    name = name_;
    com_port = com_port_;
    gateway_name = gateway_name_;
    bus_id = bus_id_;
    tcp_id = tcp_id_;
    busy = false;
    main_frame = main_frame_;
    online = false;
    active = true;
    // Fills csv_file for the name and returns a message only when the name had to be changed to
    // form a file name.
    const wxString renamed = kept_device_csv_file("celvo_", name, csv_file);
    // History is loaded only when a usable file name came out; otherwise the device starts with no
    // records.
    if (csv_file.IsOk()) {
        load_csv_file();
    }
    if (!renamed.empty()) {
        log_line(renamed);  // once, when the device is made
    }
    report_remote_server();
}

std::unique_ptr<Celvo> Celvo::create(wxWindow* main_frame_, const wxString& name_, wxTextCtrl* log_ctrl_,
                                     int interface_kind_, const wxString& com_port_,
                                     const wxString& gateway_name_, int bus_id_, const wxString& tcp_id_,
                                     const wxString& dest_ip_, int dest_port_, bool send_to_server_,
                                     const link_options& options) {
    // The empty name is the only one refused here; the constructor handles every other name.
    if (name_.empty()) {
        if (log_ctrl_) {
            log_ctrl_->AppendText(refused_name_text(name_));
        }
        return nullptr;
    }
    return std::make_unique<Celvo>(main_frame_, name_, log_ctrl_, interface_kind_, com_port_, gateway_name_,
                                   bus_id_, tcp_id_, dest_ip_, dest_port_, send_to_server_, options);
}

Celvo::~Celvo() {
    log_line("Deleting Device...");
    release_link();
    log_text("ok!\n");
    // Clears the global pointer so that it never points at a deleted device.
    if (g_current_device == this) {
        g_current_device = nullptr;
    }
}

void Celvo::load_csv_file() {
    for (const std::string& line : read_csv_tail(std::string(csv_file.GetFullPath().fn_str()), max_history)) {
        // The first line shorter than 10 characters ends the load, and any lines after it are
        // dropped.
        if (line.size() < 10) {
            break;
        }
        // Value-initialised, so any register the parser leaves alone reads 0.
        CelvoRegisterImage record{};
        celvo_csv_parse_line(line, record);
        history.push_back(record);
    }
}

bool Celvo::set_name(const wxString& new_name) {
    wxFileName file;
    // When the name is refused, both the name and the CSV file stay as they were.
    if (!device_csv_file("celvo_", new_name, file)) {
        log_line(refused_name_text(new_name));
        return false;
    }
    name = new_name;
    csv_file = file;
    return true;
}

// ---- requests and answers ----

void Celvo::request_autopoll() {
    // While busy, nothing is sent and next_step keeps its current value.
    if (is_busy()) {
        return;
    }
    read_holding_registers(static_cast<uint8_t>(bus_id & 0xFF), celvo_reg::autopoll_first,
                           celvo_reg::autopoll_count);
    // Set after the request, so the answer to this read runs save_data.
    next_step = &Celvo::save_data;
}

void Celvo::request_parameters() {
    if (is_busy()) {
        return;
    }
    read_holding_registers(static_cast<uint8_t>(bus_id & 0xFF), celvo_reg::parameters_first,
                           celvo_reg::parameters_count);
    // Set after the request, so the answer to the parameter read starts the autopoll read.
    next_step = &Celvo::request_autopoll;
}

void Celvo::run_next_step() {
    if (next_step) {
        (this->*next_step)();
    }
}

void Celvo::parse_rtu_frame(const unsigned char* frame, unsigned char length) {
    // The next step runs only when the frame was taken as the answer and copied into image.reg.
    if (take_rtu_answer(frame, length, image.reg, CelvoRegisterImage::register_count)) {
        run_next_step();
    }
}

void Celvo::parse_tcp_frame(const unsigned char* frame, int length) {
    // Frames owned by another requester are handed over first, and frames for a reply socket are
    // forwarded next; only the rest count as answers to this device's own request.
    if (pass_to_requester(frame, length)) {
        return;
    }
    if (reply_socket) {
        // Unlike a charge controller, a balancer on a COM or converter link wraps the answer anew.
        if (interface_kind == IF_TCP_SERVER) {
            forward_unchanged(frame, length);
        } else {
            forward_with_header(frame, length);
        }
        return;
    }
    if (take_tcp_answer(frame, length, "MODBUS ERROR: Protkoll ID Error\n", image.reg,
                        CelvoRegisterImage::register_count)) {
        run_next_step();
    }
}

wxString Celvo::get_device_id() {
    return value_text(celvo_value::serial_number);
}

// ---- store ----

void Celvo::save_data() {
    // Cleared first, so the chain ends here even when the answer failed and no record is stored.
    next_step = nullptr;
    if (!answer_ok) {
        return;
    }
    image.set_reception_time(packed_local_now());
    history.push_back(image);
    write_log_record();
    log_line("Data saved\n");
    // Trims after the write, so the newest record is already stored: 1000 records plus one new one
    // gives 1001, then the oldest is dropped to leave 1000.
    while (history.size() > max_history) {
        history.pop_front();
    }
    set_online(true);
    // Marks this device as the current one for the display update that follows.
    g_current_device = this;
    request_display_update(false);
}

void Celvo::write_log_record() {
    // The record that save_data has just pushed.
    const CelvoRegisterImage& newest = history.back();
    const wxString failed = store_csv_line(csv_file, celvo_csv_header(), celvo_csv_line(newest));
    if (!failed.empty()) {
        log_line(failed);
    }
    // A MySQL row is sent only when a global connection exists, and its result text is logged
    // under the device name.
    if (g_mysql_connection) {
        const wxString logged =
            send_mysql_row(g_mysql_connection, celvo_row_statement(newest), get_name() + ": ");
        if (!logged.empty()) {
            log_text(logged);
        }
    }
}

// ---- writes ----

void Celvo::write_parameters(CelvoRegisterImage parameters) {
    // Sends write_count registers starting at write_first, taken from the caller's copy of the
    // image.
    write_registers(celvo_reg::write_first, celvo_reg::write_count, &parameters.reg[celvo_reg::write_first]);
}

void Celvo::write_serial_number(CelvoRegisterImage parameters) {
    write_registers(celvo_reg::serial_number, 1, &parameters.reg[celvo_reg::serial_number]);
}

// ---- accessors ----

const CelvoRegisterImage& Celvo::record(int i) const {
    // Gives the record at index i, or an all-zero one when there is none.
    return record_or_zero(history, i);
}

const CelvoRegisterImage& Celvo::newest_record() const {
    return newest_or_zero(history);
}

wxString Celvo::value_text(celvo_value v) const {
    return text(celvo_value_text(newest_record(), v));
}

uint32_t Celvo::get_baud_rate() const {
    // The high word is shifted up 16 bits: high 1 and low 49664 give 65536 + 49664 = 115200.
    return static_cast<uint32_t>(newest(celvo_reg::baud_rate_high)) << 16 | newest(celvo_reg::baud_rate_low);
}

wxString Celvo::get_hardware_id_text() const {
    return text(c_format("%d", newest(celvo_reg::hardware_id)));
}
wxString Celvo::get_slave_address_text() const {
    // A precision of 1 prints at least one digit, so 0 prints as "0".
    return text(c_format("%.1d", newest(celvo_reg::slave_address)));
}
wxString Celvo::get_firmware_text() const {
    return text(celvo_firmware_text(newest_record()));
}
wxString Celvo::get_date_text() const {
    return text(celvo_date_text(newest_record()));
}
