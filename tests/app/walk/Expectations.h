#pragma once
// The figures the windows must show of the walked order after each stage,
// worked out by hand. The order (customer 华南鞋业, sizes 35..40):
//
//   line  model  pairs  35 36 37 38 39 40   price
//   1     A100    100   10 20 30 20 10 10    120
//   2     B200     60    0 10 20 20 10  0    150
//   3     C300     20    0  0 10 10  0  0     90   (cancelled whole)
//
// Lines 1 and 2 go into production on one production order.
//
// The outsole M003 goes by size (one sole of the shoe's size a pair), so
// its requirement, order and receipt are, by size 35..40, A100's + B200's:
//   10 30 50 40 20 10   (160)
// The lasting room takes A100's soles, 10 20 30 20 10 10 (100), leaving
//    0 10 20 20 10  0   (60)
// against a quota still of 160 (the issue names no quota line).
//
// A window that leaves out rows of nothing (可用库存查询 lists only what is not
// 0) shows 0 for a model or material it does not list.
//
// Figures are named after the column the user reads:
//   ordered            订单数量 (订单生产跟踪 and 订单发货跟踪 show it both)
//   cancelled          撤消数
//   to produce         未投数 of 订单生产跟踪
//   in production      已投数 of 订单生产跟踪
//   to deliver         未发数 of 订单发货跟踪
//   delivered          已发数 of 订单发货跟踪
//   cut, stitched, lasted   车间进度管控表's pairs done by 裁断车间, 针车车间, 成型车间
//   output, piece-work pay  产量明细's 产量 and 工资
//   finished stock     产品库存查询's 数量
//   returned, returned money   销售退货管理's 数量 and 金额
//   sold reconciled / not reconciled, returns, received, balance   客户应收账款's
//                      本期销售已结算, 迄今未结算, 本期退货, 本期已收, 期末应收, by customer
//   bought, paid, owed to   供应商应付账款's 本期进货, 本期已付, 期末应付, by supplier
//   owed by the workshops   投产尾数追踪表's 欠数 (planned, not yet reported done)
//   required           物料需求明细's 需求数, by material code
//   on order, received, in transit   采购进度跟踪, by material code
//   in stock           物料库存查询 over every depot (可用库存查询 and the batches of
//                      物料库存明细, depot by depot, agree)
//   in stock at 01, at 03   物料库存查询 with one depot chosen
//   batches at 01, at 03    物料库存明细's 库存数 of the depot, summed by material
//   available          可用库存查询's 可用库存: in hand + on order - quota to issue
//   in stock 35 .. 40  物料库存查询's size columns of 橡胶大底 M003, the one
//                      material stocked by size (the batch lines of
//                      物料库存明细, summed, agree size by size)
//   available 35 .. 40 可用库存查询's size columns of M003: in hand + on order
//                      - quota to issue, size by size
//   batch lines        物料库存明细's lines of M003 over the material depots
//   quota to issue     定额领用跟踪's 待领数 of the 未完成 lines, by material code
//   quota done         定额领用跟踪's 定额数 of the 已完成 lines
//   into the store, out of the store   产品出入库明细's 数量 on 入库明细账 and 出库明细账
//   store balance      into the store - out of the store (产品库存查询 agrees)
//   on the statement, statement price  the customer statement workbook: the
//                      day's pairs and the price of each product row
//   booked, settled    供应商对账管理's 金额 and 结算金额 of the supplier's bill
//   statement money    供应商对账管理's 结算对账单 金额, by material code
//   exported qty, price, money   the same statement exported (另存为): 数量,
//                      结算单价, 金额

