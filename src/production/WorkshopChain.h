#pragma once
// The workshop chain: a production line passes the workshop sections in
// ascending section number (Workshop.WShopID; workshops sharing a number are
// one section and pool their quantities). What a section may still take per
// production line (and size):
//
//   plan of the first section        production quantity      - plans of the section
//   plan of a later section          audited completions of
//                                    the previous section      - plans of the section
//   completion, workshop "接指令"      production quantity      - completions of the section
//   completion otherwise             plans of the section     - completions of the section
//
// Plans and completions count in any audit state for the section's own
// bookings; only audited completions feed the next section.

#include "core/DataModule.h"

#include <optional>

namespace production {

enum class WorkshopBook { Plans, Completions, AuditedCompletions };
enum class WorkshopDocument { Plan, Completion };

// The section number of a workshop; nullopt when no such workshop.
std::optional<int> SectionOf(core::TDM& dm, const QString& wshopNO);
// The greatest section number below `section`; nullopt for the first section.
std::optional<int> PreviousSection(core::TDM& dm, int section);
// Whether the workshop receives against the production order directly (接指令).
bool ReceivesFromOrder(core::TDM& dm, const QString& wshopNO);

// " LEFT OUTER JOIN (<booked per MakeID of the section>) alias ON a.ID = alias.MakeID",
// with Qty and every size column summed; `a` is Make_Item. The document
// exceptListNO (when given) is left out of the book.
QString SectionBookJoin(core::TDM& dm, WorkshopBook book, int section, const QString& alias, const QString& exceptListNO = {});

// The open quantity of the production lines (Make_Item a) for one document of a section.
struct SectionOpen {
    QString joins;       // the booked ("c") and, when used, the source ("t") subqueries
    QString openQty;     // expression of the open quantity
    QString openSizes;   // ", <open per size> AS SizeNN" for every size column
};
// exceptListNO: a document of the section's own book left out of what it booked
// (the bill being saved, whose stored lines are being rewritten).
SectionOpen SectionOpenTerms(core::TDM& dm, WorkshopDocument document, int section, bool receivesFromOrder,
                             const QString& exceptListNO = {});

} // namespace production
