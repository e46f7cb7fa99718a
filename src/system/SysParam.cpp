/*
 * Drives the system parameter form from one static list of control descriptions, which build()
 * fills through a small chained builder. FormShow picks the visible pages by soft type, opens the
 * SysParam row and loads choice values and column captions into the form's own maps, while check,
 * spin and edit values stay in ADOQuery1. RzDialogButtons1ClickOk needs that state to be loaded:
 * it writes the row and the FieldConfig captions in one transaction, then reloads the login state.
 * Both directions walk the same list, so a new parameter normally needs only an entry in build().
 */
#include "system/SysParam.h"

#include "core/DataModule.h"
#include "core/SysParamReload.h"
#include "framework/ToolForm.h"

namespace admin {

namespace {

// These texts also act as keys: FormShow and the OK handler compare a control's page with them, so
// pages are matched by text and not by position.
const QString Common = QStringLiteral("公共设置");
const QString Basic = QStringLiteral("基本设置");
const QString Product = QStringLiteral("产品资料设置");
const QString Bom = QStringLiteral("产品BOM表");
const QString Delivery = QStringLiteral("参数设置");

// page and group are sticky: whatever they hold when a control is added is copied into it, so
// changing them affects later controls only. Each call returns the table itself, which allows
// chaining.
class Table {
public:
    QList<ParamControl> items;
    QString page;
    QString group;

