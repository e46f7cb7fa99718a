#pragma once
// TfrmOperationLog: the log window ("操作日志"), a query window over every
// row of OperationLog; find, print, export and grid layouts are the base's.

#include "framework/FBase1.h"

namespace admin {

class TfrmOperationLog : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    explicit TfrmOperationLog(core::TDM& dm, const QString& caption = QStringLiteral("操作日志"), QObject* parent = nullptr);
};

} // namespace admin
