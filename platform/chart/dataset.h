// Datasets of the chart layer: the data a plot draws, with change notices to its observers.
//
// Life cycle: a dataset is created with `new` and a reference count of 0. Every holder calls
// AddRef() and later Release(); the last Release() deletes it. XYPlot::AddDataset takes such a
// reference, so a dataset handed to a plot lives as long as the plot (and so as long as its chart).
//
// Change notices: a dataset calls DatasetChanged() after each change of its data. Outside an update
// bracket every observer hears of it at once. Between BeginUpdate() and EndUpdate() notices are held
// back; the outermost EndUpdate() tells every observer exactly once, whether or not anything changed.
// Observers do only O(1) work per notice (the plot marks its axes stale and asks for a repaint), so
// feeding one point at a time stays cheap however many points a dataset holds.
#pragma once

#include <wx/object.h>
#include <wx/string.h>

#include <cstddef>
#include <memory>
#include <vector>

class Dataset;
class Renderer;
class XYRenderer;

// Something drawn that can ask its owner to redraw it (a renderer whose colours changed).
class DrawObject;

class DrawObserver {
  public:
    virtual ~DrawObserver() = default;
    virtual void NeedRedraw(DrawObject* object) = 0;
};

class DrawObject {
  public:
    virtual ~DrawObject() = default;
    void AddObserver(DrawObserver* observer);
    void RemoveObserver(DrawObserver* observer);

  protected:
    void FireNeedRedraw();

  private:
    std::vector<DrawObserver*> m_drawObservers;
};

class DatasetObserver {
  public:
    virtual ~DatasetObserver() = default;
    virtual void DatasetChanged(Dataset* dataset) = 0;
};

class Dataset : public wxObject, public DrawObserver {
    wxDECLARE_ABSTRACT_CLASS(Dataset);

  public:
    Dataset();
    ~Dataset() override;
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    void AddRef();
    // Drops one reference; deletes the dataset when none is left.
    void Release();

    void AddObserver(DatasetObserver* observer);
    void RemoveObserver(DatasetObserver* observer);

    // The change notice: tells the observers now, or only marks the change inside an update bracket.
    void DatasetChanged();
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return m_updating > 0; }

    // The dataset owns its renderer; a new one replaces (and deletes) the old. The renderer must
    // accept the dataset (XY renderers for XY datasets); otherwise it is deleted and refused.
    void SetRenderer(Renderer* renderer);
    Renderer* GetBaseRenderer() const { return m_renderer.get(); }

    virtual size_t GetSerieCount() = 0;
    virtual size_t GetCount(size_t serie) = 0;
    virtual wxString GetSerieName(size_t serie) = 0;
    // Smallest / largest value over all points of all series: Y for a vertical axis, X otherwise.
    virtual double GetMinValue(bool verticalAxis) = 0;
    virtual double GetMaxValue(bool verticalAxis) = 0;

    // A renderer of ours changed how it draws: handled like a change of the data.
    void NeedRedraw(DrawObject* object) override;

  protected:
    virtual bool AcceptRenderer(Renderer* renderer) = 0;

  private:
    void FireDatasetChanged();

    int m_refCount = 0;
    int m_updating = 0;
    std::vector<DatasetObserver*> m_observers;
    std::unique_ptr<Renderer> m_renderer;
};

// A dataset of series of (X, Y) points. Non-finite values (NaN, infinity) take no part in the
// minimum and maximum; with no finite value at all (no series, no points) these are 0.
class XYDataset : public Dataset {
    wxDECLARE_ABSTRACT_CLASS(XYDataset);

  public:
    double GetMinValue(bool verticalAxis) override;
    double GetMaxValue(bool verticalAxis) override;

    virtual double GetX(size_t index, size_t serie) = 0;
    virtual double GetY(size_t index, size_t serie) = 0;

    virtual double GetMaxY();
    virtual double GetMinY();
    virtual double GetMaxX();
    virtual double GetMinX();

    XYRenderer* GetRenderer() const;

  protected:
    bool AcceptRenderer(Renderer* renderer) override;

  private:
    // Smallest (want_max false) or largest finite X or Y over all points; 0 when there is none.
    double extreme(bool of_y, bool want_max);
};
