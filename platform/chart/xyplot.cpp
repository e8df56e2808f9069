/*
 * Lays out and paints a plot of XY datasets. Datasets and axes are registered with the Add calls
 * and paired per dataset in m_links by the Link calls. Dataset and axis notices either mark the
 * plot stale or just forward a redraw request to the plot's observers. Draw recomputes stale axis
 * bounds, reserves room for the legend and for the axes on each side, then paints the frame, grid,
 * clipped series, axes and legend in that order. It also records the data rectangle for
 * GetDataArea.
 */
#include "platform/chart/xyplot.h"

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/debug.h>
#include <wx/pen.h>

#include <algorithm>

#include "platform/chart/renderer.h"

namespace {

constexpr int legend_gap = 8;
// Least margin on each side of the data area, even with no axis on that side.
constexpr int edge_padding = 4;

}  // namespace

XYPlot::XYPlot() = default;

XYPlot::~XYPlot() {
    // The plot unregisters from the axes and datasets before they are released, so none of them
    // calls back into the plot being destroyed.
    for (auto& axis : m_axes) {
        axis->RemoveObserver(this);
    }
    for (XYDataset* dataset : m_datasets) {
        dataset->RemoveObserver(this);
        // Drops the reference taken in AddDataset.
        dataset->Release();
    }
}

void XYPlot::AddDataset(XYDataset* dataset) {
    wxCHECK_RET(dataset, "XYPlot::AddDataset without a dataset");
    dataset->AddRef();
    dataset->AddObserver(this);
    m_datasets.push_back(dataset);
    // An empty link keeps m_links the same length as m_datasets; the dataset stays undrawn until
    // it is linked in both directions.
    m_links.emplace_back();
    m_stale = true;
    fire_need_redraw();
}

void XYPlot::AddAxis(Axis* axis) {
    wxCHECK_RET(axis, "XYPlot::AddAxis without an axis");
    m_axes.emplace_back(axis);
    (axis->IsVertical() ? m_verticalAxes : m_horizontalAxes).push_back(axis);
    axis->AddObserver(this);
    m_stale = true;
    fire_need_redraw();
}

void XYPlot::LinkDataHorizontalAxis(size_t nData, size_t nAxis) {
    wxCHECK_RET(nAxis < m_horizontalAxes.size(), "XYPlot::LinkDataHorizontalAxis: bad axis index");
    link(nData, m_horizontalAxes[nAxis], false);
}

void XYPlot::LinkDataVerticalAxis(size_t nData, size_t nAxis) {
    wxCHECK_RET(nAxis < m_verticalAxes.size(), "XYPlot::LinkDataVerticalAxis: bad axis index");
    link(nData, m_verticalAxes[nAxis], true);
}

void XYPlot::link(size_t nData, Axis* axis, bool vertical) {
    wxCHECK_RET(nData < m_datasets.size(), "XYPlot: bad dataset index");
    XYDataset* dataset = m_datasets[nData];
    Axis*& slot = vertical ? m_links[nData].vertical : m_links[nData].horizontal;
    // Linking a dataset to the axis it already has does nothing, not even a redraw.
    if (slot == axis) {
        return;
    }
    // The new axis must accept the dataset before the old link is dropped, so a refusal leaves the
    // previous link in place.
    if (!axis->AddDataset(dataset)) {
        wxFAIL_MSG("XYPlot: the axis does not take this dataset");
        return;
    }
    if (slot) {
        slot->RemoveDataset(dataset);
    }
    slot = axis;
    m_stale = true;
    fire_need_redraw();
}

void XYPlot::SetLegend(Legend* legend) {
    // Replaces and deletes any previous legend; passing null removes the legend.
    m_legend.reset(legend);
    fire_need_redraw();
}

XYDataset* XYPlot::GetDataset(size_t index) const {
    wxCHECK_MSG(index < m_datasets.size(), nullptr, "XYPlot: bad dataset index");
    return m_datasets[index];
}

Axis* XYPlot::GetHorizontalAxis(size_t index) const {
    wxCHECK_MSG(index < m_horizontalAxes.size(), nullptr, "XYPlot: bad axis index");
    return m_horizontalAxes[index];
}

Axis* XYPlot::GetVerticalAxis(size_t index) const {
    wxCHECK_MSG(index < m_verticalAxes.size(), nullptr, "XYPlot: bad axis index");
    return m_verticalAxes[index];
}

void XYPlot::AddObserver(PlotObserver* observer) {
    // Null and already registered observers are ignored, so each observer is told once.
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
        m_observers.push_back(observer);
    }
}

