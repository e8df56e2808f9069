// The settings dialog: shows the main window's values, hands back what was edited, and changes nothing
// it did not show.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <memory>

#include "dialogs/dialog_test_support.h"
#include "support/screenshot.h"
#include "support/wx_test.h"
#include "ui/setup_dialog.h"

using dialog_test::click;

namespace {

// Stands in for the main window: the dialog reads only these three members of it.
struct FrameValues {
    wxString server_port = "9756";
    int poll_interval = 10;
    MySqlSettings mysql_settings;
};

// Port and interval differ from the FrameValues defaults and each MySQL field is set, so a value
// the dialog fails to read or return shows up in the comparisons.
FrameValues sample_values() {
    FrameValues v;
    v.server_port = "9757";
    v.poll_interval = 30;
    v.mysql_settings.enabled = true;
    v.mysql_settings.host = "db.local";
    v.mysql_settings.port = "3307";
    v.mysql_settings.user = "logger";
    v.mysql_settings.password = "s3cr3t pass";
    v.mysql_settings.database = "records";
    return v;
}

// Compares field by field, so a failure names the field that differs.
void expect_same(const MySqlSettings& a, const MySqlSettings& b) {
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.host, b.host);
    EXPECT_EQ(a.port, b.port);
    EXPECT_EQ(a.user, b.user);
    EXPECT_EQ(a.password, b.password);
    EXPECT_EQ(a.database, b.database);
}

}  // namespace

TEST(SetupDialog, ShowsTheMainWindowValuesAndOkReturnsThemUnchanged) {
    FrameValues frame = sample_values();
    auto dlg = std::make_unique<SetupDlg>(&frame, nullptr, -1);
    EXPECT_EQ("Settings", dlg->GetTitle());
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_FALSE(dlg->ok_pressed);
    EXPECT_EQ("9757", dlg->server_port_text->GetValue());
    EXPECT_EQ(30, dlg->interval_spin->GetValue());
    EXPECT_TRUE(dlg->mysql_enable_check->GetValue());
    EXPECT_EQ("db.local", dlg->mysql_host_text->GetValue());
    EXPECT_EQ("3307", dlg->mysql_port_text->GetValue());
    EXPECT_EQ("logger", dlg->mysql_user_text->GetValue());
    EXPECT_EQ("records", dlg->mysql_db_text->GetValue());
    // The password is checked only for being masked, not for its text.
    EXPECT_TRUE(dlg->mysql_password_text->HasFlag(wxTE_PASSWORD));

    {
        // A hook with no expectations fails on any modal dialog shown during the click; 30 lies
        // inside the spin range, so none should appear.
        wxTestingModalHook no_question_for_values_in_range;
        click(dlg.get(), SetupDlg::ID_BUTTON_OK);
        no_question_for_values_in_range.CheckUnmetExpectations();
    }
    EXPECT_TRUE(dlg->ok_pressed);
    // The results sit in the dialog's own members; comparing them with the untouched frame shows
    // OK hands back exactly what was shown.
    EXPECT_EQ(frame.server_port, dlg->server_port);
    EXPECT_EQ(frame.poll_interval, dlg->poll_interval);
    expect_same(frame.mysql_settings, dlg->mysql_settings);
}

TEST(SetupDialog, EditedValuesComeBackAsTyped) {
    FrameValues frame;
    auto dlg = std::make_unique<SetupDlg>(&frame);
    // Every character here passes the port filter although the text is no valid port; it still
    // comes back verbatim.
    dlg->server_port_text->SetValue("+1.5");
    dlg->interval_spin->SetValue(600);
    dlg->mysql_enable_check->SetValue(true);
    // Letters pass the MySQL port filter, so this reaches the result unchanged.
    dlg->mysql_port_text->SetValue("port3306x");
    dlg->mysql_password_text->SetValue("a long password with blanks");
    dlg->mysql_db_text->SetValue("other");
    click(dlg.get(), SetupDlg::ID_BUTTON_OK);
    EXPECT_EQ("+1.5", dlg->server_port);
    EXPECT_EQ(600, dlg->poll_interval);
    EXPECT_TRUE(dlg->mysql_settings.enabled);
    EXPECT_EQ("port3306x", dlg->mysql_settings.port);
    EXPECT_EQ("a long password with blanks", dlg->mysql_settings.password);
    EXPECT_EQ("other", dlg->mysql_settings.database);
}

TEST(SetupDialog, CancelAndCloseBoxReturnNothing) {
    FrameValues frame = sample_values();
    auto dlg = std::make_unique<SetupDlg>(&frame);
    dlg->server_port_text->SetValue("1");
    click(dlg.get(), SetupDlg::ID_BUTTON_CANCEL);
    EXPECT_FALSE(dlg->ok_pressed);
    // After Cancel the output members stay empty rather than taking the frame's or the edited
    // values.
    EXPECT_EQ("", dlg->server_port);
    EXPECT_EQ("", dlg->mysql_settings.password);

    // A new dialog for the second case, where Close stands for the window's close box.
    dlg = std::make_unique<SetupDlg>(&frame);
    dlg->Close();
    EXPECT_FALSE(dlg->ok_pressed);
}

