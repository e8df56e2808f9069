// The time axis of the charts: values are whole seconds since 1970 (UTC), labels the local date and
// time of a label's value in the tick format (strftime style, e.g. "%H:%M").
//
// Unless fixed, the bounds follow the smallest and largest point time of the linked datasets (when
// the plot brings its axes up to date before drawing). Equal bounds t, t become 0 .. t (or t .. 0
// for t <= 0), so a single point shows against 1970-01-01. label count labels are spaced evenly
// from the lower to the upper bound; none while the span is empty. Labels never stand closer than
// the tick format can tell apart: when the even spacing is shorter than the finest unit the format
// shows (a minute for "%H:%M"), fewer labels stand on whole units of it, at least one.
#pragma once

#include <wx/string.h>

#include "platform/chart/axis.h"

class TimeAxis : public LabelAxis {
    wxDECLARE_CLASS(TimeAxis);

  public:
    explicit TimeAxis(AxisLocation location);

    // Tells the observers that the axis changed.
    void SetTickFormat(const wxString& format);
    const wxString& GetTickFormat() const { return m_tickFormat; }
    // Fixes the bounds (whole seconds); tells the observers that the axis changed, then its bounds.
    void SetFixedBounds(int lower, int upper);
    unsigned GetLabelCount() const { return m_labelCount; }

    void GetDataBounds(double& minValue, double& maxValue) const override;
    void UpdateBounds() override;

    double GetLabelValue(size_t step) override;
    // Empty for a value that is no valid time (-1) or lies outside what a date can hold.
    wxString GetLabel(size_t step) override;
    bool IsEnd(size_t step) override;
    // The larger of the lower and upper bound's labels (the upper one when equally wide).
    wxSize GetLongestLabelExtent(wxDC& dc) override;
    bool HasLabels() override { return m_hasLabels; }

  protected:
    bool AcceptDataset(Dataset* dataset) override { return true; }

  private:
    void update_label_steps(bool notify);
    wxString label_of(double value) const;

    wxString m_tickFormat = "%.2f";
    double m_minValue = 0.0;
    double m_maxValue = 100.0;
    double m_labelInterval = 20.0;
    double m_firstLabel = 0.0;
    unsigned m_labelCount = 10;
    unsigned m_stepCount = 10;  // labels drawn: the label count, or fewer on whole units
    bool m_hasLabels = false;
    bool m_fixedBounds = false;
};
