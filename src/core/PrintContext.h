#pragma once
// The data module's print context: which report is printed and from what.

#include <QString>

namespace core {

struct PrintContext {
    QString PrintSetFolder = QStringLiteral("PrintSet/");
    QString SizeColumnAlign = QStringLiteral("居中");
    bool PreviewFromSetup = false;
};

} // namespace core
