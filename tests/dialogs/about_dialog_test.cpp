// The About box: the program's texts, the embedded picture, the build line, and a modal run.
#include <gtest/gtest.h>
#include <wx/datetime.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include "dialogs/dialog_test_support.h"
#include "support/screenshot.h"
#include "support/wx_test.h"
#include "ui/about_dialog.h"
#include "ui/about_header_png.h"

namespace {

// Registers the PNG handler only when none is present, because the handler list is global to
// wxWidgets and a second add would duplicate it.
class AboutDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
            wxImage::AddHandler(new wxPNGHandler);
        }
    }
};

// Widest line of a label as drawn with its font.
int widest_line(wxStaticText* text) {
    int widest = 0;
    // wxSplit with escape character 0 splits at every newline, and GetTextExtent measures each
    // line in the label's own font.
    for (const wxString& line : wxSplit(text->GetLabel(), '\n', 0)) {
        widest = std::max(widest, text->GetTextExtent(line).x);
    }
    return widest;
}

}  // namespace

TEST_F(AboutDialogTest, HeaderPictureIsA294By151RgbaPng) {
    // Reads the embedded bytes in place, so no file is involved.
    wxMemoryInputStream stream(AboutHeaderImage, AboutHeaderImageSize);
    wxImage image;
    ASSERT_TRUE(image.LoadFile(stream, wxBITMAP_TYPE_PNG));
    EXPECT_EQ(294, image.GetWidth());
    EXPECT_EQ(151, image.GetHeight());
    // 8-bit RGBA, not interlaced (the loader drops an alpha channel that is opaque everywhere).
    ASSERT_GT(AboutHeaderImageSize, 28u);
    // A PNG starts with an 8-byte signature, then the IHDR length and type of 4 bytes each, then
    // width and height of 4 bytes each. That makes byte 24 the bit depth, byte 25 the colour type
    // and byte 28 the interlace method.
    EXPECT_EQ(8, AboutHeaderImage[24]);
    EXPECT_EQ(6, AboutHeaderImage[25]);
    EXPECT_EQ(0, AboutHeaderImage[28]);
    // Fades into white at the lower edge; the top is a coloured picture.
    for (int x : {0, 100, 293}) {
        // Row 150 is the last of the 151 rows.
        EXPECT_EQ(255, image.GetRed(x, 150));
        EXPECT_EQ(255, image.GetGreen(x, 150));
        EXPECT_EQ(255, image.GetBlue(x, 150));
    }
    // A red value below 200 near the top rules out a picture that is white everywhere.
    EXPECT_LT(image.GetRed(10, 5), 200);
    EXPECT_TRUE(BitmapFromMemory(AboutHeaderImage, AboutHeaderImageSize).IsOk());
}

TEST_F(AboutDialogTest, ShowsTheProgramTextsAndTheRealBuildPlatform) {
    AboutBoxDialog dlg(nullptr);
    const int year = wxDateTime::Now().GetYear();
    // The current year is passed in, and the rights notice must contain it.
    FillQuilletAbout(dlg, year);
    // ApplyInfo moves the filled-in texts and picture into the controls, so the labels below are
    // only meaningful after it.
    dlg.ApplyInfo();

    EXPECT_EQ("About Orvex Quillet MB", dlg.GetTitle());
    EXPECT_EQ("Orvex Quillet MB", dlg.m_NameStaticText->GetLabel());
    EXPECT_EQ("1.0.7.0", dlg.m_VersionStaticText->GetLabel());
    EXPECT_NE(wxNOT_FOUND, dlg.m_RightsNotice.Find(wxString::Format("%d", year)));
    EXPECT_EQ(wxSize(294, 151), dlg.m_HeaderStaticBitmap->GetBitmap().GetSize());

    const wxString build = dlg.m_BuildStaticText->GetLabel();
    wxString unwrapped = build;
    // The build label is wrapped with newlines, so it is searched with spaces in their place.
    unwrapped.Replace("\n", " ");
    EXPECT_NE(wxNOT_FOUND, unwrapped.Find(wxString::Format("wxWidgets %d.%d.%d", wxMAJOR_VERSION,
                                                           wxMINOR_VERSION, wxRELEASE_NUMBER)));
    EXPECT_NE(wxNOT_FOUND, unwrapped.Find("Compiled for Linux"));
    EXPECT_EQ(wxNOT_FOUND, unwrapped.Find("Windows"));

    // Rights, version and build lines wrap inside the picture; the name never wraps.
    const int limit = dlg.m_HeaderStaticBitmap->GetSize().x - 20;
    EXPECT_GE(limit, 294 - 20);
    EXPECT_NE(wxNOT_FOUND, build.Find('\n'));
    EXPECT_LE(widest_line(dlg.m_BuildStaticText), limit);
    EXPECT_LE(widest_line(dlg.m_RightsStaticText), limit);
    EXPECT_EQ(wxNOT_FOUND, dlg.m_NameStaticText->GetLabel().Find('\n'));
}