TEST(SetupDialog, LongServerPortFromTheFileIsShownAndKeptWhole) {
    // Nine digits exceed the four-character typing limit, yet a value loaded into the field is
    // shown and returned whole.
    for (const char* port : {"65000", "123456789"}) {
        FrameValues frame;
        frame.server_port = port;
        auto dlg = std::make_unique<SetupDlg>(&frame);
        EXPECT_EQ(port, dlg->server_port_text->GetValue());
        click(dlg.get(), SetupDlg::ID_BUTTON_OK);
        EXPECT_EQ(port, dlg->server_port);
    }
}

TEST(SetupDialog, IntervalOutsideTheSpinRangeChangesOnlyOnTheUsersWord) {
    // Trace of the first cases: stored 0 is shown clamped to 10, OK asks a question, wxYES returns
    // the shown 10 and wxNO keeps 0; 100000 clamps to 6000 the same way.
    const struct {
        int stored;
        int shown;
        int answer;  // wxYES or wxNO to the question
        int returned;
    } cases[] = {
        {0, 10, wxYES, 10},           {0, 10, wxNO, 0}, {-5, 10, wxNO, -5}, {100000, 6000, wxYES, 6000},
        {100000, 6000, wxNO, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " answer " << c.answer);
        FrameValues frame;
        frame.poll_interval = c.stored;
        auto dlg = std::make_unique<SetupDlg>(&frame);
        EXPECT_EQ(c.shown, dlg->interval_spin->GetValue());
        // wxTEST_DIALOG runs the click and answers the expected wxMessageDialog with c.answer,
        // failing if that dialog does not appear.
        wxTEST_DIALOG(click(dlg.get(), SetupDlg::ID_BUTTON_OK), wxExpectModal<wxMessageDialog>(c.answer));
        EXPECT_TRUE(dlg->ok_pressed);
        EXPECT_EQ(c.returned, dlg->poll_interval);
    }

    // A value the user set himself is taken without a question.
    FrameValues frame;
    frame.poll_interval = 0;
    auto dlg = std::make_unique<SetupDlg>(&frame);
    // 0 would show as the clamped 10; setting 20 replaces it, so OK returns 20 and asks nothing.
    dlg->interval_spin->SetValue(20);
    wxTestingModalHook no_question;
    click(dlg.get(), SetupDlg::ID_BUTTON_OK);
    no_question.CheckUnmetExpectations();
    EXPECT_EQ(20, dlg->poll_interval);
}

TEST(SetupDialog, CharacterFiltersAndPortLength) {
    FrameValues frame;
    auto dlg = std::make_unique<SetupDlg>(&frame);
    // The server port takes digits, signs, e, E, comma and point and refuses other letters and
    // blanks; the MySQL port takes x but refuses the colon, which the host accepts.
    const struct {
        wxWindow* field;
        wxChar key;
        bool refused;
    } cases[] = {
        {dlg->server_port_text, '5', false}, {dlg->server_port_text, 'e', false},
        {dlg->server_port_text, 'E', false}, {dlg->server_port_text, '+', false},
        {dlg->server_port_text, '-', false}, {dlg->server_port_text, ',', false},
        {dlg->server_port_text, '.', false}, {dlg->server_port_text, 'a', true},
        {dlg->server_port_text, ' ', true},  {dlg->mysql_port_text, 'x', false},
        {dlg->mysql_port_text, '3', false},  {dlg->mysql_port_text, ':', true},
        {dlg->mysql_host_text, ':', false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.refused, dialog_test::char_refused(c.field, c.key))
            << c.field->GetName() << " key " << static_cast<char>(c.key);
    }
    // An ordinary port keeps the four-character limit.
    dlg->server_port_text->SetValue("1234");
    dlg->server_port_text->SetInsertionPointEnd();
    // WriteText inserts as typing does, so with four characters already there the fifth is
    // dropped.
    dlg->server_port_text->WriteText("5");
    EXPECT_EQ("1234", dlg->server_port_text->GetValue());
}

TEST(SetupDialog, Screenshot) {
    FrameValues frame = sample_values();
    auto dlg = std::make_unique<SetupDlg>(&frame);
    const std::string path = dialog_test::save_screenshot(dlg.get(), "settings_dialog");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(quillet_test::shows_its_controls(quillet_test::load_picture(path), dlg.get()));
    // The client area must reach the sizer's minimum, or some controls would be cut off.
    const wxSize min = dlg->GetSizer()->GetMinSize();
    EXPECT_GE(dlg->GetClientSize().x, min.x);
    EXPECT_GE(dlg->GetClientSize().y, min.y);
    // save_screenshot showed the dialog non-modally, so it is hidden before the unique_ptr
    // destroys it.
    dlg->Hide();
}
