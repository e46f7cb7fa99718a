#pragma once

#include "db/Dataset.h"

#include <functional>

namespace framework {

// Calls back on every change of a dataset a view shows outside a grid (a
// record page, a picture, editors): reset, row values, rows in or out, the
// cursor and the edit state.
class DatasetChangeObserver : public db::DatasetObserver {
public:
    explicit DatasetChangeObserver(std::function<void()> changed) : m_changed(std::move(changed)) {}
    void datasetReset() override { m_changed(); }
    void datasetRowChanged(int) override { m_changed(); }
    void datasetRowInserted(int) override { m_changed(); }
    void datasetRowRemoved(int) override { m_changed(); }
    void datasetCursorMoved(int) override { m_changed(); }
    void datasetStateChanged() override { m_changed(); }

private:
    std::function<void()> m_changed;
};

} // namespace framework
