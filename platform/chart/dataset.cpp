/*
 * Implements reference counting, change notices with update brackets, renderer ownership and the
 * minimum and maximum scan of XY datasets. The dataset observes its own renderer, so a renderer's
 * NeedRedraw goes through Dataset::NeedRedraw into DatasetChanged and reaches the same observers
 * as a change of the data. XYDataset routes all four axis queries into one scan, extreme, over
 * every point of every serie.
 */
#include "platform/chart/dataset.h"

#include <wx/debug.h>

#include <algorithm>
#include <cmath>

#include "platform/chart/renderer.h"

wxIMPLEMENT_ABSTRACT_CLASS(Dataset, wxObject);
wxIMPLEMENT_ABSTRACT_CLASS(XYDataset, Dataset);

void DrawObject::AddObserver(DrawObserver* observer) {
    // Null and already registered observers are ignored.
    if (observer &&
        std::find(m_drawObservers.begin(), m_drawObservers.end(), observer) == m_drawObservers.end()) {
        m_drawObservers.push_back(observer);
    }
}

void DrawObject::RemoveObserver(DrawObserver* observer) {
    m_drawObservers.erase(std::remove(m_drawObservers.begin(), m_drawObservers.end(), observer),
                          m_drawObservers.end());
}

void DrawObject::FireNeedRedraw() {
    for (size_t i = 0; i < m_drawObservers.size(); ++i) {
        m_drawObservers[i]->NeedRedraw(this);
    }
}

Dataset::Dataset() = default;

Dataset::~Dataset() {
    if (m_renderer) {
        m_renderer->RemoveObserver(this);
    }
}

void Dataset::AddRef() {
    ++m_refCount;
}

void Dataset::Release() {
    // Release without a reference asserts and returns, changing nothing.
    wxCHECK_RET(m_refCount > 0, "Dataset::Release without a reference");
    if (--m_refCount == 0) {
        // After the last Release the caller must not touch the dataset again.
        delete this;
    }
}

void Dataset::AddObserver(DatasetObserver* observer) {
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
        m_observers.push_back(observer);
    }
}

void Dataset::RemoveObserver(DatasetObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void Dataset::DatasetChanged() {
    // Inside a bracket the notice is dropped, not recorded; the closing EndUpdate fires in any
    // case.
    if (m_updating == 0) {
        FireDatasetChanged();
    }
}

void Dataset::BeginUpdate() {
    ++m_updating;
}

void Dataset::EndUpdate() {
    // An unmatched EndUpdate never takes the count below zero, and still fires a notice.
    if (m_updating > 0) {
        --m_updating;
    }
    // Begin, Begin, three changes, End (count 1, silent), End (count 0) gives one notice in all.
    if (m_updating == 0) {
        FireDatasetChanged();
    }
}

void Dataset::SetRenderer(Renderer* renderer) {
    // Ownership is taken at once, so a refused renderer is deleted when owned goes out of scope.
    std::unique_ptr<Renderer> owned(renderer);
    // A null renderer is allowed and removes the current one.
    if (owned && !AcceptRenderer(owned.get())) {
        wxFAIL_MSG("renderer does not fit this dataset");
        return;
    }
    if (m_renderer) {
        m_renderer->RemoveObserver(this);
    }
    m_renderer = std::move(owned);
    if (m_renderer) {
        m_renderer->AddObserver(this);
    }
    // Swapping renderers counts as a change and follows the update bracket like any other.
    DatasetChanged();
}

void Dataset::NeedRedraw(DrawObject*) {
    DatasetChanged();
}

void Dataset::FireDatasetChanged() {
    // By index: an observer may add another one while it is being told.
    for (size_t i = 0; i < m_observers.size(); ++i) {
        m_observers[i]->DatasetChanged(this);
    }
}

double XYDataset::GetMinValue(bool verticalAxis) {
    return verticalAxis ? GetMinY() : GetMinX();
}

double XYDataset::GetMaxValue(bool verticalAxis) {
    return verticalAxis ? GetMaxY() : GetMaxX();
}

double XYDataset::GetMaxY() {
    return extreme(true, true);
}
double XYDataset::GetMinY() {
    return extreme(true, false);
}
double XYDataset::GetMaxX() {
    return extreme(false, true);
}
double XYDataset::GetMinX() {
    return extreme(false, false);
}

XYRenderer* XYDataset::GetRenderer() const {
    return dynamic_cast<XYRenderer*>(GetBaseRenderer());
}

bool XYDataset::AcceptRenderer(Renderer* renderer) {
    // Only renderers that are XYRenderer subclasses are accepted.
    return dynamic_cast<XYRenderer*>(renderer) != nullptr;
}

double XYDataset::extreme(bool of_y, bool want_max) {
    bool found = false;
    double best = 0.0;
    const size_t series = GetSerieCount();
    for (size_t s = 0; s < series; ++s) {
        const size_t count = GetCount(s);
        for (size_t i = 0; i < count; ++i) {
            const double v = of_y ? GetY(i, s) : GetX(i, s);
            // NaN and infinite values take no part in the scan.
            if (!std::isfinite(v)) {
                continue;
            }
            // The first finite value seeds best: Y values NaN, 3, -1, 5 give a maximum of 5 and a
            // minimum of -1; with no finite value the result stays 0.
            if (!found || (want_max ? v > best : v < best)) {
                best = v;
                found = true;
            }
        }
    }
    return best;
}
