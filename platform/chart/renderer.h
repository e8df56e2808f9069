// Renderers draw the series of one dataset. A dataset owns its renderer (Dataset::SetRenderer).
#pragma once

#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/pen.h>

#include <map>
#include <vector>

#include "platform/chart/dataset.h"

class Axis;

// Serie colours: a colour set with SetSerieColour, else the default colour of the serie's index
// (sixteen distinct colours, repeating after the sixteenth).
class Renderer : public DrawObject {
  public:
    virtual ~Renderer() = default;

    void SetSerieColour(size_t serie, const wxColour& colour);
    wxColour GetSerieColour(size_t serie) const;
    static wxColour GetDefaultColour(size_t serie);

    // The small picture in front of a serie's name in the legend.
    virtual void DrawLegendSymbol(wxDC& dc, const wxRect& rc, size_t serie);

  private:
    std::map<size_t, wxColour> m_serieColours;
};

class XYRenderer : public Renderer {
  public:
    // Draws every serie of the dataset into rcData, mapping X through horizAxis and Y through vertAxis.
    virtual void Draw(wxDC& dc, const wxRect& rcData, Axis* horizAxis, Axis* vertAxis,
                      XYDataset* dataset) = 0;
};

// Joins the points of each serie with lines in the serie's colour. Points with a non-finite value
// break the line. Runs of points that fall on one pixel column are reduced to their first, lowest,
// highest and last point, so a day of samples costs about four points per column to draw and looks
// the same as drawing all of them.
class XYLineRenderer : public XYRenderer {
  public:
    explicit XYLineRenderer(bool drawSymbols = false, bool drawLines = true, int defaultWidth = 1,
                            wxPenStyle defaultStyle = wxPENSTYLE_SOLID);

    void Draw(wxDC& dc, const wxRect& rcData, Axis* horizAxis, Axis* vertAxis, XYDataset* dataset) override;
    void DrawLegendSymbol(wxDC& dc, const wxRect& rc, size_t serie) override;

  private:
    void draw_serie(wxDC& dc, const wxRect& rcData, Axis* horizAxis, Axis* vertAxis, XYDataset* dataset,
                    size_t serie);
    void flush_line(wxDC& dc);

    bool m_drawSymbols;
    bool m_drawLines;
    int m_defaultWidth;
    wxPenStyle m_defaultStyle;
    std::vector<wxPoint> m_line;  // reused between series to spare allocations on every repaint
};
