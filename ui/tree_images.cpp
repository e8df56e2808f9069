// The device tree's four 24 x 24 pictures, drawn at start-up: an interface card, a pair of serial
// cables, the charge controller and the balancer board.
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>

#include "mainwindow/tarnwell_frame.h"

namespace {

// picture() fills each bitmap with this colour and then masks out every pixel of it, so no drawing
// may use exactly this colour or those pixels turn transparent.
const wxColour mask_colour(255, 0, 255);

// Draws one picture on a transparent 24 x 24 bitmap.
template <class Paint>
wxBitmap picture(Paint paint) {
    wxBitmap bitmap(24, 24, 24);
    {
        // The inner scope ends the memory DC and releases the bitmap from it before the mask is
        // built from the bitmap's pixels.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(mask_colour));
        dc.Clear();
        paint(dc);
    }
    // The bitmap takes ownership of the new mask.
    bitmap.SetMask(new wxMask(bitmap, mask_colour));
    return bitmap;
}

void interface_card(wxDC& dc) {
    dc.SetPen(wxPen(wxColour(0, 90, 30)));
    dc.SetBrush(wxBrush(wxColour(20, 140, 60)));
    dc.DrawRectangle(2, 4, 20, 13);
    dc.SetBrush(wxBrush(wxColour(40, 40, 40)));
    dc.DrawRectangle(6, 7, 7, 6);  // chip
    dc.SetPen(wxPen(wxColour(200, 160, 40)));
    // x runs 4, 6, …, 20, which draws nine pins that hang below the card's bottom edge at y = 17.
    for (int x = 4; x < 21; x += 2) {
        dc.DrawLine(x, 17, x, 21);  // edge connector
    }
    dc.SetPen(wxPen(wxColour(160, 160, 160)));
    dc.SetBrush(wxBrush(wxColour(190, 190, 190)));
    dc.DrawRectangle(16, 6, 5, 9);  // port
}

void serial_cables(wxDC& dc) {
    dc.SetPen(wxPen(wxColour(60, 60, 60), 2));
    // The two cables lean towards each other and end under the two plugs drawn below.
    dc.DrawLine(3, 20, 9, 8);
    dc.DrawLine(21, 20, 15, 8);
    dc.SetPen(wxPen(wxColour(30, 30, 120)));
    dc.SetBrush(wxBrush(wxColour(70, 90, 200)));
    dc.DrawRectangle(5, 2, 7, 7);  // plugs
    dc.DrawRectangle(12, 2, 7, 7);
    dc.SetPen(wxPen(wxColour(220, 220, 220)));
    dc.DrawLine(7, 5, 10, 5);
    dc.DrawLine(14, 5, 17, 5);
}

void charge_controller(wxDC& dc) {
    dc.SetPen(wxPen(wxColour(0, 80, 0)));
    dc.SetBrush(wxBrush(wxColour(30, 150, 40)));
    dc.DrawRoundedRectangle(2, 2, 20, 20, 3);
    dc.SetPen(wxPen(wxColour(20, 20, 20)));
    dc.SetBrush(wxBrush(wxColour(170, 220, 240)));
    dc.DrawRectangle(5, 5, 14, 7);  // display
    dc.SetBrush(wxBrush(wxColour(230, 230, 230)));
    // Each button is centred with radius 2, so the left one spans x = 6 to 10 and stays inside the
    // body.
    dc.DrawCircle(8, 17, 2);  // buttons
    dc.DrawCircle(16, 17, 2);
}

void balancer_board(wxDC& dc) {
    dc.SetPen(wxPen(wxColour(10, 30, 110)));
    dc.SetBrush(wxBrush(wxColour(40, 80, 200)));
    dc.DrawRectangle(1, 5, 22, 14);
    dc.SetPen(wxPen(wxColour(200, 170, 60)));
    dc.DrawLine(3, 9, 20, 9);  // traces
    dc.DrawLine(3, 15, 20, 15);
    dc.SetPen(wxPen(wxColour(20, 20, 20)));
    dc.SetBrush(wxBrush(wxColour(30, 30, 30)));
    dc.DrawRectangle(8, 10, 7, 4);  // chip
    dc.SetBrush(wxBrush(wxColour(220, 220, 220)));
    dc.DrawRectangle(2, 2, 4, 3);  // terminals
    dc.DrawRectangle(18, 2, 4, 3);
}

}  // namespace

void tarnwellFrame::BuildTreeImages() {
    // The image list uses masks, so each bitmap's mask carries into the list. Each Add appends, so
    // the pictures take indices 0 to 3 in call order, and reordering these calls changes which
    // picture an index shows.
    tree_images = std::make_unique<wxImageList>(24, 24, true, 1);
    tree_images->Add(picture(interface_card));
    tree_images->Add(picture(serial_cables));
    tree_images->Add(picture(charge_controller));
    tree_images->Add(picture(balancer_board));
}
