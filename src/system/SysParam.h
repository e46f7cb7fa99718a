#pragma once
// TfrmSysParam ("系统参数"): the one SysParam row and the captions of the
// user-defined product and delivery-line fields, on five pages declared as
// data. "确定" writes everything in one transaction, then refreshes the login
// state so that windows opened afterwards use the new values.

#include "core/Prompter.h"
#include "db/Dataset.h"

#include <QHash>
#include <QStringList>

namespace core {
class TDM;
}

namespace admin {

enum class ParamKind {
    Check,     // a check box bound to a flag
    Spin,      // a number between min and max bound to a field
    Edit,      // a text bound to a field
    Combo,     // a pick list whose index is stored in field
    Radio,     // a radio group whose index is stored in field
    Caption,   // the caption of a user-defined field (FieldConfig)
};

struct ParamControl {
    QString page;
    ParamKind kind = ParamKind::Check;
    QString field;            // SysParam column, or FieldConfig.FieldName for a caption
    QString caption;          // label, or the text before a spin
    QString suffix;           // text after a spin
    int min = 0, max = 0;
    QStringList items;        // combo or radio entries
    QString table;            // caption: FieldConfig.TableName ("" none)
    QString defaultText;      // caption: shown when none is stored
    QString checkField;       // caption: the box that makes it writable ("" always writable)
    QString hint;
    QString group;            // the captioned frame it stands in with its neighbours ("" none)
};

// Every control of every page, in page order.
const QList<ParamControl>& SysParamControls();
QStringList SysParamPages();

class TfrmSysParam : public core::DialogForm {
public:
    explicit TfrmSysParam(core::TDM& dm);
    QString dialogKind() const override { return QStringLiteral("SysParam"); }
    QString caption() const override { return QStringLiteral("系统参数"); }

    db::Dataset ADOQuery1;
    QStringList visiblePages;
    QString CompanyName;                     // shown, never stored
    // How the company name is set, shown under it.
    static QString CompanyHint()
    {
        // This window is the administrator's: it tells him how the name is
        // set, as the README's first steps do, and when it takes effect.
        return QStringLiteral("公司名称在此只能查看，不在此保存。设定方法：先关闭程序，再对程序所用的数据库执行"
                              "UPDATE SysParam SET Company = '公司名称'（SQLite 数据库用 sqlite3，PostgreSQL 用 psql），"
                              "详见 README“第一次使用”第 4 条。设定后，下次登录起打印在报表标题中。");
    }
    QHash<QString, int> indexes;             // combo and radio selections by field
    QHash<QString, QString> captions;        // caption edits by captionKey()

    static QString captionKey(const ParamControl& c) { return c.page + QLatin1Char('/') + c.table + QLatin1Char('.') + c.field; }
    // A caption edit is writable while its check box is ticked.
    bool captionWritable(const ParamControl& c) const;

    void FormShow();
    // "确定": false (the window stays open) when the write failed.
    bool RzDialogButtons1ClickOk();

private:
    QString readCaption(const ParamControl& c);
    core::TDM& m_dm;
};

} // namespace admin
