// Device programmers on a communication link. AVRBootloader speaks the charge controller's
// AVR109-style bootloader: one-character commands, most acknowledged by CR or answered by data.
//
// Every operation returns true only when it was carried out completely: an answer byte that does
// not arrive, or a command that is not acknowledged, makes it fail at once (after the message the
// protocol shows for it) and nothing further is sent. LastFault() tells why the last operation
// failed: an operation the bootloader does not offer fails with programmer_fault::not_supported.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/ctb/iobase.h"

class HEXImage;
class fw_progress;

enum class programmer_fault {
    none,
    not_supported,     // the bootloader does not offer the operation
    no_link,           // the programmer has no link
    write_failed,      // the link did not take a byte in time
    no_answer,         // an answer byte did not arrive in time
    not_acknowledged,  // a command got no CR (or another byte) in time
    bad_page_size,     // the flash page size is not set or not positive
    bad_block_size,    // the announced block size cannot be used (0, or odd for flash)
    bad_range,         // the image's used range does not lie inside the image
    device_error,      // the device reported an error (restart: CRC status 0)
};

// A short English description of a fault, for status texts.
const char* programmer_fault_text(programmer_fault fault);

class AVRProgrammer {
  public:
    // A null link shows "NULL pointer provided for communication channel!"; every operation then
    // fails with programmer_fault::no_link. The link is not owned.
    explicit AVRProgrammer(ctb::IOBase* link);
    virtual ~AVRProgrammer() = default;
    AVRProgrammer(const AVRProgrammer&) = delete;
    AVRProgrammer& operator=(const AVRProgrammer&) = delete;

    // Sends ESC "S" and returns the 7-character identification that arrives within 1000 ms: a blank
    // for each character that did not arrive, cut at a NUL byte.
    static std::string QueryProgrammerId(ctb::IOBase* link);

    virtual bool EnterProgMode() = 0;
    virtual bool LeaveProgMode() = 0;
    virtual bool EraseChip() = 0;
    virtual bool ReadCalibration(int position, int& value) = 0;
    // first, second and third signature byte (0 to 255); all -1 when the signature did not arrive.
    virtual bool GetDeviceSignature(int& first, int& second, int& third) = 0;
    // True when the device's signature arrived and equals the three bytes.
    virtual bool VerifySignature(int first, int second, int third) = 0;
    virtual bool PutFlashByte(uint32_t address, uint8_t value) = 0;
    virtual bool PutEepromByte(uint32_t address, uint8_t value) = 0;
    // The memory operations cover the image's used range (which must lie inside the image) and
    // report their progress to `gauge` (may be null).
    virtual bool ProgramFlash(HEXImage* image, fw_progress* gauge) = 0;
    virtual bool DumpFlash(HEXImage* image, fw_progress* gauge) = 0;
    virtual bool ProgramEeprom(HEXImage* image, fw_progress* gauge) = 0;
    virtual bool DumpEeprom(HEXImage* image, fw_progress* gauge) = 0;
    virtual bool PutLockBits(int bits) = 0;
    virtual bool GetLockBits(int& bits) = 0;
    virtual bool PutFuseBits(int bits) = 0;
    virtual bool GetFuseBits(int& bits) = 0;
    virtual bool PutExtFuseBits(int bits) = 0;
    virtual bool GetExtFuseBits(int& bits) = 0;
    virtual bool GetSoftwareVersion(int& major, int& minor) = 0;
    virtual bool GetHardwareVersion(int& major, int& minor) = 0;
    // High 16 bits: the CRC the device computed; low 16 bits: the CRC it expected. LastFault() is
    // none only when all four CRC bytes and a non-zero status byte arrived.
    virtual uint32_t RestartDevice() = 0;

    // Flash page size in bytes, -1 until set; flash programming needs a positive one.
    void SetPageSize(int size) { page_size = size; }
    int GetPageSize() const { return page_size; }
    programmer_fault LastFault() const { return fault; }

  protected:
    int page_size = -1;
    ctb::IOBase* link;
    programmer_fault fault = programmer_fault::none;
};

class AVRBootloader : public AVRProgrammer {
  public:
    // Waiting times of the answers, in ms.
    static constexpr unsigned answer_timeout_ms = 1000;
    static constexpr unsigned eeprom_block_timeout_ms = 10000;
    // A real chip erase of the application section (page by page on this part) takes far longer
    // than an ordinary answer.
    static constexpr unsigned default_erase_timeout_ms = 10000;

    // `erase_timeout_ms`: how long EraseChip waits for its acknowledgement.
    explicit AVRBootloader(ctb::IOBase* link, unsigned erase_timeout_ms = default_erase_timeout_ms)
        : AVRProgrammer(link), erase_timeout_ms(erase_timeout_ms) {}

    bool EnterProgMode() override;
    bool LeaveProgMode() override;
    bool EraseChip() override;
    bool ReadCalibration(int position, int& value) override;
    bool GetDeviceSignature(int& first, int& second, int& third) override;
    bool VerifySignature(int first, int second, int third) override;
    bool PutFlashByte(uint32_t address, uint8_t value) override;
    bool PutEepromByte(uint32_t address, uint8_t value) override;
    bool ProgramFlash(HEXImage* image, fw_progress* gauge) override;
    bool DumpFlash(HEXImage* image, fw_progress* gauge) override;
    bool ProgramEeprom(HEXImage* image, fw_progress* gauge) override;
    bool DumpEeprom(HEXImage* image, fw_progress* gauge) override;
    bool PutLockBits(int bits) override;
    bool GetLockBits(int& bits) override;
    bool PutFuseBits(int bits) override;
    bool GetFuseBits(int& bits) override;
    bool PutExtFuseBits(int bits) override;
    bool GetExtFuseBits(int& bits) override;
    bool GetSoftwareVersion(int& major, int& minor) override;
    bool GetHardwareVersion(int& major, int& minor) override;
    uint32_t RestartDevice() override;

    // "A" with a 16-bit address, "H" with a 24-bit one above 0xFFFF.
    bool SetAddress(uint32_t address);
    bool PutFlashLow(uint8_t value);
    bool PutFlashHigh(uint8_t value);
    bool WriteFlashPage();
    // The block variants read the block size that follows the "Y" answer to "b".
    bool ProgramFlashBlocks(HEXImage* image, fw_progress* gauge);
    bool DumpFlashBlocks(HEXImage* image, fw_progress* gauge);
    bool ProgramEepromBlocks(HEXImage* image, fw_progress* gauge);
    bool DumpEepromBlocks(HEXImage* image, fw_progress* gauge);

  private:
    bool start();
    bool fail(programmer_fault why);
    void drain();
    bool send(std::initializer_list<uint8_t> command);
    bool put(uint8_t byte);
    bool receive(uint8_t& byte, unsigned timeout_ms = answer_timeout_ms);
    bool acknowledged(const char* failure, unsigned timeout_ms = answer_timeout_ms,
                      const char* caption = "Message", bool error_icon = false);
    bool used_range(const HEXImage* image, int64_t& s, int64_t& e);
    bool block_mode(bool& blocks);
    bool auto_increment(bool& flag);
    bool begin_memory(HEXImage* image, bool flash, int64_t& s, int64_t& e, bool& blocks, bool& inc);
    bool block_size(int& size, bool flash);
    bool send_block_header(char command, int64_t count, char memory);
    bool read_into(HEXImage* image, int64_t address, int64_t count, int64_t e, fw_progress* gauge);

    const unsigned erase_timeout_ms;
};