void XYPlot::RemoveObserver(PlotObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void XYPlot::UpdateAxes() {
    for (auto& axis : m_axes) {
        axis->UpdateBounds();
    }
    m_stale = false;
}

void XYPlot::DatasetChanged(Dataset*) {
    // Only dataset changes mark the axes stale; the axis notices below only ask for a redraw.
    m_stale = true;
    fire_need_redraw();
}

void XYPlot::AxisChanged(Axis*) {
    fire_need_redraw();
}

void XYPlot::BoundsChanged(Axis*) {
    fire_need_redraw();
}

void XYPlot::fire_need_redraw() {
    // Indexed rather than iterated, so an observer added during a notice does not invalidate the
    // loop.
    for (size_t i = 0; i < m_observers.size(); ++i) {
        m_observers[i]->PlotNeedRedraw(this);
    }
}

void XYPlot::Draw(wxDC& dc, const wxRect& rc) {
    if (m_stale) {
        UpdateAxes();
    }
    // Cleared first so that an early return leaves GetDataArea empty.
    m_dataArea = wxRect();
    wxRect area = rc;

    wxRect legendRect;
    if (m_legend) {
        const wxSize size = m_legend->GetExtent(dc, m_datasets);
        legendRect.SetSize(size);
        const int h = m_legend->GetHorizPosition();
        // A legend at wxRIGHT or wxLEFT takes its width plus legend_gap off that side. At any
        // other position the area stays whole, and a centred legend is placed over the data area
        // further on.
        if (size.x > 0 && h == wxRIGHT) {
            area.width -= size.x + legend_gap;
            legendRect.x = rc.GetRight() + 1 - size.x;
        } else if (size.x > 0 && h == wxLEFT) {
            area.x += size.x + legend_gap;
            area.width -= size.x + legend_gap;
            legendRect.x = rc.x;
        }
    }

    // Room for the axes beside the data area, and for labels that hang over its ends.
    std::vector<wxCoord> extents(m_axes.size());
    int left = 0, right = 0, top = 0, bottom = 0;
    int overhang_x = 0, overhang_y = 0;
    for (size_t i = 0; i < m_axes.size(); ++i) {
        Axis* axis = m_axes[i].get();
        extents[i] = axis->GetExtent(dc);
        switch (axis->GetLocation()) {
            case AXIS_LEFT:
                left += extents[i];
                break;
            case AXIS_RIGHT:
                right += extents[i];
                break;
            case AXIS_TOP:
                top += extents[i];
                break;
            case AXIS_BOTTOM:
                bottom += extents[i];
                break;
        }
        // Labels hang half their size plus one pixel past the ends of the axis: horizontal labels
        // into the left and right margins, vertical labels into the top and bottom ones.
        if (auto* labels = dynamic_cast<LabelAxis*>(axis)) {
            const wxSize longest = labels->GetLongestLabelExtent(dc);
            if (axis->IsVertical()) {
                overhang_y = std::max(overhang_y, longest.y / 2 + 1);
            } else {
                overhang_x = std::max(overhang_x, longest.x / 2 + 1);
            }
        }
    }
    // Example: a left axis 40 wide and bottom labels at most 30 wide give left 40 and right 16,
    // with top at least edge_padding.
    left = std::max({left, overhang_x, edge_padding});
    right = std::max({right, overhang_x, edge_padding});
    top = std::max({top, overhang_y, edge_padding});
    bottom = std::max({bottom, overhang_y, edge_padding});
    const wxRect data(area.x + left, area.y + top, area.width - left - right, area.height - top - bottom);

    if (m_legend && legendRect.width > 0) {
        const int v = m_legend->GetVertPosition();
        // A centred legend is aligned within the data area; a side legend is aligned within the
        // whole area.
        const wxRect& frame = m_legend->GetHorizPosition() == wxCENTER ? data : area;
        legendRect.y = v == wxTOP      ? frame.y
                       : v == wxBOTTOM ? frame.GetBottom() + 1 - legendRect.height
                                       : frame.y + (frame.height - legendRect.height) / 2;
        if (m_legend->GetHorizPosition() == wxCENTER) {
            legendRect.x = data.x + (data.width - legendRect.width) / 2;
        }
    }

    if (data.width < 2 || data.height < 2) {
        return;  // too small to show anything readable
    }
    m_dataArea = data;

    // The frame goes first: a point right at a bound is drawn over it, not hidden under it.
    dc.SetPen(wxPen(wxColour(160, 160, 160)));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(data);
    if (!m_horizontalAxes.empty()) {
        m_horizontalAxes[0]->DrawGridLines(dc, data);
    }
    if (!m_verticalAxes.empty()) {
        m_verticalAxes[0]->DrawGridLines(dc, data);
    }

    {
        // The clipper limits series drawing to the data rectangle and is undone at the end of this
        // block, before the axes and legend draw outside it.
        wxDCClipper clip(dc, data);
        for (size_t i = 0; i < m_datasets.size(); ++i) {
            XYRenderer* renderer = m_datasets[i]->GetRenderer();
            if (renderer && m_links[i].horizontal && m_links[i].vertical) {
                renderer->Draw(dc, data, m_links[i].horizontal, m_links[i].vertical, m_datasets[i]);
            }
        }
    }

    // Running offsets per location, so axes on one side stack outward in the order added, with the
    // first nearest the data.
    int offset[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < m_axes.size(); ++i) {
        Axis* axis = m_axes[i].get();
        const wxCoord ext = extents[i];
        int& off = offset[axis->GetLocation()];
        wxRect strip;
        switch (axis->GetLocation()) {
            case AXIS_LEFT:
                strip = wxRect(data.x - off - ext, data.y, ext, data.height);
                break;
            case AXIS_RIGHT:
                strip = wxRect(data.GetRight() + 1 + off, data.y, ext, data.height);
                break;
            case AXIS_TOP:
                strip = wxRect(data.x, data.y - off - ext, data.width, ext);
                break;
            case AXIS_BOTTOM:
                strip = wxRect(data.x, data.GetBottom() + 1 + off, data.width, ext);
                break;
        }
        off += ext;
        axis->Draw(dc, strip);
    }

    // The legend goes last and is drawn over anything beneath it.
    if (m_legend && legendRect.width > 0) {
        m_legend->Draw(dc, legendRect, m_datasets);
    }
}
