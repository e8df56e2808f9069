// The progress window: hidden until shown, fitted to its text, centred over its parent.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "support/wx_test.h"
#include "ui/comm_progress.h"

TEST(CommProgress, FitsItsTextAndCentresOverItsParentWhateverTheArguments) {
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(100, 80), wxSize(700, 500));
    parent->Show();
    quillet_test::run_events_for(100);

    comm_progress* plain = new comm_progress(parent);
    comm_progress* odd = new comm_progress(parent, -1, wxPoint(3, 4), wxSize(900, 20));
    EXPECT_FALSE(plain->IsShown());
    EXPECT_EQ("Communication, please wait...", plain->message->GetLabel());
    EXPECT_EQ(wxColour(0, 255, 0), plain->message->GetForegroundColour());
    EXPECT_EQ(20, plain->message->GetFont().GetPointSize());
    EXPECT_TRUE(plain->HasFlag(wxSTAY_ON_TOP));
    EXPECT_FALSE(plain->HasFlag(wxCAPTION));
    EXPECT_EQ("", plain->GetTitle());

    // Exactly the text plus its 5-pixel border, in both windows.
    const wxSize text = plain->message->GetBestSize();
    EXPECT_EQ(wxSize(text.x + 10, text.y + 10), plain->GetClientSize());
    EXPECT_EQ(plain->GetSize(), odd->GetSize());
    EXPECT_EQ(plain->GetPosition(), odd->GetPosition());
    const wxRect over = parent->GetRect();
    const wxRect mine = plain->GetRect();
    EXPECT_NEAR(over.x + over.width / 2, mine.x + mine.width / 2, 2);
    EXPECT_NEAR(over.y + over.height / 2, mine.y + mine.height / 2, 2);

    // The callers' pattern: show, wait with the loop running, Destroy.
    plain->Show(true);
    quillet_test::run_events_for(100);
    EXPECT_TRUE(plain->IsShown());
    plain->Destroy();
    odd->Destroy();
    parent->Destroy();
    quillet_test::run_events_for(50);
}
