// A plot of XY datasets against value and label axes, with an optional legend.
//
// Building one (the plot owns everything handed to it):
//   XYPlot* plot = new XYPlot();
//   dataset->SetRenderer(new XYLineRenderer());      // before the dataset goes to the plot
//   plot->AddDataset(dataset);                        // dataset 0 (the plot takes a reference)
//   plot->AddAxis(new NumberAxis(AXIS_LEFT));         // vertical axis 0
//   plot->AddAxis(new TimeAxis(AXIS_BOTTOM));         // horizontal axis 0
//   plot->LinkDataVerticalAxis(0, 0);
//   plot->LinkDataHorizontalAxis(0, 0);
//   plot->SetLegend(new Legend(wxCENTER, wxRIGHT, new FillAreaDraw()));
//   Chart* chart = new Chart(plot, "Title");          // the chart owns the plot
//
// Axes are counted separately by direction: left and right axes are the vertical axes, in the order
// added; top and bottom axes the horizontal ones. Several axes on one side stand side by side, the
// first added nearest the data. Each dataset is drawn against the axes it is linked to; one without
// both a horizontal and a vertical axis is not drawn (its legend rows still show). Grid lines follow
// the labels of vertical axis 0 and horizontal axis 0.
//
// Change notices from the datasets and axes only mark the plot stale and tell its observers (the
// chart, then the panel, which schedules a repaint); the axis bounds are recomputed at the next Draw.
#pragma once

#include <wx/dc.h>

#include <memory>
#include <vector>

#include "platform/chart/axis.h"
#include "platform/chart/dataset.h"
#include "platform/chart/legend.h"

class XYPlot;

class PlotObserver {
  public:
    virtual ~PlotObserver() = default;
    virtual void PlotNeedRedraw(XYPlot* plot) = 0;
};

class XYPlot : public DatasetObserver, public AxisObserver {
  public:
    XYPlot();
    ~XYPlot() override;
    XYPlot(const XYPlot&) = delete;
    XYPlot& operator=(const XYPlot&) = delete;

    void AddDataset(XYDataset* dataset);
    void AddAxis(Axis* axis);
    // Bad indexes are reported by a toolkit assertion and link nothing. Linking a dataset again in
    // the same direction moves it to the new axis.
    void LinkDataHorizontalAxis(size_t nData, size_t nAxis);
    void LinkDataVerticalAxis(size_t nData, size_t nAxis);
    void SetLegend(Legend* legend);

    size_t GetDatasetCount() const { return m_datasets.size(); }
    XYDataset* GetDataset(size_t index) const;
    size_t GetHorizontalAxisCount() const { return m_horizontalAxes.size(); }
    size_t GetVerticalAxisCount() const { return m_verticalAxes.size(); }
    Axis* GetHorizontalAxis(size_t index) const;
    Axis* GetVerticalAxis(size_t index) const;
    Legend* GetLegend() const { return m_legend.get(); }

    void AddObserver(PlotObserver* observer);
    void RemoveObserver(PlotObserver* observer);

    // Brings every axis up to date with its datasets (Draw does this when something changed).
    void UpdateAxes();
    void Draw(wxDC& dc, const wxRect& rc);
    // The data area of the last Draw (empty before the first).
    const wxRect& GetDataArea() const { return m_dataArea; }

    void DatasetChanged(Dataset* dataset) override;
    void AxisChanged(Axis* axis) override;
    void BoundsChanged(Axis* axis) override;

  private:
    struct Link {
        Axis* horizontal = nullptr;
        Axis* vertical = nullptr;
    };

    void link(size_t nData, Axis* axis, bool vertical);
    void fire_need_redraw();

    std::vector<XYDataset*> m_datasets;  // one reference each
    std::vector<Link> m_links;           // by dataset index
    std::vector<std::unique_ptr<Axis>> m_axes;
    std::vector<Axis*> m_horizontalAxes;
    std::vector<Axis*> m_verticalAxes;
    std::unique_ptr<Legend> m_legend;
    std::vector<PlotObserver*> m_observers;
    bool m_stale = true;
    wxRect m_dataArea;
};
