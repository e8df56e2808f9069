// Time series of the charts: points of a value and a time in whole seconds since 1970 (UTC).
//
// A serie belongs to at most one XYDynamicTimeDataset, which owns and deletes it. Every change of a
// serie's points tells its dataset (DatasetChanged), which tells the chart at once, or once at
// EndUpdate when the change happens inside a BeginUpdate / EndUpdate bracket of that dataset.
// Appending a point and dropping the oldest one take constant time, however long the serie is.
//
// Bad indexes are reported through the toolkit's assertion mechanism and give a neutral result
// (0, an empty name, nothing removed).
#pragma once

#include <wx/datetime.h>
#include <wx/object.h>
#include <wx/string.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/chart/dataset.h"

// One point of a serie. time is -1 when the point has no valid time.
struct m_data_t {
    double value;
    int32_t time;
};

// Points in the order they were appended or inserted; a deque, so dropping the oldest point is cheap.
using m_data_t_array = std::deque<m_data_t>;

class XYDynamicTimeDataset;

class XYDynamicTimeSerie : public wxObject {
    wxDECLARE_CLASS(XYDynamicTimeSerie);

  public:
    XYDynamicTimeSerie();
    explicit XYDynamicTimeSerie(const m_data_t_array& data);
    // Releases the points only: no notice, and the dataset is not told (only the dataset deletes a serie).
    ~XYDynamicTimeSerie() override;
    XYDynamicTimeSerie(const XYDynamicTimeSerie&) = delete;
    XYDynamicTimeSerie& operator=(const XYDynamicTimeSerie&) = delete;

    // time as whole seconds since 1970 (wxDateTime::GetTicks): -1 for an invalid date (after the
    // toolkit's assertion), a date before 1970 or one after 2038-01-19 03:14:06 UTC.
    void AddTimePoint(const wxDateTime& time, double value);
    void AddPoint(const m_data_t& point);
    // One notice for all of them.
    void AddPoints(const m_data_t_array& points);
    // Inserts before position index (index == GetCount() appends).
    void InsertPoint(size_t index, const m_data_t& point);
    // time is truncated toward zero; a time outside the 32-bit range (or not a number) becomes -1.
    void InsertPoint(size_t index, double time, double value);
    void InsertPoints(size_t index, const m_data_t_array& points);
    // Notifies even when nothing was removed. A count past the end removes up to the end.
    void RemovePoints(size_t index, size_t count);
    void ClearPoints();

    int GetX(size_t index) const;
    double GetY(size_t index) const;
    size_t GetCount() const { return m_data.size(); }
    m_data_t GetPoint(size_t index) const;

    const wxString& GetName() const { return m_name; }
    void SetName(const wxString& name) { m_name = name; }

    XYDynamicTimeDataset* GetDataset() const { return m_dataset; }
    void SetDataset(XYDynamicTimeDataset* dataset) { m_dataset = dataset; }

  private:
    void notify();

    m_data_t_array m_data;
    wxString m_name;
    XYDynamicTimeDataset* m_dataset = nullptr;
};

// Owned series, in the order they were added: serie index n is the n-th added.
using XYDynamicTimeSerieArray = std::vector<std::unique_ptr<XYDynamicTimeSerie>>;

class XYDynamicTimeDataset : public XYDataset {
    wxDECLARE_CLASS(XYDynamicTimeDataset);

  public:
    XYDynamicTimeDataset();
    // Deletes every serie. A dataset held by a plot is released by the plot, not deleted directly.
    ~XYDynamicTimeDataset() override;

    // Takes ownership of serie and makes this its dataset.
    void AddSerie(XYDynamicTimeSerie* serie);
    // A new serie holding a copy of the points (two notices: the add and the data).
    void AddSerie(const m_data_t_array& data);
    void SetSerieName(size_t serie, const wxString& name);
    bool HasSerie(const wxString& name) const;
    XYDynamicTimeSerie* GetSerie(size_t serie) const;
    // Gives up the series without deleting them and without a notice; they no longer belong to this
    // dataset, and whoever kept their pointers must delete them.
    void RemoveAllSeries();

    size_t GetSerieCount() override { return m_series.size(); }
    size_t GetCount(size_t serie) override;
    wxString GetSerieName(size_t serie) override;
    double GetX(size_t index, size_t serie) override;
    double GetY(size_t index, size_t serie) override;

  private:
    XYDynamicTimeSerieArray m_series;
};
