// The dialog's control ids and its pages as a person sees them: every page filled from the
// simulated controller, saved as a picture under build/screenshots, with every label and control
// inside its page and no text cut.
#include <wx/display.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cctype>
#include <set>

#include "devices/c_number.h"
#include "support/screenshot.h"
#include "tw_dialog_fixture.h"

namespace tw_dialog_test {
namespace {

using P = ConfigTWParameter;

TEST(TwDialogIds, AreDistinctInTheirFixedOrderAndAvoidTheSocketIds) {
    // Offsets from the first id, as the order of pages and controls gives them: each page's panel
    // after its controls, then the notebook and the two buttons.
    const struct {
        long id;
        long offset;
    } marks[] = {
        {P::ID_STATICTEXT43, 0}, {P::ID_PANEL1, 8},
        {P::ID_SPINCTRL2, 10},   {P::ID_PANEL2, 24},
        {P::ID_CHOICE11, 26},    {P::ID_PANEL11, 32},
        {P::ID_PANEL3, 34},      {P::ID_PANEL4, 49},
        {P::ID_PANEL5, 54},      {P::ID_PANEL7, 56},
        {P::ID_PANEL8, 75},      {P::ID_PANEL15, 88},
        {P::ID_PANEL9, 93},      {P::ID_PANEL6, 96},
        {P::ID_PANEL10, 107},    {P::ID_PANEL16, 118},
        {P::ID_PANEL17, 129},    {P::ID_PANEL18, 140},
        {P::ID_PANEL12, 151},    {P::ID_PANEL19, 162},
        {P::ID_CUSTOM9, 168},    {P::ID_SPIN_CTRL_IN3_HIGH_LEVEL, 173},
        {P::ID_PANEL21, 184},    {P::ID_SPINCTRL67, 197},
        {P::ID_PANEL13, 207},    {P::ID_CHOICE_STOP_BIT_MODE, 221},
        {P::ID_PANEL14, 222},    {P::ID_NOTEBOOK1, 223},
        {P::ID_BUTTON2, 224},    {P::ID_BUTTON1, 225},
    };
    for (const auto& m : marks) {
        EXPECT_EQ(m.offset, m.id - P::ID_STATICTEXT43) << m.offset;
    }
    for (long id = P::ID_STATICTEXT43; id <= P::ID_BUTTON1; ++id) {
        EXPECT_TRUE(id < 1276 || id > 1278) << id;
    }
}

class TwDialogLayout : public TwDialogTest {};

// Everything a page holds lies inside it, and no label or control got less room than its text needs.
void expect_nothing_cut(wxWindow* page, const std::string& name) {
    const wxSize room = page->GetClientSize();
    for (wxWindow* child : page->GetChildren()) {
        const wxRect r = child->GetRect();
        EXPECT_GE(r.x, 0) << name << " " << child->GetName();
        EXPECT_GE(r.y, 0) << name << " " << child->GetName();
        EXPECT_LE(r.GetRight(), room.x) << name << " " << child->GetName();
        EXPECT_LE(r.GetBottom(), room.y) << name << " " << child->GetName();
        // Labels, spins (with both buttons) and choices get at least the room their content asks.
        const wxSize best = child->GetBestSize();
        if (!dynamic_cast<wxTextCtrl*>(child)) {
            EXPECT_GE(r.width, best.x) << name << " " << child->GetName();
        }
        EXPECT_GE(r.height, best.y) << name << " " << child->GetName();
    }
}

std::vector<wxRect> child_rects(wxWindow* page) {
    std::vector<wxRect> rects;
    for (wxWindow* child : page->GetChildren()) {
        rects.push_back(child->GetRect());
    }
    return rects;
}

TEST_F(TwDialogLayout, EveryPageFilledFromTheControllerFitsAndIsSavedAsAPicture) {
    start_on_bus(test_image());
    wxTEST_DIALOG(
        open_parameters(), with_dialog([&](ConfigTWParameter* d) {
            const wxRect screen = wxDisplay(0u).GetClientArea();
            EXPECT_LE(d->GetSize().x, screen.width);
            EXPECT_LE(d->GetSize().y, screen.height);
            const std::string folder = quillet_test::screenshot_folder();
            d->Raise();
            quillet_test::run_events_for(400);
            for (size_t i = 0; i < d->notebook->GetPageCount(); ++i) {
                d->notebook->SetSelection(i);
                quillet_test::run_events_for(200);
                std::string name = std::string(d->notebook->GetPageText(i).utf8_str());
                for (char& c : name) {
                    c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                                    : '_';
                }
                name = c_format("tw_parameters_%02zu_%s", i + 1, name.c_str());
                wxWindow* page = d->notebook->GetPage(i);
                expect_nothing_cut(page, name);
                // The layout is settled: laying the dialog out again moves nothing. (GTK
                // may still hold a resize it has not carried out, which the picture's
                // drawing refuses; the new layout clears it.)
                const std::vector<wxRect> before = child_rects(page);
                d->Layout();
                quillet_test::run_events_for(100);
                EXPECT_TRUE(before == child_rects(page)) << name;
                EXPECT_TRUE(quillet_test::saved_showing_its_controls(d, folder + "/" + name + ".png"))
                    << name;
            }
            click(d, P::ID_BUTTON1);
        }));
}

}  // namespace
}  // namespace tw_dialog_test