    Table& check(const char* field, const char* caption, const char* hint = "")
    {
        return add(ParamKind::Check, field, caption, hint);
    }
    Table& spin(const char* field, const char* caption, int min, int max, const char* suffix, const char* hint = "")
    {
        // add() has just appended the control, so items.last() is that control and can take the
        // range and suffix.
        add(ParamKind::Spin, field, caption, hint);
        items.last().min = min;
        items.last().max = max;
        items.last().suffix = QString::fromUtf8(suffix);
        return *this;
    }
    Table& edit(const char* field, const char* caption) { return add(ParamKind::Edit, field, caption, ""); }
    Table& pick(ParamKind kind, const char* field, const char* caption, const QStringList& entries)
    {
        add(kind, field, caption, "");
        items.last().items = entries;
        return *this;
    }
    // label is the text beside the control, while defaultText is the caption used when FieldConfig
    // holds none. An empty table selects the FieldConfig row without a table name, and an empty
    // checkField makes the caption writable at all times.
    Table& caption(const char* field, const char* table, const char* defaultText, const char* checkField, const char* label)
    {
        add(ParamKind::Caption, field, label, "");
        items.last().table = QString::fromUtf8(table);
        items.last().defaultText = QString::fromUtf8(defaultText);
        items.last().checkField = QString::fromUtf8(checkField);
        return *this;
    }

private:
    Table& add(ParamKind kind, const char* field, const char* caption, const char* hint)
    {
        ParamControl c;
        c.page = page;
        c.kind = kind;
        c.field = QString::fromUtf8(field);
        c.caption = QString::fromUtf8(caption);
        c.hint = QString::fromUtf8(hint);
        c.group = group;
        items.append(c);
        return *this;
    }
};

// The three user-defined product fields with their check boxes, on a page.
void productFields(Table& t)
{
    // Called for two pages, so these fields occur twice in the list, and both copies of a caption
    // address the same FieldConfig row.
    t.check("isUsePSpec", "启用自定义字段1：").caption("Spec", "", "规格", "isUsePSpec", "");
    t.check("isUsePMaterials", "启用自定义字段2：").caption("Materials", "", "材料", "isUsePMaterials", "");
    t.check("isUsePColor", "启用自定义字段3：").caption("CaiJiao", "", "颜色", "isUsePColor", "");
}

QList<ParamControl> build()
{
    Table t;
    t.page = Common;
    t.group = QStringLiteral("小数位数设置");
    t.spin("QtyPoint", "产品数量小数点保留", 0, 6, "位").spin("MoneyPoint", "金额小数点保留", 0, 6, "位");
    t.spin("PricePoint", "价格小数点保留", 0, 6, "位").spin("QtyPoint_G", "物料数量小数点保留", 0, 6, "位");
    // Without this the controls below would still land in the decimal places group.
    t.group.clear();
    t.spin("BillDays", "业务单据：默认只显示最近", 0, 180, "天的。", "值为0则显示30天内的单据!");
    t.spin("ReportDays", "报表查询：默认只显示最近", 0, 180, "天的。", "值为0则显示7天内的报表。");
    t.spin("OrderDays", "选取数据：默认只显示最近", 0, 180, "天的。");
    t.edit("DesktopName", "在桌面自动创建快捷方式的名称为：").edit("sUpdatePort", "升级服务器端口：");
    t.check("IsHideMenu", "将基本菜单以外的菜单隐藏。").check("DefaultUseSize", "产品单据新建时默认为使用尺码。");
    t.check("DefaultUseSize_G", "物料单据新建时默认为使用尺码。");
    t.check("UseQZHR", "结合QZHR人事工资系统使用。", "没有安装QZHR工资系统的，切勿将此勾起！");
    t.check("isUseFPJS", "客户对账单中是否启用分批结算。").check("isShowForNegative", "选取订单中剩余为负数的是否显示。");
    t.check("isAutoAddBillNoByDate", "根据日期自动产生发货单号。").check("isRptSaveToTable", "将报表格式保存在数据库里。");
    t.check("isUsePiece", "销售订单和发货单中显示\"件数\"列。").check("isShowArea", "订单中\"交货点\"显示成\"区域\"。");
    t.check("isUseDepotPopedom", "启用仓库权限控制。").check("isUseOnLineUpdate", "启用在线升级功能。");
    t.check("isUseRequest", "启用BOM反审征询功能。").check("isUseGoodsRation", "启用物料定额。");
    t.check("isGetPIn", "选取产品入库明细来发货。").check("isShowOrderID", "显示“订单ID”列。");
    t.check("isShow0", "尺码为0时显示出来(不为空白)。").check("isUseTrackHZ", "启用订单汇总跟踪查询。");
    t.check("isUseOM_EName", "产量录入中在主表中录入员工名字。");

    t.page = Basic;
    t.pick(ParamKind::Combo, "OrderRepealKind", "撤消订单的数据来源依据为：",
           { QStringLiteral("未投产的订单(即:未投产的部分可撤消)"), QStringLiteral("未发货的订单(即:未发货的部分可撤消)") });
    t.pick(ParamKind::Combo, "DefaultTrackState", "跟踪报表中默认显示：",
           { QStringLiteral("全部"), QStringLiteral("未完成"), QStringLiteral("已完成") });
    t.pick(ParamKind::Combo, "iResourceType", "产品价格资料提示源自：",
           { QStringLiteral("所有选项"), QStringLiteral("产品资料"), QStringLiteral("销售记录") });
    // The two spins read as one sentence: the first suffix ends with a comma and the second
    // control has no caption of its own.
    t.spin("TrackDays1", "客户下单", 0, 180, "天后未发货黄色提醒，").spin("TrackDays2", "", 0, 180, "天后未发货红色提醒。");
    t.check("IsMakeMustCheck", "工价表和产量录入中只允许调用已审核的生产指令。").check("isGetPrice", "自动提示产品价格资料。");
    t.check("MustMade", "投产数量不足时不允许发货。").check("MustJiTai", "生产指令中的机台或生产人必须填写。");
    t.check("ControlSaleQty", "销售发货数量不允许大于订单数。").check("isGetHZ", "启用选取“订单汇总数据”功能。");
    t.check("isMustOrder", "必须调用订单进行发货。").check("isAllRate", "单只脚的产量按1双来计算工资。");
    t.check("isShowFactPrice", "只提示有结算价的(对分批结算时有效)。").check("isUseDepotOfSale", "单据中启用成品仓库选项。");
    t.check("isGetGInID", "物料出库时启用“选取物料入库明细”的功能。").check("isMustCheck", "订单必须审核后才能投产、发货。");
    t.check("isUseP_ReceiveCheck1", "[客户对账单汇总]启用存储过程。").check("isShowMX", "交叉表中用“+”显示其数量构成。");
    t.check("isUseSpecYW", "客户对账单(交叉表)中规格(商标)只区分有无。").check("isMustUseGIN", "必须调用库存数据进行出库。");
    t.check("isUseKouKC", "生产进度中显示‘扣库存’。").check("isCheckGStockQty", "物料库存不足时,不允许出库。");
    t.check("isUseZaiC", "生产及发货进度中显示‘再产数’。").check("isUseMakeAllot", "生产进度中显示‘调增调减’。");
    t.check("isUseMakeTWOut", "发货选取的进度中显示‘外加工’。").check("isMakeTrackByOutput", "根据计件产量来统计生产进度。");
    t.check("isUseMakeWG", "生产进度中显示‘自产、外购’。").check("isUsePIn", "生产进度中显示‘入库数’。");

    t.page = Product;
    t.check("isNOCustomerOfProduct", "产品资料中不启用\"客户\"列").check("isUseProviderOfP", "产品资料中启用\"供应商\"列");
    t.check("isProductUsePic", "产品资料中启用图片列表。").spin("iRowHeightP", "产品资料明细中行高为", 17, 200, "");
    t.check("isMustUseProduct", "必须调用产品资料中的产品型号。").check("isUsePCost", "产品资料中启用\"进价\"列");
    t.check("isUsePWeight", "产品资料中启用\"重量\"列");
    productFields(t);

    t.page = Bom;
    t.check("isNOCustomerOfBOM", "产品BOM中不启用\"客户\"列。").check("isUsePColorOfBOM", "产品BOM中启用\"颜色\"列");
    t.check("isUsePMaterialsOfBOM", "产品BOM中启用\"材料\"列").check("isUsePSpecOfBOM", "产品BOM中启用\"规格\"列");
    t.check("isUseLastNO", "产品BOM中是否使用楦号").check("isUseDaoMDP", "BOM中是否使用\"刀模搭配\"列。");

    t.page = Delivery;
    t.group = QStringLiteral("小数点位数");
    // These three fields are also on the common page. Both controls stand for the same SysParam
    // column, and the OK handler binds it once.
    t.spin("QtyPoint", "数量小数点保留", 0, 6, "位").spin("MoneyPoint", "金额小数点保留", 0, 6, "位");
    t.spin("PricePoint", "价格小数点保留", 0, 6, "位");
    t.group.clear();
    productFields(t);
    // Weight and Weights carry a table name, so their captions come from the Sale_Item rows of
    // FieldConfig, and one check box governs both.
    t.check("isUseWeight", "启用自定义字段4：").caption("Weight", "Sale_Item", "单重", "isUseWeight", "");
    t.caption("Weights", "Sale_Item", "总重量", "isUseWeight", "");
    t.caption("ProductNO", "", "货号", "", "\"货号\"列的显示名为：");
    t.check("isAutoAddBillNoByDate", "自动生成单号(“年月日+序号”格式).").check("isNoUseSize", "禁用尺码(鞋服类企业时可启用).");
    t.check("isUseJJ", "启用简捷模式(送货单中不显示收货人、电话、地址).");
    t.pick(ParamKind::Radio, "iRebateType", "折扣模式", { QStringLiteral("不使用折扣."), QStringLiteral("对总金额的进行打折.") });
    return t.items;
}

} // namespace

const QList<ParamControl>& SysParamControls()
{
    // Built on the first call and kept for the whole run, so references to the list or its
    // controls stay valid.
    static const QList<ParamControl> controls = build();
    return controls;
}

QStringList SysParamPages()
{
    // This order, not the order in build(), decides the order of visiblePages.
    return { Common, Product, Basic, Bom, Delivery };
}

TfrmSysParam::TfrmSysParam(core::TDM& dm) : ADOQuery1(dm.ADOConnection1), m_dm(dm)
{
    ADOQuery1.setName(QStringLiteral("ADOQuery1"));
    ADOQuery1.setSql(QStringLiteral("SELECT *\nFROM SysParam"));
}

bool TfrmSysParam::captionWritable(const ParamControl& c) const
{
    // The dataset is asked only when a check field is named, and asBool is reached only with an
    // open, non-empty row.
    return c.checkField.isEmpty() || (ADOQuery1.active() && !ADOQuery1.isEmpty() && ADOQuery1.asBool(c.checkField));
}

namespace {
// The FieldConfig row of a caption: by table, or with no table.
QString captionWhere(const ParamControl& c)
{
    // COALESCE makes NULL and an empty TableName count alike, so the rows that readCaption inserts
    // with a NULL table are found again.
    return c.table.isEmpty() ? QStringLiteral("FieldName = :f AND COALESCE(TableName, '') = ''")
                             : QStringLiteral("FieldName = :f AND TableName = :t");
}
db::Params captionParams(const ParamControl& c)
{
    db::Params p = { { QStringLiteral("f"), c.field } };
    // t is bound only when captionWhere's text contains :t, so the two functions must change
    // together.
    if (!c.table.isEmpty())
        p.insert(QStringLiteral("t"), c.table);
    return p;
}
} // namespace

// Reading can also write: a missing FieldConfig row is inserted here, so that the UPDATE in the OK
// handler has a row to hit. This happens while the form is being shown, outside the OK handler's
// transaction.
QString TfrmSysParam::readCaption(const ParamControl& c)
{
    db::Connection& conn = m_dm.conn();
    const auto rows = conn.rows(QStringLiteral("SELECT DisplayLable FROM FieldConfig WHERE ") + captionWhere(c), captionParams(c));
    if (rows.empty()) {
        db::Params p = captionParams(c);
        // The INSERT names :t in both cases, so a caption without a table binds a null value here.
        p.insert(QStringLiteral("t"), c.table.isEmpty() ? QVariant() : QVariant(c.table));
        conn.exec(QStringLiteral("INSERT INTO FieldConfig (FieldName, TableName) VALUES (:f, :t)"), p);
        return c.defaultText;
    }
    const QString stored = rows.front().isEmpty() ? QString() : rows.front().first().toString();
    // A row inserted above has no DisplayLable yet; it reads back as empty and gives the default
    // text again.
    return stored.isEmpty() ? c.defaultText : stored;
}

void TfrmSysParam::FormShow()
{
    const int soft = m_dm.sys.iSoftType;
    visiblePages.clear();
    // Soft type 0 shows every page but the delivery one, 1 shows the delivery page alone, and
    // other values show all five.
    for (const QString& p : SysParamPages()) {
        if (soft == 0 && p == Delivery)
            continue;
        if (soft == 1 && p != Delivery)
            continue;
        visiblePages << p;
    }
    ADOQuery1.close();
    ADOQuery1.open();
    // Saving is an UPDATE and never an INSERT, so without a row there would be nothing to write
    // to.
    if (ADOQuery1.isEmpty())
        throw db::DbError(QStringLiteral("系统参数表没有数据。"));
    CompanyName = m_dm.CompanyName;
    indexes.clear();
    captions.clear();
    // Hidden pages are loaded too, because the OK handler writes the choice fields of all pages;
    // one missing from indexes would be saved as a default instead of its stored value.
    for (const ParamControl& c : SysParamControls()) {
        if (c.kind == ParamKind::Combo || c.kind == ParamKind::Radio)
            indexes.insert(c.field, ADOQuery1.asInt(c.field));
        else if (c.kind == ParamKind::Caption)
            captions.insert(captionKey(c), readCaption(c));
    }
}

// Returns true once everything is committed and reloaded. On a DbError it shows the message and
// returns false, leaving the login state untouched.
bool TfrmSysParam::RzDialogButtons1ClickOk()
{
    db::Connection& conn = m_dm.conn();
    try {
        db::Transaction t(conn);
        // A row still being edited is posted first, so the values read below include the last
        // input.
        if (ADOQuery1.state() != db::DatasetState::Browse)
            ADOQuery1.post();
        // The one row is written field by field, every shown field bound.
        QStringList sets;
        db::Params values;
        for (const ParamControl& ctl : SysParamControls()) {
            // Captions belong to FieldConfig. The contains test drops repeated fields: QtyPoint is
            // on two pages but may appear only once in the SET list, and both controls read the
            // same source, so nothing is lost.
            if (ctl.kind == ParamKind::Caption || values.contains(ctl.field))
                continue;
            // Choices come from the indexes map, checks are normalised to 1 or 0, and spins and
            // edits pass through as the row holds them.
            const QVariant v = (ctl.kind == ParamKind::Combo || ctl.kind == ParamKind::Radio) ? QVariant(indexes.value(ctl.field))
                : ctl.kind == ParamKind::Check ? QVariant(ADOQuery1.asBool(ctl.field) ? 1 : 0)
                                               : ADOQuery1.value(ctl.field);
            values.insert(ctl.field, v);
            sets << ctl.field + QStringLiteral(" = :") + ctl.field;
        }
        conn.exec(QStringLiteral("UPDATE SysParam SET ") + sets.join(QStringLiteral(", ")), values);
        // The UPDATE has already written the values, so the dataset's pending changes are merged
        // into its data and not applied a second time.
        ADOQuery1.mergeChangeLog();
        const int soft = m_dm.sys.iSoftType;
        // The product and delivery pages share the Spec, Materials and CaiJiao rows. Storing one
        // page only, product for soft type 0 and delivery for 1, keeps the other page's copy from
        // overwriting the caption just saved.
        const QString storedPage = soft == 0 ? Product : soft == 1 ? Delivery : QString();
        for (const ParamControl& c : SysParamControls()) {
            if (c.kind != ParamKind::Caption || c.page != storedPage)
                continue;
            db::Params p = captionParams(c);
            p.insert(QStringLiteral("d"), captions.value(captionKey(c)));
            conn.exec(QStringLiteral("UPDATE FieldConfig SET DisplayLable = :d WHERE ") + captionWhere(c), p);
        }
        t.commit();
    } catch (const db::DbError& e) {
        m_dm.prompt().error(e.message(), core::AppTitle);
        return false;
    }
    // The login state follows only what was written.
    const QString company = m_dm.CompanyName;
    // Runs only after the commit. CompanyName is put back afterwards, so the session keeps its
    // current name whatever the reload sets.
    core::ReloadSystemParameters(m_dm);
    m_dm.CompanyName = company;
    return true;
}

} // namespace admin
