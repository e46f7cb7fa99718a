#pragma once
// TfrmDataToHR (导入工资系统): rebuilds the piece-work rows of the wage
// database for a range of output-bill dates from the audited output bills and
// cards of that range (production/PieceWork.h), in one transaction. Opened
// modally, a new instance per click; keeps nothing between openings.

#include <QDate>
#include <QObject>
#include <QString>

namespace core {
class TDM;
}

namespace production {

class TfrmDataToHR : public QObject {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 221;
    explicit TfrmDataToHR(core::TDM& dm, QObject* parent = nullptr);

    core::TDM& dm() const { return m_dm; }
    QString caption() const { return QStringLiteral("导入工资系统"); }

    // "工资系统数据库：" (Setting.INI's HRDatabase), "开始日期：", "结束日期：".
    QString Database;
    QDate StartDate;
    QDate EndDate;
    // "确定": off while an export runs, and after one failed (the window has
    // to be opened again for another try).
    bool OkEnabled = true;

    // "确定": true when the export was done (the window closes).
    bool bbOKClick();

Q_SIGNALS:
    void focusEndDate();
    void changed();

private:
    core::TDM& m_dm;
};

} // namespace production
