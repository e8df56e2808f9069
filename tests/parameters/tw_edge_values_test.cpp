// Stored values at and beyond what the controls hold: what the pages show, and what an unchanged save
// writes back (the nearer bound of a range, 1 for a flag, the device's byte for a choice without an
// item, texts byte for byte).
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "tw_dialog_fixture.h"

namespace tw_dialog_test {
namespace {

using P = ConfigTWParameter;

struct byte_row {
    int offset;
    uint8_t served;
    uint8_t written;
};

class TwEdgeValues : public TwDialogTest {};

TEST_F(TwEdgeValues, OutOfRangeValuesShowAtTheNearerBoundAndGoBackThere) {
    // Single bytes: served, then written back by an unchanged save.
    const byte_row bytes[] = {
        {1156, 200, 200},  // year byte, signed -56: 1944
        {1163, 2, 1},      // daylight saving
        {102, 2, 1},       // GSM module enabled
        {450, 9, 7},       // send level
        {67, 30, 24},      // cells beyond cell type 0's 24
        {21, 0, 1},        // current limit
        {75, 200, 100},    // MPP voltage
        {66, 12, 12},      // battery type without an item: never stored
        {74, 7, 7},        // MPPT mode without an item: the device's byte
        {71, 1, 1},        // manual equalize, unticked by the user below: stays 1
        {22, 7, 0},        // equalize interval while the equalize time is 0
        {23, 255, 255},    // cutoff delay at its limit
    };
    TwRegisterImage image = test_image();
    for (const byte_row& b : bytes) {
        put_byte(image, b.offset, b.served);
    }
    // Words: heartbeat 500, capacity 5, absorption time 300, float exit time 5, equalize time 0.
    put_word(image, 104, 500);
    put_word(image, 68, 5);
    put_word(image, 24, 300);
    put_word(image, 26, 5);
    put_word(image, 28, 0);
    put_float(image, 38, 2.70f);   // float above cell type 0's 2.56
    put_float(image, 58, -0.02f);  // coefficient beyond -10 mV
    // Texts: 50 bytes without a terminator, a byte above 127, a port with a trailing letter, and a
    // phone number that fills its field.
    const std::string apn_full(50, 'A');
    put_text(image, 120, 50, apn_full);
    put_text(image, 170, 50, "M\xFCller");
    put_text(image, 320, 50, "8080x");
    put_text(image, 454, 36, std::string(36, '9'));
    start_on_bus(image);

    wxTEST_DIALOG(
        open_parameters(), with_dialog([&](ConfigTWParameter* d) {
            EXPECT_EQ(1944, control<wxSpinCtrl>(d, P::ID_SPINCTRL2)->GetValue());
            EXPECT_TRUE(control<wxCheckBox>(d, P::ID_CHECKBOX1)->GetValue());
            EXPECT_EQ(100, control<wxSpinCtrl>(d, P::ID_SPINCTRL12)->GetValue());
            EXPECT_EQ(7, control<wxSpinCtrl>(d, P::ID_SPINCTRLS_SEND_LEVEL)->GetValue());
            EXPECT_EQ(10, control<wxSpinCtrl>(d, P::ID_SPINCTRL10)->GetValue());
            EXPECT_EQ(24, control<wxSpinCtrl>(d, P::ID_SPINCTRL9)->GetValue());
            EXPECT_EQ(255, control<wxSpinCtrl>(d, P::ID_SPINCTRL15)->GetValue());
            EXPECT_EQ(10, control<wxSpinCtrl>(d, P::ID_SPINCTRL18)->GetValue());
            EXPECT_DOUBLE_EQ(2.56, control<wxSpinCtrlDouble>(d, P::ID_SPIN_CTRL_FLOAT_VOLTAGE)->GetValue());
            EXPECT_EQ(-10, control<wxSpinCtrl>(d, P::ID_SPINCTRL27)->GetValue());
            EXPECT_EQ(wxNOT_FOUND, control<wxChoice>(d, P::ID_CHOICE11)->GetSelection());
            EXPECT_EQ(wxNOT_FOUND, control<wxChoice>(d, P::ID_CHOICE1)->GetSelection());
            EXPECT_FALSE(control<wxCheckBox>(d, P::ID_CHECKBOX13)->GetValue());
            EXPECT_FALSE(control<wxSpinCtrl>(d, P::ID_SPINCTRL26)->IsEnabled());
            EXPECT_EQ(7, control<wxSpinCtrl>(d, P::ID_SPINCTRL26)->GetValue());
            EXPECT_EQ(wxString(apn_full), control<wxTextCtrl>(d, P::ID_TEXTCTRL1)->GetValue());
            EXPECT_EQ(wxString::FromUTF8("M\xC3\xBCller"),
                      control<wxTextCtrl>(d, P::ID_TEXTCTRL2)->GetValue());
            EXPECT_EQ(8080, control<wxSpinCtrl>(d, P::ID_SPINCTRL11)->GetValue());
            EXPECT_EQ(wxString(std::string(36, '9')), control<wxTextCtrl>(d, P::ID_TEXTCTRL5)->GetValue());
            tick(control<wxCheckBox>(d, P::ID_CHECKBOX4), false);
            click(d, P::ID_BUTTON2);
            EXPECT_FALSE(d->IsShown());
        }));

    const TwRegisterImage now = sim->registers();
    for (const byte_row& b : bytes) {
        EXPECT_EQ(b.written, byte_at(now, b.offset)) << "byte " << b.offset;
    }
    EXPECT_EQ(100, word_at(now, 104));
    EXPECT_EQ(10, word_at(now, 68));
    EXPECT_EQ(255, word_at(now, 24));
    EXPECT_EQ(10, word_at(now, 26));
    EXPECT_EQ(0, word_at(now, 28));
    EXPECT_EQ(2.56f, float_at(now, 38));
    EXPECT_EQ(-0.01f, float_at(now, 58));
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ('A', byte_at(now, 120 + i)) << i;
    }
    const uint8_t mueller[] = {'M', 0xFC, 'l', 'l', 'e', 'r', 0};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(mueller[i], byte_at(now, 170 + i)) << i;
    }
    const uint8_t port[] = {'8', '0', '8', '0', 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(port[i], byte_at(now, 320 + i)) << i;
    }
    for (int i = 0; i < 36; ++i) {
        ASSERT_EQ('9', byte_at(now, 454 + i)) << i;
    }
    // The bytes no control owns leave as they came.
    for (int offset : {62, 63, 64, 65, 70, 72, 73, 103, 451, 452, 453}) {
        EXPECT_EQ(byte_at(image, offset), byte_at(now, offset)) << "byte " << offset;
    }
}

