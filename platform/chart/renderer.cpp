/*
 * Assigns colours to series and draws XY series as polylines. Renderer keeps per-serie colour
 * overrides in a map and falls back to a fixed table of sixteen colours. XYLineRenderer::Draw
 * walks each serie of a dataset, maps the points through the two axes and optionally draws a
 * square at each point. It collects the line points in m_line, with close_column reducing each run
 * that falls within one pixel column. flush_line draws each finished run and empties the buffer.
 */
#include "platform/chart/renderer.h"

#include <wx/brush.h>
#include <wx/dcclient.h>

#include <algorithm>
#include <cmath>

#include "platform/chart/axis.h"

namespace {

// Sixteen RGB triples, indexed in GetDefaultColour by serie modulo 16.
const unsigned char default_colours[16][3] = {
    {31, 119, 180},  {255, 127, 14},  {44, 160, 44},  {214, 39, 40},  {148, 103, 189}, {140, 86, 75},
    {227, 119, 194}, {127, 127, 127}, {188, 189, 34}, {23, 190, 207}, {0, 0, 128},     {128, 0, 0},
    {0, 128, 128},   {204, 163, 0},   {112, 48, 160}, {0, 0, 0},
};

}  // namespace

void Renderer::SetSerieColour(size_t serie, const wxColour& colour) {
    // Overrides the colour for this index only; other series keep theirs.
    m_serieColours[serie] = colour;
    FireNeedRedraw();
}

wxColour Renderer::GetSerieColour(size_t serie) const {
    const auto it = m_serieColours.find(serie);
    return it != m_serieColours.end() ? it->second : GetDefaultColour(serie);
}

wxColour Renderer::GetDefaultColour(size_t serie) {
    // Serie 17 gets the same colour as serie 1.
    const unsigned char* c = default_colours[serie % 16];
    return wxColour(c[0], c[1], c[2]);
}

void Renderer::DrawLegendSymbol(wxDC& dc, const wxRect& rc, size_t serie) {
    const wxColour colour = GetSerieColour(serie);
    dc.SetPen(wxPen(colour));
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(rc);
}

XYLineRenderer::XYLineRenderer(bool drawSymbols, bool drawLines, int defaultWidth, wxPenStyle defaultStyle)
    : m_drawSymbols(drawSymbols),
      m_drawLines(drawLines),
      m_defaultWidth(std::max(defaultWidth, 1)),
      m_defaultStyle(defaultStyle) {}

void XYLineRenderer::Draw(wxDC& dc, const wxRect& rcData, Axis* horizAxis, Axis* vertAxis,
                          XYDataset* dataset) {
    // Nothing is drawn without both axes and a dataset, or into a rect lacking positive width and
    // height.
    if (!horizAxis || !vertAxis || !dataset || rcData.width <= 0 || rcData.height <= 0) {
        return;
    }
    const size_t series = dataset->GetSerieCount();
    for (size_t s = 0; s < series; ++s) {
        draw_serie(dc, rcData, horizAxis, vertAxis, dataset, s);
    }
}

void XYLineRenderer::DrawLegendSymbol(wxDC& dc, const wxRect& rc, size_t serie) {
    // A short thick stroke reads as "line" and shows the colour better than a hairline.
    const wxColour colour = GetSerieColour(serie);
    dc.SetPen(wxPen(colour));
    dc.SetBrush(wxBrush(colour));
    // Example: a 12-pixel-high rect gets a 4-pixel bar starting 4 pixels down; below 9 pixels high
    // the bar stays 3 pixels high.
    const int h = std::max(3, rc.height / 3);
    dc.DrawRectangle(rc.x, rc.y + (rc.height - h) / 2, rc.width, h);
}

void XYLineRenderer::draw_serie(wxDC& dc, const wxRect& rcData, Axis* horizAxis, Axis* vertAxis,
                                XYDataset* dataset, size_t serie) {
    const wxColour colour = GetSerieColour(serie);
    // One pen and brush per serie serve both the symbols and the lines.
    dc.SetPen(wxPen(colour, m_defaultWidth, m_defaultStyle));
    dc.SetBrush(wxBrush(colour));
    const int xRange = rcData.width - 1;
    const int yRange = rcData.height - 1;
    const size_t count = dataset->GetCount(serie);
    m_line.clear();

    // The points of one pixel column: first, lowest, highest, last (by index).
    bool open = false;
    wxCoord column = 0;
    wxPoint first, last, low, high;
    size_t low_at = 0, high_at = 0;
    // Emits the column's first point, then its lowest and highest in the order they occurred, then
    // its last, skipping any point equal to the one just pushed. Example: ys 50, 20, 80, 40 in
    // column 10 yield (10,50), (10,20), (10,80), (10,40).
    auto close_column = [&]() {
        if (!open) {
            return;
        }
        m_line.push_back(first);
        const bool low_first = low_at <= high_at;
        const wxPoint& a = low_first ? low : high;
        const wxPoint& b = low_first ? high : low;
        if (a != m_line.back()) {
            m_line.push_back(a);
        }
        if (b != m_line.back()) {
            m_line.push_back(b);
        }
        if (last != m_line.back()) {
            m_line.push_back(last);
        }
        open = false;
    };

    for (size_t i = 0; i < count; ++i) {
        const double x = dataset->GetX(i, serie);
        const double y = dataset->GetY(i, serie);
        // A non-finite point closes the open column and draws the run so far, so the line shows a
        // gap there instead of joining its neighbours.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            close_column();
            flush_line(dc);
            continue;
        }
        const wxPoint p(horizAxis->ToGraphics(rcData.x, xRange, x),
                        vertAxis->ToGraphics(rcData.y, yRange, y));
        if (m_drawSymbols) {
            // Symbols are drawn immediately for every finite point, not reduced by column.
            dc.DrawRectangle(p.x - 2, p.y - 2, 5, 5);
        }
        // In the same column as the open one, only last, low and high change, and nothing is added
        // to m_line yet.
        if (open && p.x == column) {
            last = p;
            if (p.y > low.y) {  // pixel rows grow downwards: larger y is the lower value
                low = p;
                low_at = i;
            }
            if (p.y < high.y) {
                high = p;
                high_at = i;
            }
            continue;
        }
        // A new column: the previous column is emitted, and this point takes all four roles in the
        // next one.
        close_column();
        open = true;
        column = p.x;
        first = last = low = high = p;
        low_at = high_at = i;
    }
    // The final column and run are emitted only after the loop.
    close_column();
    flush_line(dc);
}

void XYLineRenderer::flush_line(wxDC& dc) {
    if (m_line.empty()) {
        return;
    }
    // With lines off, the buffer is only emptied.
    if (m_drawLines) {
        if (m_line.size() == 1) {
            // A lone point has no line; a dot keeps it visible.
            const wxPoint& p = m_line.front();
            dc.DrawRectangle(p.x - 1, p.y - 1, 3, 3);
        } else {
            dc.DrawLines(static_cast<int>(m_line.size()), m_line.data());
        }
    }
    m_line.clear();
}
