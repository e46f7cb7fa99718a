#include "finance/FinanceTables.h"

#include "finance/BalanceReports.h"
#include "finance/PayoutCheck.h"
#include "finance/ReceiveCheckFP.h"
#include "finance/ReceiveCheck.h"

namespace finance {

namespace {

const QString kArea = QStringLiteral("finance");

// Who made a voucher and who audited it: the audit columns of the list base.
void voucherStamps(db::TableBuilder& t)
{
    t.text("Creator", 8)
        .flag("State")
        .text("Checker", 8)
        .dateTime("Check_Date");
}

} // namespace

void registerFinanceTables(db::SchemaRegistry& reg)
{
    RegisterReceiveCheckProcedures();
    RegisterBalanceProcedures();
    RegisterPayoutCheckProcedures();
    RegisterReceiveCheckFPProcedures();
    // Settlement records of delivery lines: a line may be settled in parts,
    // one record per part; records are appended and deleted, never updated.
    db::TableBuilder(reg, "Sale_JS", kArea)
        .identity("ID").key()
        .integer("SaleID")
        .flt("Qty")
        .flt("FactPrice")
        .text("Memo", 50)
        .text("Creator", 8)
        .dateTime("Create_Date")
        .index("IX_Sale_JS_SaleID", {"SaleID"});

    // Money received from customers.
    {
        db::TableBuilder t(reg, "Receive", kArea);
        t.index("IX_Receive_BillNO", {"BillNO"});
        t.identity("ID").key()
            .dateTime("Create_Date")
            .text("BillNO", 20)
            .integer("CustomerNO")
            .text("Customer", 50).notNull()
            .flt("MJCost")
            .flt("Tax")
            .flt("FactMoney")
            .flt("Rebate")
            .flt("Money")
            .text("Summary", 50);
        voucherStamps(t);
    }

    // Money paid to suppliers.
    {
        db::TableBuilder t(reg, "Payment", kArea);
        t.index("IX_Payment_BillNO", {"BillNO"});
        t.identity("ID").key()
            .dateTime("Create_Date")
            .text("BillNO", 20)
            .integer("ProviderNO")
            .text("ProviderName", 50).notNull()
            .flt("Tax")
            .flt("ReMoney")
            .flt("Money")
            .flt("FactMoney")
            .flt("Rebate")
            .text("Summary", 50);
        voucherStamps(t);
    }

    // Other amounts owed by customers, each of a kind from a lookup list.
    {
        db::TableBuilder t(reg, "Receive_Else", kArea);
        t.index("IX_Receive_Else_BillNO", {"BillNO"});
        t.identity("ID").key()
            .dateTime("Create_Date")
            .integer("CustomerNO")
            .text("Customer", 50).notNull()
            .text("Summary", 50)
            .flt("Money")
            .text("BillNO", 20)
            .text("Memo", 100);
        voucherStamps(t);
    }
}

} // namespace finance
