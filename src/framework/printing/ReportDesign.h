#pragma once
// Opening a design for the report designer: from the ReportTable row, the
// packed template, the plain template, or (none of them) the report last
// built under the same name, else the layout the name prints with by
// default; dm.print.SavePackedTemplate is set for the designer's save.

#include "framework/printing/ReportModel.h"

namespace core {
class TDM;
}

namespace printing {

struct DesignSession {
    Report report;
    QString loadedFrom;     // the plain .fr3 the design came from, else empty
};

// Throws PrintError when a template exists but cannot be read.
DesignSession openDesign(core::TDM& dm);
// The designer's save (frxDesigner1SaveReport) for the session.
bool saveDesign(core::TDM& dm, const DesignSession& session);

} // namespace printing
