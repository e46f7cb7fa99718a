#pragma once

#include "db/Dataset.h"

#include <functional>

namespace framework {

// Calls back on every change of a dataset a view shows outside a grid (a
// record page, a picture, editors): reset, row values, rows in or out, the
// cursor and, unless told otherwise, the edit state (a bill's header editors
// follow the bill, not the switch to editing, which the form handles).
class DatasetChangeObserver : public db::DatasetObserver {
public:
    explicit DatasetChangeObserver(std::function<void()> changed, bool followEditState = true)
        : m_changed(std::move(changed)), m_followEditState(followEditState)
    {
    }
    void datasetReset() override { m_changed(); }
    void datasetRowChanged(int) override { m_changed(); }
    void datasetRowInserted(int) override { m_changed(); }
    void datasetRowRemoved(int) override { m_changed(); }
    void datasetCursorMoved(int) override { m_changed(); }
    void datasetStateChanged() override
    {
        if (m_followEditState)
            m_changed();
    }

private:
    std::function<void()> m_changed;
    bool m_followEditState;
};

} // namespace framework
