// What the firmware tests share: the messages and progress the core reports, collected.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "firmware/core/fw_report.h"

namespace quillet_test {

struct shown_message {
    std::string text;
    std::string caption;
    fw_icon icon;
};

// Collects every message shown while it exists.
class collected_messages : public fw_reporter {
  public:
    collected_messages() : previous_(set_fw_reporter(this)) {}
    ~collected_messages() override { set_fw_reporter(previous_); }
    void show_message(const std::string& text, const std::string& caption, fw_icon icon) override {
        list.push_back({text, caption, icon});
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& m : list) {
            out.push_back(m.text);
        }
        return out;
    }
    void clear() { list.clear(); }
    void still_waiting() override { ++waits; }

    std::vector<shown_message> list;
    int waits = 0;  // words of a long wait that goes on

  private:
    fw_reporter* previous_;
};

class recorded_progress : public fw_progress {
  public:
    void set_progress(int percent) override { values.push_back(percent); }
    std::vector<int> values;
};

// Reproducible random bytes.
inline std::vector<uint8_t> random_bytes(size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> out(count);
    for (auto& b : out) {
        b = static_cast<uint8_t>(gen());
    }
    return out;
}

// Runs a shell command (srec_cat, srec_cmp, avrdude) with its output in `log` (discarded when
// empty); its exit code, -1 when it did not exit normally.
inline int run_tool(const std::string& command, const std::string& log = "") {
    const std::string to = log.empty() ? std::string("/dev/null") : log;
    const int rc = std::system((command + " >" + to + " 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace quillet_test
