// A value axis with number labels.
#pragma once

#include "platform/chart/axis.h"

// Bounds are either fixed (SetFixedBounds) or follow the finite values of the linked datasets,
// widened to whole label steps. Label steps are 1, 2 or 5 times a power of ten, about five per axis;
// labels show as many decimals as the step needs. Data with no finite value shows 0 to 1; all-equal
// data is widened around its value.
class NumberAxis : public LabelAxis {
    wxDECLARE_CLASS(NumberAxis);

  public:
    explicit NumberAxis(AxisLocation location);

    // Ignored (with a toolkit assertion) unless both are finite and minValue < maxValue.
    void SetFixedBounds(double minValue, double maxValue);
    bool HasFixedBounds() const { return m_fixedBounds; }

    void GetDataBounds(double& minValue, double& maxValue) const override;
    void UpdateBounds() override;

    double GetLabelValue(size_t step) override;
    wxString GetLabel(size_t step) override;
    bool IsEnd(size_t step) override;
    wxSize GetLongestLabelExtent(wxDC& dc) override;
    bool HasLabels() override;

  protected:
    bool AcceptDataset(Dataset* dataset) override;

  private:
    // Chooses the label step for the bounds; with widen, moves the bounds out to whole steps.
    void update_steps(bool widen);

    double m_minValue = 0.0;
    double m_maxValue = 1.0;
    bool m_fixedBounds = false;
    double m_firstLabel = 0.0;
    double m_labelStep = 0.2;
    size_t m_labelCount = 6;
    int m_decimals = 1;
    bool m_scientific = false;
};