TEST_F(AboutDialogTest, BuildInformationForms) {
    const wxString version =
        wxString::Format("wxWidgets %d.%d.%d", wxMAJOR_VERSION, wxMINOR_VERSION, wxRELEASE_NUMBER);
    EXPECT_EQ(version + " build", AboutBoxDialog::GetBuildInfo(AboutBoxDialog::short_f));
    EXPECT_EQ(version + "-Linux-Unicode build", AboutBoxDialog::GetBuildInfo(AboutBoxDialog::long_f));

    // Without a build text of its own the box shows the long form.
    AboutBoxDialog dlg(nullptr);
    // The constructor puts the long form into the label before any ApplyInfo.
    EXPECT_EQ(version + "-Linux-Unicode build", dlg.m_BuildStaticText->GetLabel());
    dlg.SetHeaderBitmap(BitmapFromMemory(AboutHeaderImage, AboutHeaderImageSize));
    dlg.m_ProductName = "Tool";
    dlg.ApplyInfo();
    // With a product name but no build text of its own, ApplyInfo keeps the long form; only its
    // wrapping changes.
    wxString shown = dlg.m_BuildStaticText->GetLabel();
    shown.Replace("\n", " ");
    EXPECT_EQ(version + "-Linux-Unicode build", shown);
}

TEST_F(AboutDialogTest, MissingOrBrokenPictureIsReportedAndTheBoxStillWorks) {
    static const unsigned char garbage[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_FALSE(BitmapFromMemory(garbage, sizeof garbage).IsOk());

    AboutBoxDialog dlg(nullptr);
    dlg.SetHeaderBitmap(BitmapFromMemory(garbage, sizeof garbage));
    dlg.m_ProductName = "Orvex Quillet MB";
    // The broken bitmap makes ApplyInfo raise exactly one toolkit assert, which is counted here
    // instead of failing the test. Title and name are still filled in.
    quillet_test::ExpectToolkitAsserts asserts;
    dlg.ApplyInfo();
    EXPECT_EQ(1, asserts.count());
    EXPECT_EQ("About Orvex Quillet MB", dlg.GetTitle());
    EXPECT_EQ("Orvex Quillet MB", dlg.m_NameStaticText->GetLabel());
}

TEST_F(AboutDialogTest, DynamicCreationGivesAnEmptyBoxWithoutControls) {
    // Creation goes through the class's RTTI registration and default constructor, which builds no
    // controls; Create adds them afterwards.
    wxObject* object = wxCreateDynamicObject("AboutBoxDialog");
    ASSERT_NE(nullptr, object);
    AboutBoxDialog* dlg = wxDynamicCast(object, AboutBoxDialog);
    ASSERT_NE(nullptr, dlg);
    EXPECT_EQ(nullptr, dlg->m_Panel);
    EXPECT_EQ(nullptr, dlg->m_HeaderStaticBitmap);
    EXPECT_TRUE(dlg->m_ProductName.empty());
    EXPECT_TRUE(dlg->Create(nullptr));
    EXPECT_NE(nullptr, dlg->m_HeaderStaticBitmap);
    dlg->Destroy();
    // Destroy defers the deletion, so the event loop runs briefly to complete it.
    quillet_test::run_events_for(20);
}

TEST_F(AboutDialogTest, HelpCommandRunsAFreshModalBoxEachTime) {
    wxString seen_title;
    for (int round = 0; round < 2; ++round) {
        // Each round must open a dialog modally. ExpectModalDo runs the lambda on that dialog and
        // closes it with wxID_OK, so two rounds show that each command builds a fresh box.
        wxTEST_DIALOG(ShowQuilletAbout(nullptr),
                      dialog_test::ExpectModalDo<AboutBoxDialog>([&](AboutBoxDialog* dlg) {
                          seen_title = dlg->GetTitle();
                          EXPECT_TRUE(dlg->m_HeaderStaticBitmap->GetBitmap().IsOk());
                          return wxID_OK;
                      }));
        EXPECT_EQ("About Orvex Quillet MB", seen_title);
    }
    quillet_test::run_events_for(50);
}

TEST_F(AboutDialogTest, Screenshot) {
    AboutBoxDialog* dlg = new AboutBoxDialog(nullptr);
    FillQuilletAbout(*dlg, wxDateTime::Now().GetYear());
    dlg->ApplyInfo();
    // An empty path means no picture was saved.
    const std::string path = dialog_test::save_screenshot(dlg, "about_box");
    ASSERT_FALSE(path.empty());
    const wxImage picture = quillet_test::load_picture(path);
    EXPECT_TRUE(quillet_test::shows_its_controls(picture, dlg));
    // The header picture is there, in its colours.
    EXPECT_GE(quillet_test::colours_in(picture, quillet_test::area_in(dlg->m_HeaderStaticBitmap, dlg), 16),
              16u);
    // Destroy defers deletion, so events run afterwards to complete it.
    dlg->Destroy();
    quillet_test::run_events_for(50);
}