namespace walktest {

struct Figure {
    const char* stage;
    const char* figure;
    const char* model;
    double value;
};

// clang-format off
inline const Figure Expected[] = {
    // stage          figure            model   value
    { "order",        "ordered",        "A100", 100 },
    { "order",        "ordered",        "B200",  60 },
    { "order",        "ordered",        "C300",  20 },
    { "order",        "cancelled",      "A100",   0 },
    { "order",        "cancelled",      "B200",   0 },
    { "order",        "cancelled",      "C300",   0 },
    { "order",        "to produce",     "A100", 100 },
    { "order",        "to produce",     "B200",  60 },
    { "order",        "to produce",     "C300",  20 },
    { "order",        "in production",  "A100",   0 },
    { "order",        "in production",  "B200",   0 },
    { "order",        "in production",  "C300",   0 },
    { "order",        "to deliver",     "A100", 100 },
    { "order",        "to deliver",     "B200",  60 },
    { "order",        "to deliver",     "C300",  20 },

    { "cancellation", "ordered",        "C300",  20 },
    { "cancellation", "cancelled",      "A100",   0 },
    { "cancellation", "cancelled",      "C300",  20 },
    { "cancellation", "to produce",     "A100", 100 },
    { "cancellation", "to produce",     "B200",  60 },
    { "cancellation", "to produce",     "C300",   0 },
    { "cancellation", "to deliver",     "A100", 100 },
    { "cancellation", "to deliver",     "C300",   0 },

    { "production",   "to produce",     "A100",   0 },
    { "production",   "to produce",     "B200",   0 },
    { "production",   "to produce",     "C300",   0 },
    { "production",   "in production",  "A100", 100 },
    { "production",   "in production",  "B200",  60 },
    { "production",   "in production",  "C300",   0 },
    { "production",   "to deliver",     "A100", 100 },
    { "production",   "to deliver",     "B200",  60 },

    // Material per pair (bills of materials) times pairs in production:
    //   M001 黄牛皮 2.5 x 100 + 3 x 60; M002 里布 0.3 x 100 + 0.4 x 60;
    //   M003 大底 100 + 60; M004 鞋带 100 (B200 has none); M005 胶水 0.05 x 160.
    { "requirement",  "required",       "M001", 430 },
    { "requirement",  "required",       "M002",  54 },
    { "requirement",  "required",       "M003", 160 },
    { "requirement",  "required",       "M004", 100 },
    { "requirement",  "required",       "M005",   8 },

    { "purchase",     "on order",       "M001", 430 },
    { "purchase",     "on order",       "M002",  54 },
    { "purchase",     "on order",       "M003", 160 },
    { "purchase",     "on order",       "M004", 100 },
    { "purchase",     "on order",       "M005",   8 },
    { "purchase",     "received",       "M001",   0 },
    { "purchase",     "in transit",     "M001", 430 },
    { "purchase",     "in transit",     "M005",   8 },
    { "purchase",     "available",      "M001",   0 },   // 0 in hand + 430 on order - 430 quota
    { "purchase",     "in stock 37",    "M003",   0 },
    { "purchase",     "available 37",   "M003",   0 },   // 0 in hand + 50 on order - 50 quota
    { "purchase",     "batch lines",    "M003",   0 },

    // All delivered but 30 of the hide.
    { "receipt",      "received",       "M001", 400 },
    { "receipt",      "received",       "M003", 160 },
    { "receipt",      "in transit",     "M001",  30 },
    { "receipt",      "in transit",     "M005",   0 },
    { "receipt",      "in stock",       "M001", 400 },
    { "receipt",      "in stock",       "M002",  54 },
    { "receipt",      "in stock",       "M003", 160 },
    { "receipt",      "in stock",       "M004", 100 },
    { "receipt",      "in stock",       "M005",   8 },
    { "receipt",      "available",      "M001",   0 },   // 400 in hand + 30 on order - 430 quota
    { "receipt",      "available",      "M004",   0 },
    { "receipt",      "in stock 35",    "M003",  10 },
    { "receipt",      "in stock 36",    "M003",  30 },
    { "receipt",      "in stock 37",    "M003",  50 },
    { "receipt",      "in stock 38",    "M003",  40 },
    { "receipt",      "in stock 39",    "M003",  20 },
    { "receipt",      "in stock 40",    "M003",  10 },
    { "receipt",      "available 37",   "M003",   0 },   // 50 in hand - 50 quota
    { "receipt",      "batch lines",    "M003",   1 },   // one receipt, one batch

    // The cutting room takes every hide and all the lining in stock; the
    // lasting room A100's soles. What is available of the soles: 60 in hand
    // - 160 quota, size by size 0-10, 10-30, 20-50, 20-40, 10-20, 0-10.
    { "issue",        "in stock",       "M001",   0 },
    { "issue",        "in stock",       "M002",   0 },
    { "issue",        "in stock",       "M003",  60 },
    { "issue",        "in stock",       "M005",   8 },
    { "issue",        "in stock 35",    "M003",   0 },
    { "issue",        "in stock 36",    "M003",  10 },
    { "issue",        "in stock 37",    "M003",  20 },
    { "issue",        "in stock 38",    "M003",  20 },
    { "issue",        "in stock 39",    "M003",  10 },
    { "issue",        "in stock 40",    "M003",   0 },
    { "issue",        "batch lines",    "M003",   1 },
    { "issue",        "available",      "M003", -100 },
    { "issue",        "available 35",   "M003", -10 },
    { "issue",        "available 36",   "M003", -20 },
    { "issue",        "available 37",   "M003", -30 },
    { "issue",        "available 38",   "M003", -20 },
    { "issue",        "available 39",   "M003", -10 },
    { "issue",        "available 40",   "M003", -10 },

    // Every section plans and finishes both lines whole: 100 A100, 60 B200.
    { "workshops",    "cut",            "A100", 100 },
    { "workshops",    "cut",            "B200",  60 },
    { "workshops",    "stitched",       "A100", 100 },
    { "workshops",    "stitched",       "B200",  60 },
    { "workshops",    "lasted",         "A100", 100 },
    { "workshops",    "lasted",         "B200",  60 },
    { "workshops",    "owed by the workshops", "A100", 0 },
    { "workshops",    "owed by the workshops", "B200", 0 },
    { "workshops",    "in production",  "A100", 100 },
    { "workshops",    "to deliver",     "A100", 100 },

    // Pressed whole at 0.5 a pair (压机): 100 x 0.5 and 60 x 0.5.
    { "output",       "output",         "A100", 100 },
    { "output",       "output",         "B200",  60 },
    { "output",       "piece-work pay", "A100",  50 },
    { "output",       "piece-work pay", "B200",  30 },
    { "output",       "lasted",         "B200",  60 },

    // Every pair made goes into the finished-goods store; nothing leaves yet.
    { "finished",     "finished stock", "A100", 100 },
    { "finished",     "finished stock", "B200",  60 },
    { "finished",     "finished stock", "C300",   0 },
    { "finished",     "to deliver",     "A100", 100 },
    { "finished",     "to deliver",     "B200",  60 },

    // Delivered: A100 whole, 40 of B200; the store gives out what left.
    { "delivery",     "delivered",      "A100", 100 },
    { "delivery",     "delivered",      "B200",  40 },
    { "delivery",     "delivered",      "C300",   0 },
    { "delivery",     "to deliver",     "A100",   0 },
    { "delivery",     "to deliver",     "B200",  20 },
    { "delivery",     "to deliver",     "C300",   0 },
    { "delivery",     "finished stock", "A100",   0 },
    { "delivery",     "finished stock", "B200",  20 },
    { "delivery",     "ordered",        "B200",  60 },

    // 5 pairs of A100 come back at 120; the register keeps them apart from
    // the delivery trackers, which stay as they were, and the pairs (none
    // scrapped) are back in the finished-goods store.
    { "return",       "returned",       "A100",   5 },
    { "return",       "returned money", "A100", 600 },
    { "return",       "returned",       "B200",   0 },
    { "return",       "delivered",      "A100", 100 },
    { "return",       "to deliver",     "B200",  20 },
    { "return",       "finished stock", "A100",   5 },

    // The finished-goods store's ledger: 100 A100 and 60 B200 in, the
    // delivery out, the return's 5 A100 in again.
    { "ledger",       "into the store",   "A100", 105 },
    { "ledger",       "into the store",   "B200",  60 },
    { "ledger",       "into the store",   "C300",   0 },
    { "ledger",       "out of the store", "A100", 100 },
    { "ledger",       "out of the store", "B200",  40 },
    { "ledger",       "store balance",    "A100",   5 },
    { "ledger",       "store balance",    "B200",  20 },
    { "ledger",       "finished stock",   "A100",   5 },
    { "ledger",       "finished stock",   "B200",  20 },

    // 10000 received from 华南鞋业 (by customer, not model). Nothing is
    // reconciled yet: the deliveries, 100 x 120 + 40 x 150, stand apart as
    // not reconciled, and the balance counts only the return and the money:
    // 0 - 600 - 10000.
    { "money",        "sold, reconciled",     "华南鞋业",      0 },
    { "money",        "sold, not reconciled", "华南鞋业",  18000 },
    { "money",        "returns",              "华南鞋业",    600 },
    { "money",        "received",             "华南鞋业",  10000 },
    { "money",        "balance",              "华南鞋业", -10600 },

    // The delivery settled today: 18000 counts as sold, the customer owes
    // 18000 - 600 - 10000.
    { "reconciliation", "sold, reconciled",     "华南鞋业", 18000 },
    { "reconciliation", "sold, not reconciled", "华南鞋业",     0 },
    { "reconciliation", "received",             "华南鞋业", 10000 },
    { "reconciliation", "balance",              "华南鞋业",  7400 },

    // The customer statement of the month: the delivery day's pairs of each
    // product at its delivered price.
    { "statement",    "on the statement", "A100", 100 },
    { "statement",    "on the statement", "B200",  40 },
    { "statement",    "statement price",  "A100", 120 },
    { "statement",    "statement price",  "B200", 150 },

    // The tannery's bill as booked, 400 x 12 + 54 x 5, settled with the hide
    // at 11.5: 400 x 11.5 + 54 x 5. What is bought counts at the settled
    // prices; 永盛辅料 as received, 160 x 8 + 100 x 0.5 + 8 x 20. Nothing paid yet.
    { "tannery",      "booked",          "鸿达皮革", 5070 },
    { "tannery",      "settled",         "鸿达皮革", 4870 },
    { "tannery",      "statement money", "M001",     4600 },
    { "tannery",      "statement money", "M002",      270 },
    { "tannery",      "exported qty",    "M001",      400 },
    { "tannery",      "exported qty",    "M002",       54 },
    { "tannery",      "exported price",  "M001",     11.5 },
    { "tannery",      "exported price",  "M002",        5 },
    { "tannery",      "exported money",  "M001",     4600 },
    { "tannery",      "exported money",  "M002",      270 },
    { "tannery",      "bought",          "鸿达皮革", 4870 },
    { "tannery",      "bought",          "永盛辅料", 1490 },
    { "tannery",      "paid",            "鸿达皮革",    0 },
    { "tannery",      "owed to",         "鸿达皮革", 4870 },
    { "tannery",      "owed to",         "永盛辅料", 1490 },

    // 3000 paid to 鸿达皮革: 4870 - 3000 owed.
    { "payment",      "bought",         "鸿达皮革", 4870 },
    { "payment",      "bought",         "永盛辅料", 1490 },
    { "payment",      "paid",           "鸿达皮革", 3000 },
    { "payment",      "paid",           "永盛辅料",    0 },
    { "payment",      "owed to",        "鸿达皮革", 1870 },
    { "payment",      "owed to",        "永盛辅料", 1490 },

    // The material store holds what came in and was not issued; the
    // sundries store nothing yet.
    { "before the transfer", "in stock at 01", "M003",  60 },
    { "before the transfer", "in stock at 01", "M004", 100 },
    { "before the transfer", "in stock at 01", "M005",   8 },
    { "before the transfer", "in stock at 03", "M004",   0 },
    { "before the transfer", "batches at 01",  "M004", 100 },
    { "before the transfer", "batches at 03",  "M004",   0 },
    { "before the transfer", "in stock",       "M004", 100 },
    { "before the transfer", "available",      "M004",   0 },   // 100 in hand + 0 on order - 100 quota

    // 40 pairs of laces moved from 01 to 03: the stores split them, the
    // factory still holds 100, and what is available does not change.
    { "transfer",     "in stock at 01", "M004",  60 },
    { "transfer",     "in stock at 03", "M004",  40 },
    { "transfer",     "in stock at 01", "M003",  60 },
    { "transfer",     "in stock at 03", "M003",   0 },
    { "transfer",     "batches at 01",  "M004",  60 },
    { "transfer",     "batches at 03",  "M004",  40 },
    { "transfer",     "in stock",       "M004", 100 },
    { "transfer",     "available",      "M004",   0 },
    { "transfer",     "in stock 36",    "M003",  10 },   // the soles stay where they are
    { "transfer",     "in stock 37",    "M003",  20 },

    // Stock-taking of the material store: 0.5 kg of glue short, the rest as
    // booked. The glue still owed to the quota, 8, is more than is left:
    // 7.5 + 0 - 8. The soles, counted in total, keep their sizes.
    { "stock-taking", "in stock",       "M003",  60 },
    { "stock-taking", "in stock",       "M004", 100 },
    { "stock-taking", "in stock",       "M005", 7.5 },
    { "stock-taking", "in stock",       "M001",   0 },
    { "stock-taking", "in stock at 01", "M004",  60 },
    { "stock-taking", "in stock at 01", "M005", 7.5 },
    { "stock-taking", "in stock at 03", "M004",  40 },
    { "stock-taking", "available",      "M005", -0.5 },
    { "stock-taking", "quota to issue", "M003", 160 },
    { "stock-taking", "quota to issue", "M004", 100 },
    { "stock-taking", "quota to issue", "M005",   8 },
    { "stock-taking", "quota done",     "M005",   0 },
    { "stock-taking", "in stock 35",    "M003",   0 },
    { "stock-taking", "in stock 36",    "M003",  10 },
    { "stock-taking", "in stock 37",    "M003",  20 },
    { "stock-taking", "in stock 38",    "M003",  20 },
    { "stock-taking", "in stock 39",    "M003",  10 },
    { "stock-taking", "in stock 40",    "M003",   0 },
    { "stock-taking", "available 37",   "M003", -30 },
    { "stock-taking", "batch lines",    "M003",   1 },   // the sheet's line moves nothing

    // The glue quota closed (A100's 5 and B200's 3): nothing of it counts as
    // still to issue, the tracking lists it as done.
    { "closing",      "quota to issue", "M005",   0 },
    { "closing",      "quota done",     "M005",   8 },
    { "closing",      "quota to issue", "M003", 160 },
    { "closing",      "available",      "M005", 7.5 },
    { "closing",      "available",      "M004",   0 },
    { "closing",      "available",      "M003", -100 },  // 60 in hand - 160 quota
    { "closing",      "in stock",       "M005", 7.5 },

    // At the end: 华南鞋业 owes 18000 - 600 - 10000; 东方贸易 nothing; the
    // suppliers are owed 4870 - 3000 and 1490.
    { "balances",     "balance",        "华南鞋业", 7400 },
    { "balances",     "balance",        "东方贸易",    0 },
    { "balances",     "returns",        "华南鞋业",  600 },
    { "balances",     "received",       "华南鞋业", 10000 },
    { "balances",     "owed to",        "鸿达皮革", 1870 },
    { "balances",     "owed to",        "永盛辅料", 1490 },
    { "balances",     "paid",           "鸿达皮革", 3000 },
};
// clang-format on

} // namespace walktest
