/*
 * Measures and draws a legend box with one row per serie of every dataset, in order. GetExtent and
 * Draw share one layout (border pixel, margin, symbol width, symbol-text gap, and character height
 * plus row spacing per row), so the size asked for fits the rows drawn. Each dataset's renderer
 * draws the symbols of its series.
 */
#include "platform/chart/legend.h"

#include <wx/settings.h>

#include <algorithm>

#include "platform/chart/dataset.h"
#include "platform/chart/renderer.h"

namespace {

constexpr int symbol_width = 16;
// Space between rows; GetExtent subtracts one, as none follows the last row.
constexpr int row_spacing = 2;

}  // namespace

FillAreaDraw::FillAreaDraw(const wxPen& borderPen, const wxBrush& fillBrush)
    : m_borderPen(borderPen), m_fillBrush(fillBrush) {}

void FillAreaDraw::Draw(wxDC& dc, const wxRect& rc) {
    dc.SetPen(m_borderPen);
    dc.SetBrush(m_fillBrush);
    dc.DrawRectangle(rc);
}

Legend::Legend(int vertPosition, int horizPosition, AreaDraw* background, int symbolTextGap, int margin)
    : m_vertPosition(vertPosition),
      m_horizPosition(horizPosition),
      m_background(background),
      m_symbolTextGap(std::max(symbolTextGap, 0)),
      m_margin(std::max(margin, 0)),
      m_font(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)) {}

wxSize Legend::GetExtent(wxDC& dc, const std::vector<XYDataset*>& datasets) {
    dc.SetFont(m_font);
    int width = 0;
    int rows = 0;
    const int row_height = dc.GetCharHeight() + row_spacing;
    for (XYDataset* dataset : datasets) {
        for (size_t s = 0; s < dataset->GetSerieCount(); ++s) {
            width = std::max(width, dc.GetTextExtent(dataset->GetSerieName(s)).GetWidth());
            ++rows;
        }
    }
    // With no series there is no legend to place, so it asks for no room.
    if (rows == 0) {
        return wxSize(0, 0);
    }
    // The +2 covers the one-pixel border on each side. Margin 2, gap 2, widest name 50 and 3 rows
    // of character height 13 give a width of 4 + 16 + 2 + 50 + 2 = 74 and a height of 4 + 3 * 15 -
    // 2 + 2 = 49.
    return wxSize(2 * m_margin + symbol_width + m_symbolTextGap + width + 2,
                  2 * m_margin + rows * row_height - row_spacing + 2);
}

void Legend::Draw(wxDC& dc, const wxRect& rc, const std::vector<XYDataset*>& datasets) {
    if (rc.width <= 0 || rc.height <= 0) {
        return;
    }
    if (m_background) {
        // The background goes first so the rows are drawn over it.
        m_background->Draw(dc, rc);
    }
    dc.SetFont(m_font);
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int text_height = dc.GetCharHeight();
    // One pixel inside the border, then the margin.
    int y = rc.y + 1 + m_margin;
    const int x = rc.x + 1 + m_margin;
    for (XYDataset* dataset : datasets) {
        Renderer* renderer = dataset->GetBaseRenderer();
        for (size_t s = 0; s < dataset->GetSerieCount(); ++s) {
            const wxRect symbol(x, y, symbol_width, text_height);
            // A dataset without a renderer still gets its rows, with names but no symbols.
            if (renderer) {
                renderer->DrawLegendSymbol(dc, symbol, s);
            }
            dc.DrawText(dataset->GetSerieName(s), x + symbol_width + m_symbolTextGap, y);
            // Rows are not clipped to rc; a rect smaller than GetExtent asked for lets them run
            // past it.
            y += text_height + row_spacing;
        }
    }
}
