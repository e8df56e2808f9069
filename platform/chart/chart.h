// The chart layer: line charts drawn with wxDC.
//
//   wxChartPanel    a window that shows one Chart and repaints it when its data changes
//   Chart           a title above one XYPlot
//   XYPlot          datasets, axes (NumberAxis, LabelAxis subclasses), legend   (xyplot.h)
//   XYDataset       the data: series of (X, Y) points, with change notices     (dataset.h)
//   XYLineRenderer  draws a dataset's series as lines in the serie colours      (renderer.h)
//
// Ownership runs down the list: the panel owns its chart, the chart its plot, the plot its axes and
// legend and one reference to each dataset, a dataset its renderer. Everything runs on the GUI thread.
#pragma once

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/string.h>

#include <memory>
#include <vector>

#include "platform/chart/xyplot.h"

class Chart;

class ChartObserver {
  public:
    virtual ~ChartObserver() = default;
    virtual void ChartChanged(Chart* chart) = 0;
};

class Chart : public PlotObserver {
  public:
    // Takes ownership of plot.
    explicit Chart(XYPlot* plot, const wxString& title = wxEmptyString);
    ~Chart() override;
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;

    XYPlot* GetPlot() const { return m_plot.get(); }
    const wxString& GetTitle() const { return m_title; }
    void SetTitle(const wxString& title);

    void AddObserver(ChartObserver* observer);
    void RemoveObserver(ChartObserver* observer);

    // Draws the whole chart (white background, title, plot) into rc.
    void Draw(wxDC& dc, const wxRect& rc);

    void PlotNeedRedraw(XYPlot* plot) override;

  private:
    void fire_chart_changed();

    std::unique_ptr<XYPlot> m_plot;
    wxString m_title;
    wxFont m_titleFont;
    std::vector<ChartObserver*> m_observers;
};
