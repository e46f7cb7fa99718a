#pragma once
// The four functions a report template may call by name: amounts and
// quantities in Chinese capital figures, and single digits of an amount for
// pre-printed forms. They are the data module's routines; the report engine
// reaches them through frxReport1UserFunction.

#include <QString>
#include <QVariantList>

namespace core {

// "壹仟贰佰叁拾肆元伍角整". Amounts are taken to the nearest fen as a window
// shows them at two places (db::fixedAsRead: 0.955 is 玖角陆分). An amount
// too large to be stated to the fen (1e16 yuan or more, or not a number)
// gives an empty text rather than a wrong figure.
QString MoneyToChinese(double amount);
// The same figure read as a number: "壹仟贰佰叁拾肆点伍".
QString QtyToChinese(double number);
// One character of the amount at position p: p > 0 counts integer digits
// from the right ("￥" just left of the highest one), p <= 0 the decimals.
QString GetAmountDigit(int position, double amount);
// The digit of GetAmountDigit as a capital figure; "零" for any non-digit left
// of the point.
QString GetAmountDigitCn(int position, double amount);

// The report engine's call-back: name compared without regard to case.
// Unknown names answer an invalid QVariant (nothing).
QVariant frxReport1UserFunction(const QString& name, const QVariantList& args);

// The registrations shown in the designer's function list (category
// "Myfunction"): declaration and description of each.
struct ReportFunctionInfo {
    QString declaration;
    QString description;
};
const QList<ReportFunctionInfo>& reportFunctions();

} // namespace core