TEST_F(TwEdgeValues, ResetCountersZerosTheFourthBlocksCountersOnce) {
    const TwRegisterImage served = test_image();
    start_on_bus(served);
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      tick(control<wxCheckBox>(d, P::ID_CHECKBOX2), true);
                      clear_requests();
                      click(d, P::ID_BUTTON2);
                  }));
    const std::vector<write_request> writes = writes_in(requests());
    ASSERT_GE(writes.size(), 4u);
    const write_request& block4 = writes[3];
    ASSERT_EQ(566, block4.start);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(0, block4.values[k]) << "register " << 566 + k;
    }
    // The clock and the event slot's first word go out as read.
    for (int k = 12; k < 17; ++k) {
        EXPECT_EQ(served.reg[566 + k], block4.values[k]) << "register " << 566 + k;
    }
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      EXPECT_FALSE(control<wxCheckBox>(d, P::ID_CHECKBOX2)->GetValue());
                      click(d, P::ID_BUTTON1);
                  }));
}

TEST_F(TwEdgeValues, ThePhoneNumberTakesOnlyNumberCharacters) {
    start_on_bus(test_image());
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      wxTextCtrl* phone = control<wxTextCtrl>(d, P::ID_TEXTCTRL5);
                      const struct {
                          int key;
                          bool taken;
                      } keys[] = {{'5', true}, {'+', true}, {',', true},  {'-', true},  {'.', true},
                                  {'e', true}, {'E', true}, {' ', false}, {'a', false}, {'x', false}};
                      for (const auto& k : keys) {
                          wxKeyEvent key(wxEVT_CHAR);
                          key.m_keyCode = k.key;
                          key.m_uniChar = static_cast<wxChar>(k.key);
                          key.SetEventObject(phone);
                          phone->GetEventHandler()->ProcessEvent(key);
                          // The filter lets a character through by skipping the event.
                          EXPECT_EQ(k.taken, key.GetSkipped()) << static_cast<char>(k.key);
                      }
                      click(d, P::ID_BUTTON1);
                  }));
}

}  // namespace
}  // namespace tw_dialog_test
