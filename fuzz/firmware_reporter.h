// The firmware core shows its messages through a reporter; while fuzzing they are only counted.
#pragma once

#include "firmware/core/fw_report.h"

class quiet_fw_reporter : public fw_reporter {
  public:
    void show_message(const std::string&, const std::string&, fw_icon) override { ++messages; }
    int messages = 0;
};
