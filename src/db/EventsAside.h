#pragma once
// The program's own bookkeeping on a dataset's rows without the window's
// events: while an EventsAside lives, the dataset's event handlers are held
// aside, so a save that walks and numbers thousands of lines does not run a
// window's scroll, edit, post and data-change handlers for each of them.
// What the dataset does itself is untouched: states, the rows' update status
// and the following of changed rows go through edit() and post() as ever,
// and the calculated fields are still computed (onCalcFields stays). The
// handlers are back when it goes, also after an error; a handler set in
// between gives way to them. Observers are not its business
// (disableControls).
//
//   {
//       const db::EventsAside quiet(lines);
//       ... setRecNo, edit, setValuesQuietly, recalculate, post ...
//   }

#include "db/Dataset.h"

#include <array>
#include <utility>

namespace db {

class EventsAside {
public:
    explicit EventsAside(Dataset& ds) : m_ds(ds)
    {
        for (size_t i = 0; i < kEvents.size(); ++i)
            m_held[i] = std::exchange(ds.*kEvents[i], nullptr);
        m_fieldChange = std::exchange(ds.onFieldChange, nullptr);
    }
    ~EventsAside()
    {
        for (size_t i = 0; i < kEvents.size(); ++i)
            m_ds.*kEvents[i] = std::move(m_held[i]);
        m_ds.onFieldChange = std::move(m_fieldChange);
    }
    EventsAside(const EventsAside&) = delete;
    EventsAside& operator=(const EventsAside&) = delete;

private:
    // Every event handler but onCalcFields, which computes values the rows
    // hold rather than telling anyone of a change.
    static constexpr std::array<Dataset::Handler Dataset::*, 19> kEvents {
        &Dataset::beforeOpen,   &Dataset::afterOpen,    &Dataset::beforeClose,  &Dataset::afterClose,
        &Dataset::onNewRecord,  &Dataset::beforeInsert, &Dataset::afterInsert,  &Dataset::beforeEdit,
        &Dataset::afterEdit,    &Dataset::beforePost,   &Dataset::afterPost,    &Dataset::beforeCancel,
        &Dataset::afterCancel,  &Dataset::beforeDelete, &Dataset::afterDelete,  &Dataset::beforeScroll,
        &Dataset::afterScroll,  &Dataset::onStateChange, &Dataset::onDataChange,
    };
    Dataset& m_ds;
    std::array<Dataset::Handler, kEvents.size()> m_held;
    std::function<void(Dataset&, const QString&)> m_fieldChange;
};

} // namespace db
