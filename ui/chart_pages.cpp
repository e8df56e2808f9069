// The chart pages "Plot 1" to "Plot 3" of tarnwell_notebook, after the "Log" page.
#include <wx/notebook.h>

#include "mainwindow/tarnwell_frame.h"
#include "mainwindow/timeaxis.h"
#include "mainwindow/xydynamictimedataset.h"
#include "platform/chart/chart.h"
#include "platform/chart/chartpanel.h"
#include "platform/chart/numberaxis.h"
#include "platform/chart/renderer.h"

namespace {

// The new serie is written through the reference into the caller's member, and the dataset is
// returned, so a single call fills both members.
XYDynamicTimeDataset* dataset_with_serie(XYDynamicTimeSerie*& serie) {
    XYDynamicTimeDataset* dataset = new XYDynamicTimeDataset();
    serie = new XYDynamicTimeSerie();
    dataset->AddSerie(serie);
    return dataset;
}

void add_line_dataset(XYPlot* plot, XYDynamicTimeDataset* dataset, const wxColour* colour) {
    // The colour applies to serie 0 only. A null colour leaves the renderer's own serie colours,
    // which the 16-serie cell chart relies on.
    XYLineRenderer* renderer = new XYLineRenderer(false, true, 1, wxPENSTYLE_SOLID);
    if (colour) {
        renderer->SetSerieColour(0, *colour);
    }
    // The renderer is attached before the dataset joins the plot.
    dataset->SetRenderer(renderer);
    plot->AddDataset(dataset);
}

// A left value axis whose labels and line take the colour of its data.
NumberAxis* value_axis(const wxColour& colour) {
    NumberAxis* axis = new NumberAxis(AXIS_LEFT);
    axis->SetLabelTextColour(colour);
    axis->SetLabelPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
    return axis;
}

TimeAxis* time_axis() {
    TimeAxis* axis = new TimeAxis(AXIS_BOTTOM);
    // Ticks show hours and minutes only.
    axis->SetTickFormat("%H:%M");
    return axis;
}

Legend* right_legend() {
    // The legend sits at the right, centred vertically, inside a white box with a black frame.
    return new Legend(wxCENTER, wxRIGHT,
                      new FillAreaDraw(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID), *wxWHITE_BRUSH), 2, 2);
}

void add_chart_page(wxNotebook* notebook, XYPlot* plot, const wxString& title, const wxString& page_text) {
    Chart* chart = new Chart(plot, title);
    wxChartPanel* panel = new wxChartPanel(notebook, wxID_ANY, nullptr, wxDefaultPosition, wxDefaultSize);
    panel->SetChart(chart);
    // Passing false adds the page without switching to it.
    notebook->AddPage(panel, page_text, false);
}

// A chart of two datasets of one serie each: a blue one on the first left axis, a red one on a
// second left axis with fixed bounds.
void add_two_serie_chart(wxNotebook* notebook, XYDynamicTimeDataset* blue_data,
                         XYDynamicTimeDataset* red_data, const wxString& blue_name, const wxString& red_name,
                         bool blue_fixed, double blue_min, double blue_max, double red_min, double red_max,
                         const wxString& title, const wxString& page_text, const wxColour& blue,
                         const wxColour& red) {
    XYPlot* plot = new XYPlot();
    add_line_dataset(plot, blue_data, &blue);
    add_line_dataset(plot, red_data, &red);
    NumberAxis* blue_axis = value_axis(blue);
    // When blue_fixed is false the blue axis scales itself and blue_min and blue_max are ignored;
    // the red axis is always fixed.
    if (blue_fixed) {
        blue_axis->SetFixedBounds(blue_min, blue_max);
    }
    plot->AddAxis(blue_axis);
    NumberAxis* red_axis = value_axis(red);
    red_axis->SetFixedBounds(red_min, red_max);
    plot->AddAxis(red_axis);
    plot->AddAxis(time_axis());
    // Vertical axis indices follow the order in which the left axes were added: dataset 0 (blue)
    // uses axis 0 and dataset 1 (red) uses axis 1. Both datasets share horizontal axis 0, the time
    // axis.
    plot->LinkDataVerticalAxis(0, 0);
    plot->LinkDataVerticalAxis(1, 1);
    plot->LinkDataHorizontalAxis(0, 0);
    plot->LinkDataHorizontalAxis(1, 0);
    // The names are set by serie index, so each dataset already needs its serie at index 0.
    blue_data->SetSerieName(0, blue_name);
    red_data->SetSerieName(0, red_name);
    plot->SetLegend(right_legend());
    add_chart_page(notebook, plot, title, page_text);
}

}  // namespace

void tarnwellFrame::BuildChartPages() {
    const wxColour red(255, 0, 0);
    const wxColour blue(0, 0, 255);

    ubat_dataset = dataset_with_serie(ubat_serie);
    ibat_dataset = dataset_with_serie(ibat_serie);
    // Plot 1: the voltage scales freely, and the current is fixed from -30 to 30, so both charge
    // and discharge fit.
    add_two_serie_chart(tarnwell_notebook, ubat_dataset, ibat_dataset, "Ubat", "Ibat", false, 0, 0, -30, 30,
                        "Battery voltage and current", "Plot 1", blue, red);

    usolar_dataset = dataset_with_serie(usolar_serie);
    ibat_in_dataset = dataset_with_serie(ibat_in_serie);
    // Plot 2: the solar voltage is fixed from 0 to 100 and the input current from 0 to 30.
    add_two_serie_chart(tarnwell_notebook, usolar_dataset, ibat_in_dataset, "Usolar", "Ibat_in", true, 0, 100,
                        0, 30, "Solar voltage and battery current", "Plot 2", blue, red);

    XYPlot* plot = new XYPlot();
    cell_dataset = new XYDynamicTimeDataset();
    // All 16 cell series share one dataset, one renderer and one value axis.
    for (int k = 0; k < 16; ++k) {
        cell_series[k] = new XYDynamicTimeSerie();
        cell_dataset->AddSerie(cell_series[k]);
    }
    add_line_dataset(plot, cell_dataset, nullptr);
    // Here the time axis is added before the value axis, yet both links below use index 0, because
    // vertical and horizontal axes are counted separately.
    plot->AddAxis(time_axis());
    NumberAxis* volts = value_axis(blue);
    // The cell voltages are drawn against a fixed range of 2 to 4.
    volts->SetFixedBounds(2, 4);
    plot->AddAxis(volts);
    plot->LinkDataVerticalAxis(0, 0);
    plot->LinkDataHorizontalAxis(0, 0);
    for (int k = 0; k < 16; ++k) {
        // k runs from 0 to 15, so the series are named "Cell 1" to "Cell 16".
        cell_dataset->SetSerieName(k, wxString::Format("Cell %d", k + 1));
    }
    plot->SetLegend(right_legend());
    add_chart_page(tarnwell_notebook, plot, "Cell voltages", "Plot 3");
}
