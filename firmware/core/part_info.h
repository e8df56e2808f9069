// Description of the target microcontroller for the firmware update: memory sizes, flash page size
// and expected signature, read from "<name>.xml" in the program's folder.
#pragma once

#include <string>

class AVRPartInfo {
  public:
    explicit AVRPartInfo(std::string name);

    // Reads folder + "/" + name + ".xml". Returns false when the file does not exist ("Device XML
    // file not found"), when an element is missing (the reader's message), or when a size, the page
    // size or the signature cannot be right: not a number, 0 or negative, a signature byte above
    // 0xFF or a signature of 0 0 0. FaultText() then names the reason. The fields keep what was
    // read, as far as it could be read.
    bool ReadPartDescription(const std::string& folder);
    // Copies the three expected signature bytes; shows "Cannot copy signature bytes to
    // NULL-pointers!" and returns false when a place is missing.
    bool GetExpectedSignature(int* first, int* second, int* third) const;

    const std::string& GetName() const { return name; }
    int GetFlashSize() const { return flash_size; }
    int GetEepromSize() const { return eeprom_size; }
    // In bytes; -1 while the file gives none.
    int GetFlashPageSize() const { return flash_page_size; }
    // Why the last ReadPartDescription failed, "" after a good one.
    const std::string& FaultText() const { return fault; }

  private:
    std::string name;
    int flash_size = 0;
    int eeprom_size = 0;
    int signature[3] = {0, 0, 0};
    int flash_page_size = -1;
    std::string fault;
};
