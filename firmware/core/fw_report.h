// The firmware core's way out to the user: its messages and the progress of long memory operations.
// The firmware dialog turns messages into modal boxes and progress into its gauge (with a safe
// yield); tests collect both. Nothing here needs the GUI toolkit.
#pragma once

#include <string>

enum class fw_icon { information, error };

// Receives every message the firmware core shows (HEX image, XML reader, part description,
// bootloader protocol). The core goes on after the call returns.
class fw_reporter {
  public:
    virtual ~fw_reporter() = default;
    virtual void show_message(const std::string& text, const std::string& caption, fw_icon icon) = 0;
    // Called every few tens of milliseconds while the core waits long for the device (a chip erase,
    // an EEPROM block), so that a window can stay serviced meanwhile.
    virtual void still_waiting() {}
};

// Makes `reporter` receive the messages from now on and returns the one it replaces. With none set,
// messages go to standard error.
fw_reporter* set_fw_reporter(fw_reporter* reporter);

// Shows one message through the reporter in force.
void fw_message(const std::string& text, const std::string& caption = "Message",
                fw_icon icon = fw_icon::information);

// Tells the reporter in force that a long wait for the device goes on.
void fw_still_waiting();

// Receives the progress of a dump or programming operation, 0 to 100, after each unit of work.
class fw_progress {
  public:
    virtual ~fw_progress() = default;
    virtual void set_progress(int percent) = 0;
};

// Sets a reporter for the lifetime of the object and puts the previous one back afterwards.
class scoped_fw_reporter {
  public:
    explicit scoped_fw_reporter(fw_reporter* reporter) : previous_(set_fw_reporter(reporter)) {}
    ~scoped_fw_reporter() { set_fw_reporter(previous_); }
    scoped_fw_reporter(const scoped_fw_reporter&) = delete;
    scoped_fw_reporter& operator=(const scoped_fw_reporter&) = delete;

  private:
    fw_reporter* previous_;
};
