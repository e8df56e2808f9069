// The legend of a plot: one row per serie of every dataset, in dataset and serie order, each a
// symbol in the serie's colour followed by the serie's name.
#pragma once

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/pen.h>

#include <memory>
#include <vector>

class XYDataset;

// How an area's background is drawn.
class AreaDraw {
  public:
    virtual ~AreaDraw() = default;
    virtual void Draw(wxDC& dc, const wxRect& rc) = 0;
};

// A border in borderPen around a fill in fillBrush.
class FillAreaDraw : public AreaDraw {
  public:
    explicit FillAreaDraw(const wxPen& borderPen = *wxBLACK_PEN, const wxBrush& fillBrush = *wxWHITE_BRUSH);
    void Draw(wxDC& dc, const wxRect& rc) override;

  private:
    wxPen m_borderPen;
    wxBrush m_fillBrush;
};

class Legend {
  public:
    // vertPosition: wxTOP, wxCENTER or wxBOTTOM; horizPosition: wxLEFT, wxCENTER or wxRIGHT. A legend
    // at the left or right gets a strip of its own beside the data area; a centred one lies on it.
    // The legend owns background (none: nothing drawn behind the rows). symbolTextGap is the space
    // between symbol and name, margin the space between the border and the rows.
    Legend(int vertPosition, int horizPosition, AreaDraw* background = nullptr, int symbolTextGap = 2,
           int margin = 2);

    int GetVertPosition() const { return m_vertPosition; }
    int GetHorizPosition() const { return m_horizPosition; }
    void SetTextFont(const wxFont& font) { m_font = font; }

    wxSize GetExtent(wxDC& dc, const std::vector<XYDataset*>& datasets);
    void Draw(wxDC& dc, const wxRect& rc, const std::vector<XYDataset*>& datasets);

  private:
    int m_vertPosition;
    int m_horizPosition;
    std::unique_ptr<AreaDraw> m_background;
    int m_symbolTextGap;
    int m_margin;
    wxFont m_font;
};
