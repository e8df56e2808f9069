// Axes of the chart layer. An axis belongs to one plot (XYPlot::AddAxis) and maps the values of the
// datasets linked to it (XYPlot::LinkDataHorizontalAxis / LinkDataVerticalAxis) to pixels.
//
// Bounds: the plot calls UpdateBounds() before it draws when a linked dataset has changed since the
// last drawing (once per repaint, never per change notice), so GetDataBounds() reports the bounds of
// the data as last drawn. An axis with fixed bounds keeps them whatever the data.
#pragma once

#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/object.h>
#include <wx/pen.h>
#include <wx/string.h>

#include <vector>

class Axis;
class Dataset;

enum AxisLocation {
    AXIS_LEFT = 1,
    AXIS_RIGHT = 2,
    AXIS_TOP = 3,
    AXIS_BOTTOM = 4,
};

class AxisObserver {
  public:
    virtual ~AxisObserver() = default;
    // How the axis draws changed (format, colours).
    virtual void AxisChanged(Axis* axis) = 0;
    // The range the axis shows changed.
    virtual void BoundsChanged(Axis* axis) = 0;
};

class Axis : public wxObject {
    wxDECLARE_ABSTRACT_CLASS(Axis);

  public:
    explicit Axis(AxisLocation location);
    ~Axis() override;
    Axis(const Axis&) = delete;
    Axis& operator=(const Axis&) = delete;

    AxisLocation GetLocation() const { return m_location; }
    // Left and right axes are vertical (they map Y); top and bottom axes are horizontal (they map X).
    bool IsVertical() const { return m_location == AXIS_LEFT || m_location == AXIS_RIGHT; }
    bool IsHorizontal() const { return !IsVertical(); }

    void AddObserver(AxisObserver* observer);
    void RemoveObserver(AxisObserver* observer);

    // Datasets linked to this axis, in link order; the axis does not hold a reference (its plot does).
    // Returns false, linking nothing, when the axis does not take that kind of dataset.
    bool AddDataset(Dataset* dataset);
    void RemoveDataset(Dataset* dataset);
    size_t GetDatasetCount() const { return m_datasets.size(); }
    Dataset* GetDataset(size_t index) const;

    virtual void GetDataBounds(double& minValue, double& maxValue) const = 0;
    // Thickness the axis needs beside the data area: its width when vertical, its height otherwise.
    virtual wxCoord GetExtent(wxDC& dc) = 0;
    virtual bool IsVisible(double value);
    virtual double BoundValue(double value);
    // Value to pixel along a range of gRange pixels starting at minCoord; vertical axes grow upwards.
    // Values far outside the bounds give coordinates clamped well outside the range, never an overflow.
    virtual wxCoord ToGraphics(int minCoord, int gRange, double value);
    virtual double ToData(int minCoord, int gRange, wxCoord g);
    virtual void UpdateBounds() = 0;
    // rc is the strip beside the data area that GetExtent asked for.
    virtual void Draw(wxDC& dc, const wxRect& rc) = 0;
    virtual void DrawGridLines(wxDC& dc, const wxRect& rcData) = 0;

  protected:
    virtual bool AcceptDataset(Dataset* dataset) = 0;
    void FireAxisChanged();
    void FireBoundsChanged();

    std::vector<Dataset*> m_datasets;

  private:
    AxisLocation m_location;
    std::vector<AxisObserver*> m_observers;
};

// An axis drawn as a line with labels at steps that the subclass defines: step n has the value
// GetLabelValue(n) and the text GetLabel(n), for n = 0, 1, ... until IsEnd(n). Nothing is labelled
// while HasLabels() is false. Label texts take the label colour, the axis line and ticks the label pen.
class LabelAxis : public Axis {
    wxDECLARE_ABSTRACT_CLASS(LabelAxis);

  public:
    explicit LabelAxis(AxisLocation location);

    void SetLabelTextColour(const wxColour& colour);
    const wxColour& GetLabelTextColour() const { return m_labelTextColour; }
    void SetLabelPen(const wxPen& pen);
    const wxPen& GetLabelPen() const { return m_labelPen; }
    void SetLabelTextFont(const wxFont& font);
    const wxFont& GetLabelTextFont() const { return m_labelTextFont; }

    wxCoord GetExtent(wxDC& dc) override;
    void Draw(wxDC& dc, const wxRect& rc) override;
    void DrawGridLines(wxDC& dc, const wxRect& rcData) override;

    virtual double GetLabelValue(size_t step) = 0;
    virtual wxString GetLabel(size_t step) = 0;
    virtual bool IsEnd(size_t step) = 0;
    virtual wxSize GetLongestLabelExtent(wxDC& dc) = 0;
    virtual bool HasLabels() = 0;

  private:
    wxColour m_labelTextColour;
    wxPen m_labelPen;
    wxFont m_labelTextFont;
};
