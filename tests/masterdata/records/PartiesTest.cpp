// Customers and suppliers: numbering, the checks before a row is written (in
// their order, run over both windows), rows written when posted, the delete
// guard, the supplier type list and the search codes.
#include "masterdata/MasterFixture.h"
#include "masterdata/Parties.h"

#include "fixtures/Workstations.h"

#include <latch>
#include <set>

using masterdata::PartyTexts;
using masterdata::TfrmCustomers;
using masterdata::TfrmParty;
using masterdata::TfrmProviders;

namespace {

// Most tests run one body over both windows through TfrmParty, taking table, field names and noun
// from its texts. The add helpers write by SQL and so pass by the window's numbering and checks.
class Parties : public mastertest::MasterFixture {
protected:
    // Recoll is filled with X, so the row does not count as one whose search code is missing.
    void addCustomer(int no, const QString& name)
    {
        db.conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll) VALUES (:n, :c, 'X')"),
                       { { QStringLiteral("n"), no }, { QStringLiteral("c"), name } });
    }
    // The insert does not require the type to exist, but the window lists a supplier under its
    // type's node. Tests that look for the supplier in the window therefore add the type first.
    void addProvider(int no, const QString& name, const QString& type = QStringLiteral("1"))
    {
        db.conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, TypeNO) VALUES (:n, :c, 'X', :t)"),
                       { { QStringLiteral("n"), no }, { QStringLiteral("c"), name }, { QStringLiteral("t"), type } });
    }
    void addType(const QString& no, const QString& name)
    {
        db.conn().exec(QStringLiteral("INSERT INTO ProvidersType (TypeNO, TypeName) VALUES (:n, :c)"),
                       { { QStringLiteral("n"), no }, { QStringLiteral("c"), name } });
    }
    // Opens either window behind their common base; the caller owns it, and it closes when the
    // pointer goes.
    std::unique_ptr<TfrmParty> openParty(bool customers)
    {
        if (customers)
            return open<TfrmCustomers>();
        return open<TfrmProviders>();
    }
};

TEST_F(Parties, NewRowsAreNumberedMaxPlusOneShownWithFourDigits)
{
    for (bool customers : { true, false }) {
        SCOPED_TRACE(customers ? "customers" : "suppliers");
        // 0 stands for an empty table, where the first number is 1. With 41 stored the next is 42,
        // shown as 0042; the padding belongs to the display, while the field holds the plain
        // integer.
        for (int highest : { 0, 41 }) {
            if (highest) {
                addType(QStringLiteral("1"), QStringLiteral("布料"));
                customers ? addCustomer(highest, QStringLiteral("甲")) : addProvider(highest, QStringLiteral("甲"));
            }
            auto f = openParty(customers);
            ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
            EXPECT_EQ(f->currentPage, 1);
            EXPECT_EQ(f->AdoItem.asInt(f->texts.numberField), highest + 1);
            EXPECT_EQ(f->AdoItem.displayText(f->AdoItem.currentRow(), f->AdoItem.fieldIndex(f->texts.numberField)),
                      QStringLiteral("%1").arg(highest + 1, 4, 10, QLatin1Char('0')));
            EXPECT_TRUE(f->readOnlyFields.isEmpty()) << "the number is typed while the row is new";
            f->runTool(QStringLiteral("bbCancel"));
            // Cancelling the new row locks the number field again, as for any stored row.
            EXPECT_EQ(f->readOnlyFields, QStringList{ f->texts.numberField });
        }
        // Types are cleared too, because the second round adds type 1 again and starts from an
        // empty table.
        db.conn().exec(QStringLiteral("DELETE FROM Customers"));
        db.conn().exec(QStringLiteral("DELETE FROM Providers"));
        db.conn().exec(QStringLiteral("DELETE FROM ProvidersType"));
    }
}

// A number once given is never given to another party: the newest one
// deleted, the next is numbered past it, and its number typed by hand is
// refused; a bill typed against the deleted one can then never save under
// the new one.
TEST_F(Parties, ADeletedPartysNumberIsNeverGivenAgain)
{
    addType(QStringLiteral("1"), QStringLiteral("布料"));
    for (bool customers : { true, false }) {
        SCOPED_TRACE(customers ? "customers" : "suppliers");
        for (int no : { 1, 2, 3 })
            customers ? addCustomer(no, QStringLiteral("甲%1").arg(no)) : addProvider(no, QStringLiteral("甲%1").arg(no));
        auto f = openParty(customers);
        ASSERT_TRUE(f->AdoItem.locate(f->texts.numberField, 3));
        prompter.expectMessage(QStringLiteral("真的要删除"), core::Ok);
        f->runTool(QStringLiteral("bbDel"));
        // The highest stored number is 2 again, so numbering by the table alone would offer 3. The
        // 4 below shows that deleting in the window records the number as given.
        ASSERT_EQ(count(QStringLiteral("SELECT MAX(%1) FROM %2").arg(f->texts.numberField, f->texts.table)), 2);

        ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
        EXPECT_EQ(f->AdoItem.asInt(f->texts.numberField), 4);
        f->AdoItem.setValue(f->texts.nameField, QStringLiteral("东部鞋城"));
        // The refused save leaves the new row open, so the same row can be given 4 further down
        // and saved without being typed again.
        f->AdoItem.setValue(f->texts.numberField, 3);
        prompter.expectMessage(QStringLiteral("%1编号[3]曾给过已删除的%1，不可以重复使用！").arg(f->texts.noun));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = 3").arg(f->texts.table, f->texts.numberField)), 0);
        f->AdoItem.setValue(f->texts.numberField, 4);
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        // count returns the first value of the query as a number, so it also serves to read the
        // stored number itself.
        EXPECT_EQ(count(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '东部鞋城'").arg(f->texts.numberField, f->texts.table, f->texts.nameField)), 4);

        // Deleted in turn, 4 is not offered again either; another window's
        // numbers are its own.
        prompter.expectMessage(QStringLiteral("真的要删除"), core::Ok);
        ASSERT_TRUE(f->AdoItem.locate(f->texts.numberField, 4));
        f->runTool(QStringLiteral("bbDel"));
        ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
        EXPECT_EQ(f->AdoItem.asInt(f->texts.numberField), 5);
        f->runTool(QStringLiteral("bbCancel"));
        // The tables are not cleared between the rounds: in the second round this window is the
        // customers' one and has to remember the numbers given in the first.
        auto g = openParty(!customers);
        ASSERT_TRUE(g->runTool(QStringLiteral("bbAdd")));
        // No supplier yet: 1; customers 1 and 2 left, 3 and 4 given before: 5.
        EXPECT_EQ(g->AdoItem.asInt(g->texts.numberField), customers ? 1 : 5);
        g->runTool(QStringLiteral("bbCancel"));
        EXPECT_EQ(prompter.pending(), 0);
    }
}

// Another workstation stores a party under the number this window proposed
// to its new row, before 保存 or between the row's post and its write: the
// proposal moves on to the next free number, the row is stored under it and
// the clerk is told so. A number the clerk typed is refused as ever.
TEST_F(Parties, AProposedNumberTakenMeanwhileMovesOnATypedOneIsRefused)
{
    // The number taken is the one the row holds at that moment: 3 when proposed, 5 when typed. Who
    // chose it decides the outcome, not when it was taken.
    const struct {
        const char* what;
        bool typed;        // the clerk types 5 over the proposal (3)
        bool atWrite;      // the other workstation saves between the post and the write
    } cases[] = {
        { "proposed, taken before 保存", false, false },
        { "proposed, taken between the post and the write", false, true },
        { "typed", true, false },
    };
    addType(QStringLiteral("1"), QStringLiteral("布料"));
    std::unique_ptr<db::Connection> other = db.tdb.openAnother();
    for (bool customers : { true, false }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(customers ? "customers: " : "suppliers: ") + c.what);
            // Rows removed by plain SQL are not recorded as given numbers, unlike those deleted in
            // the window, so every case is offered 3 again.
            db.conn().exec(QStringLiteral("DELETE FROM Customers"));
            db.conn().exec(QStringLiteral("DELETE FROM Providers"));
            for (int no : { 1, 2 })
                customers ? addCustomer(no, QStringLiteral("甲%1").arg(no)) : addProvider(no, QStringLiteral("甲%1").arg(no));
            auto f = openParty(customers);
            ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
            ASSERT_EQ(f->AdoItem.asInt(f->texts.numberField), 3);
            f->AdoItem.setValue(f->texts.nameField, QStringLiteral("东部鞋城"));
            const int number = c.typed ? 5 : 3;
            if (c.typed)
                f->AdoItem.setValue(f->texts.numberField, number);
            const QString theirs = (customers
                ? QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll) VALUES (%1, '西部商行', 'X')")
                : QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, TypeNO) VALUES (%1, '西部商行', 'X', '1')")).arg(number);
            // The window's own handler is kept so that the test's handler can pass each event on
            // to it; replacing it outright would change how the window behaves during the save.
            const auto heldChange = f->AdoItem.onDataChange;
            if (c.atWrite) {
                // The row's post has passed its checks; its write comes next.
                bool armed = true;
                // The browse state with an update status of Inserted marks a row that is posted
                // but not yet written. The flag is copied into the handler and cleared before the
                // insert, so the other party is stored once; a later event in the same state would
                // insert the same number again.
                f->AdoItem.onDataChange = [&, armed](db::Dataset& ds) mutable {
                    if (armed && ds.state() == db::DatasetState::Browse && ds.updateStatus() == db::UpdateStatus::Inserted) {
                        armed = false;
                        other->exec(theirs);
                    }
                    if (heldChange)
                        heldChange(ds);
                };
            } else {
                other->exec(theirs);
            }
            if (c.typed)
                prompter.expectMessage(QStringLiteral("%1编号[5]已存在，不可以重复使用！").arg(f->texts.noun));
            else
                prompter.expectMessage(QStringLiteral("%1编号“0003”已被其他%1使用，本%1已改用下一个编号“0004”保存。").arg(f->texts.noun));
            f->runTool(QStringLiteral("bbSave"));
            // The handler refers to locals that are destroyed before the window, so it must be
            // taken off before this round ends.
            f->AdoItem.onDataChange = heldChange;
            EXPECT_EQ(prompter.pending(), 0);
            const QString ours = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '东部鞋城'").arg(f->texts.numberField, f->texts.table, f->texts.nameField);
            // One row under the contested number, the other workstation's: neither a refused nor a
            // renumbered row may end up beside it.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = %3").arg(f->texts.table, f->texts.numberField).arg(number)), 1);
            // A typed number is the clerk's choice and is not replaced: nothing is stored and the
            // row stays open for correction. A proposed one is stored under 4, and the window
            // shows the new number as well.
            if (c.typed) {
                EXPECT_EQ(count(ours), 0);
                EXPECT_TRUE(f->rowEditing());
                f->runTool(QStringLiteral("bbCancel"));
            } else {
                EXPECT_EQ(count(ours), 4);
                EXPECT_FALSE(f->rowEditing());
                EXPECT_EQ(f->AdoItem.asInt(f->texts.numberField), 4);
            }
        }
    }
}

// Six workstations press 新增 together (each is offered 3), type a name and
// 保存 at once, and another workstation's party 3 lands as their checks run:
// on PostgreSQL a session holds the retired numbers until every save waits
// there, having read 3 as free, and then commits its 3. No proposal is
// refused: each moves on, the six rows are stored under 4 to 9 and each
// clerk is told the number its row took.
TEST_F(Parties, AProposedNumberTakenAtTheSameMomentMovesOnOnEveryWorkstation)
{
    constexpr int kStations = 6;
    addType(QStringLiteral("1"), QStringLiteral("布料"));
    // The two databases need different ways to make the saves collide, as PostgreSQL lets several
    // sessions write at once.
    const bool pg = db.conn().dialect().isPostgres();
    for (bool customers : { true, false }) {
        SCOPED_TRACE(customers ? "customers" : "suppliers");
        db.conn().exec(QStringLiteral("DELETE FROM Customers"));
        db.conn().exec(QStringLiteral("DELETE FROM Providers"));
        for (int no : { 1, 2 })
            customers ? addCustomer(no, QStringLiteral("甲%1").arg(no)) : addProvider(no, QStringLiteral("甲%1").arg(no));
        // The texts are copied, because the window opened for them is gone at the end of this
        // statement.
        const PartyTexts texts = openParty(customers)->texts;   // the window's rights granted
        const QString theirs = customers
            ? QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll) VALUES (3, '西部商行', 'X')")
            : QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, TypeNO) VALUES (3, '西部商行', 'X', '1')");
        // The lock comes first in the list. An ACCESS EXCLUSIVE lock blocks even plain reads of
        // the table, so each save stops when it reaches the retired numbers and goes on once the
        // holder's party 3 is committed.
        const QStringList hold{ QStringLiteral("LOCK TABLE RetiredNumber IN ACCESS EXCLUSIVE MODE"), theirs };
        // SQLite has one writer at a time: there the other party lands once
        // every workstation was offered 3, before the saves.
        std::latch offered(kStations);
        // The stations run at the same time, but each writes just the element at its own index, so
        // the arrays need no lock. They are read after all stations have finished.
        QStringList told[kStations];
        bool editing[kStations] = {};
        const QStringList errors = testsupport::RunTogetherPastHold(
            db, hold, kStations, [&](testsupport::Workstation& w, int i, const std::function<void()>& release) {
                // Each station builds its window on its own data module and not through the
                // fixture's open, so the create, show and activate steps are called here by hand,
                // in that order.
                std::unique_ptr<TfrmParty> f;
                if (customers)
                    f = std::make_unique<TfrmCustomers>(w.dm);
                else
                    f = std::make_unique<TfrmProviders>(w.dm);
                f->FormCreate();
                f->FormShow();
                f->FormActivate();
                if (!f->runTool(QStringLiteral("bbAdd")) || f->AdoItem.asInt(texts.numberField) != 3)
                    throw std::runtime_error("新增 did not offer 3");
                f->AdoItem.setValue(texts.nameField, QStringLiteral("东部鞋城%1").arg(i));
                // No station goes on until all six have been offered 3. If one saved earlier, a
                // later one would be offered 4 and would have nothing to move on from.
                offered.arrive_and_wait();
                // One station stores the other party for all, through its own connection and ahead
                // of its own save.
                if (!pg && i == 0)
                    w.dm.conn().exec(theirs);
                release();
                f->runTool(QStringLiteral("bbSave"));
                told[i] = w.prompter.texts;
                editing[i] = f->rowEditing();
            });
        // There is one entry per station, and each must be empty; otherwise the numbers below
        // would say nothing.
        ASSERT_EQ(errors, QStringList(kStations, QString()));
        std::set<int> numbers;
        for (int i = 0; i < kStations; ++i) {
            const int no = count(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '东部鞋城%4'").arg(texts.numberField, texts.table, texts.nameField).arg(i));
            numbers.insert(no);
            EXPECT_FALSE(editing[i]) << told[i].join(QLatin1Char('|')).toStdString();
            // Comparing the whole list demands a single message per clerk. A row that finds 4
            // taken as well and ends on 5 must still report just the move from 0003 to 0005.
            EXPECT_EQ(told[i], QStringList{ QStringLiteral("%1编号“0003”已被其他%1使用，本%1已改用下一个编号“%2”保存。")
                                                .arg(texts.noun, QStringLiteral("%1").arg(no, 4, 10, QLatin1Char('0'))) });
        }
        // A set drops duplicates, so six entries prove that no two stations share a number. Which
        // station gets which number is left open.
        EXPECT_EQ(numbers, (std::set<int>{ 4, 5, 6, 7, 8, 9 }));
        // The 3 are the two parties stored at the start and the other workstation's party; each
        // station adds one.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(texts.table)), 3 + kStations);
    }
}

// One way to spoil, or leave alone, a new row that would otherwise be saved, with the refusal it
// must lead to.
struct CheckCase {
    const char* what;
    std::function<void(TfrmParty&)> change;   // on a new row numbered 3 named "丙" (numbers 1 甲, 2 乙 exist)
    QString message;                          // "%1" stands for the window's noun
    bool written;
};

TEST_F(Parties, ChecksRunInOrderAndARefusedRowStaysInEditing)
{
    // The returned function runs later, in the test loop, so it holds copies of the field's name
    // pointer and the value; the names passed are literals and stay valid.
    const auto set = [](const char* field, QVariant v) {
        return [field, v](TfrmParty& f) { f.AdoItem.setValue(QLatin1String(field), v); };
    };
    // Each refused case changes one field of a valid row, so the message can be traced to one
    // check. The blank name is two spaces, which must count as empty, and number 2 and name 乙 both
    // belong to the second stored party.
    const CheckCase cases[] = {
        { "no name", [](TfrmParty& f) { f.AdoItem.setValue(f.texts.nameField, QStringLiteral("  ")); }, QStringLiteral("%1名称不能为空！"), false },
        { "no number", [](TfrmParty& f) { f.AdoItem.setValue(f.texts.numberField, QVariant()); }, QStringLiteral("%1编号不能为空！"), false },
        { "search code cleared", set("Recoll", QString()), QStringLiteral("助记码不能为空！"), false },
        { "number taken", [](TfrmParty& f) { f.AdoItem.setValue(f.texts.numberField, 2); }, QStringLiteral("%1编号[2]已存在，不可以重复使用！"), false },
        { "name of another", [](TfrmParty& f) { f.AdoItem.setValue(f.texts.nameField, QStringLiteral("乙")); }, QStringLiteral("%1名称[乙]已存在，不可以重复创建！"), false },
        { "all fine", [](TfrmParty&) {}, QString(), true },
    };
    for (bool customers : { true, false }) {
        for (const CheckCase& c : cases) {
            SCOPED_TRACE(std::string(customers ? "customers: " : "suppliers: ") + c.what);
            db.conn().exec(QStringLiteral("DELETE FROM Customers"));
            db.conn().exec(QStringLiteral("DELETE FROM Providers"));
            db.conn().exec(QStringLiteral("DELETE FROM ProvidersType"));
            addType(QStringLiteral("1"), QStringLiteral("布料"));
            for (int i : { 1, 2 })
                customers ? addCustomer(i, i == 1 ? QStringLiteral("甲") : QStringLiteral("乙"))
                          : addProvider(i, i == 1 ? QStringLiteral("甲") : QStringLiteral("乙"));
            auto f = openParty(customers);
            f->runTool(QStringLiteral("bbAdd"));
            f->AdoItem.setValue(f->texts.nameField, QStringLiteral("丙"));
            EXPECT_FALSE(f->AdoItem.asString(QStringLiteral("Recoll")).isEmpty()) << "the search code follows the name";
            // The change comes after the name is set, because setting the name fills the search
            // code; the other way round, the cleared code would be filled again.
            c.change(*f);
            if (!c.message.isEmpty())
                prompter.expectMessage(c.message.arg(f->texts.noun));
            f->runTool(QStringLiteral("bbSave"));
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(f->texts.table)), c.written ? 3 : 2);
            // A refusal keeps the row in editing on page 1, where it was typed, while a successful
            // save ends the editing and returns to page 0.
            EXPECT_EQ(f->rowEditing(), !c.written);
            EXPECT_EQ(f->currentPage, c.written ? 0 : 1);
        }
    }
}

TEST_F(Parties, RenamingOntoAnotherIsRefusedKeepingItsOwnNameIsNot)
{
    addCustomer(1, QStringLiteral("甲"));
    addCustomer(2, QStringLiteral("乙"));
    auto f = open<TfrmCustomers>();
    ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("CustomerNO"), 2));
    // The name is left as it is and another field changed. The check for a name already used must
    // therefore leave out the row itself, or no existing customer could be saved again.
    f->runTool(QStringLiteral("bbEdit"));
    f->AdoItem.setValue(QStringLiteral("Area"), QStringLiteral("华南"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT Area FROM Customers WHERE CustomerNO = 2")).toString(), QStringLiteral("华南"));

    f->runTool(QStringLiteral("bbEdit"));
    f->AdoItem.setValue(QStringLiteral("Customer"), QStringLiteral("甲"));
    prompter.expectMessage(QStringLiteral("客户名称[甲]已存在，不可以重复创建！"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT Customer FROM Customers WHERE CustomerNO = 2")).toString(), QStringLiteral("乙"));
    // The refused rename has left the row open for editing, so it is the lock on the number that
    // makes this throw.
    EXPECT_THROW(f->AdoItem.setValue(QStringLiteral("CustomerNO"), 9), db::DbError) << "an existing row's number is not editable";
}

TEST_F(Parties, ARowIsWrittenWhenPostedAndLogged)
{
    auto f = open<TfrmCustomers>();
    f->runTool(QStringLiteral("bbAdd"));
    f->AdoItem.setValue(QStringLiteral("Customer"), QStringLiteral("O'Neil 鞋业"));
    // No save command is run: the post alone has to write the row. The name contains an
    // apostrophe, which must reach the table unchanged.
    f->AdoItem.post();
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT Customer FROM Customers WHERE CustomerNO = 1")).toString(),
              QStringLiteral("O'Neil 鞋业"));
    // State 0, not empty: the customer lookups find only those.
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Customers WHERE CustomerNO = 1 AND State = 0")).toInt(), 1);
    // Nothing is waiting to be written after the post, so the save button must be off.
    EXPECT_FALSE(f->toolState(QStringLiteral("bbSave")).enabled);
    // The whole log is compared, so writing the row must leave one entry and not a second one for
    // the post.
    EXPECT_EQ(logRows(), QStringList{ QStringLiteral("新增客户") });
}

TEST_F(Parties, ACustomerInUseIsNotDeletedOrdersCheckedFirst)
{
    addCustomer(1, QStringLiteral("甲"));
    db.conn().exec(QStringLiteral("INSERT INTO Order_Master (ListNO, CustomerNO) VALUES ('1', 1)"));
    db.conn().exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, CustomerNO) VALUES ('2', 1)"));
    auto f = open<TfrmCustomers>();
    // The question comes first and the check for use after the clerk agrees. Both an order and a
    // sale name the customer here, and the refusal must name the order. Messages are matched by a
    // part of their text, as the shorter expectations below show.
    prompter.expectMessage(QStringLiteral("真的要删除 \"甲\" 的客户资料吗？"), core::Ok)
        .expectMessage(QStringLiteral("客户 \"甲\" 在销售订单中已经使用，不能删除此客户！"));
    f->runTool(QStringLiteral("bbDel"));
    db.conn().exec(QStringLiteral("DELETE FROM Order_Master"));
    prompter.expectMessage(QStringLiteral("真的要删除"), core::Ok).expectMessage(QStringLiteral("在销售发货中已经使用"));
    f->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Customers")), 1);

    db.conn().exec(QStringLiteral("DELETE FROM Sale_Master"));
    // The customer is no longer in use at this point, so the answer Cancel alone must keep it.
    prompter.expectMessage(QStringLiteral("真的要删除"), core::Cancel);
    f->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Customers")), 1);
    prompter.expectMessage(QStringLiteral("真的要删除"), core::Ok);
    f->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Customers")), 0) << "taken out at once, without 保存";
}

// One document that must hold the delete of party 1, of the customer or the supplier window as the
// flag says.
struct UseCase {
    bool customers;
    // The statement has to start with INSERT INTO and the table name, parted by single blanks: the
    // test takes the third word as the table to empty, so "INSERT INTO Payment (..." gives
    // Payment.
    const char* document;   // a row naming party 1
    const char* kind;       // the document kind the refusal names
};

TEST_F(Parties, APartyThatAnyMoneyOrGoodsDocumentNamesIsNotDeleted)
{
    // GoodsOut_Master appears for both windows, since its BillType decides whose number ProviderNO
    // is: 7 makes it a customer's, 3 a supplier's. The guard has to look at both columns.
    const UseCase cases[] = {
        { true, "INSERT INTO SaleOut_Master (ListNO, CustomerNO) VALUES ('1', 1)", "销售出库单" },
        { true, "INSERT INTO ReSale (CustomerNO, Qty) VALUES (1, 2)", "销售退货" },
        { true, "INSERT INTO Receive (CustomerNO, Customer, Money) VALUES (1, '甲', 5)", "收款单" },
        { true, "INSERT INTO Receive_Else (CustomerNO, Customer, Money) VALUES (1, '甲', 5)", "其他应收款" },
        // A material sale keeps the customer's number in ProviderNO.
        { true, "INSERT INTO GoodsOut_Master (ListNO, BillType, ProviderNO) VALUES ('1', 7, 1)", "物料销售" },
        { false, "INSERT INTO GoodsIN_Master (ListNO, BillType, ProviderNO) VALUES ('1', 1, 1)", "物料入库" },
        { false, "INSERT INTO GoodsOut_Master (ListNO, BillType, ProviderNO) VALUES ('1', 3, 1)", "厂商退货" },
        { false, "INSERT INTO StockPlanning_Master (ListNO, BillType, ProviderNO) VALUES ('1', '采购订单', 1)", "采购订单" },
        { false, "INSERT INTO Payment (ProviderNO, ProviderName, Money) VALUES (1, '甲', 5)", "付款单" },
        { false, "INSERT INTO Make_Master (ListNO, BillType, ProviderNO) VALUES ('1', 'C', 1)", "产品采购计划单" },
        { false, "INSERT INTO ProductWGIn_Master (ListNO, ProviderNO) VALUES ('1', 1)", "产品采购入库单" },
        { false, "INSERT INTO GoodsOutTW_Master (ListNO, ProviderNO) VALUES ('1', 1)", "托外出库" },
    };
    addType(QStringLiteral("1"), QStringLiteral("布料"));
    // Every round ends with the party deleted and its document removed, so the next can store
    // number 1 again. That works although the number was given before, because the helper inserts
    // by SQL past the window's check.
    for (const UseCase& c : cases) {
        SCOPED_TRACE(c.kind);
        c.customers ? addCustomer(1, QStringLiteral("甲")) : addProvider(1, QStringLiteral("甲"));
        db.conn().exec(QString::fromUtf8(c.document));
        auto f = openParty(c.customers);
        const QString noun = c.customers ? QStringLiteral("客户") : QStringLiteral("供应商");
        prompter.expectMessage(QStringLiteral("真的要删除"), core::Ok)
            .expectMessage(QStringLiteral("%1 \"甲\" 在%2中已经使用，不能删除此%1！").arg(noun, QString::fromUtf8(c.kind)));
        f->runTool(QStringLiteral("bbDel"));
        EXPECT_EQ(prompter.pending(), 0);
        // The refusal alone is not enough: the party must still be in its table.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(f->texts.table)), 1);
        // Without the document the party goes.
        const QString table = QString::fromUtf8(c.document).section(QLatin1Char(' '), 2, 2);
        db.conn().exec(QStringLiteral("DELETE FROM %1").arg(table));
        prompter.expectMessage(QStringLiteral("真的要删除"), core::Ok);
        f->runTool(QStringLiteral("bbDel"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(f->texts.table)), 0);
    }
    // A workshop issue names no supplier in the sense of a debt: it does not hold the delete.
    addProvider(1, QStringLiteral("甲"));
    // BillType 4 sets this apart from the supplier's return with 3 above, which does hold the
    // delete.
    db.conn().exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillType, ProviderNO) VALUES ('1', 4, 1)"));
    auto f = openParty(false);
    prompter.expectMessage(QStringLiteral("真的要删除"), core::Ok);
    f->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Providers")), 0);
    // The same number in a supplier's return names a supplier, not the customer.
    db.conn().exec(QStringLiteral("UPDATE GoodsOut_Master SET BillType = 3"));
    // The goods document is still stored with number 1, so a guard that ignored BillType would
    // refuse to delete this customer.
    addCustomer(1, QStringLiteral("甲"));
    auto g = openParty(true);
    prompter.expectMessage(QStringLiteral("真的要删除"), core::Ok);
    g->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Customers")), 0);
    EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(Parties, ATypeListsExactlyItsOwnSuppliers)
{
    // The type numbers 1, 11 and 21 overlap as text: matching by the beginning would list 乙 under
    // type 1, and matching any part would list 丙 too. Type 21 has no row of its own and so gets no
    // node.
    addType(QStringLiteral("1"), QStringLiteral("布料"));
    addType(QStringLiteral("11"), QStringLiteral("辅料"));
    addProvider(1, QStringLiteral("甲"), QStringLiteral("1"));
    addProvider(2, QStringLiteral("乙"), QStringLiteral("11"));
    addProvider(3, QStringLiteral("丙"), QStringLiteral("21"));
    auto f = open<TfrmProviders>();
    ASSERT_EQ(f->treeNodes.size(), 2);
    EXPECT_EQ(f->treeNodes.at(0).text, QStringLiteral("[1] 布料"));
    // No node has been selected yet, so this is the first type's list, shown on opening.
    EXPECT_EQ(f->AdoItem.recordCount(), 1);
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("ProviderName")), QStringLiteral("甲"));
    f->selectNode({ 1 });
    EXPECT_EQ(f->AdoItem.recordCount(), 1);
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("ProviderName")), QStringLiteral("乙"));

    f->runTool(QStringLiteral("bbAdd"));
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("TypeNO")), QStringLiteral("11")) << "a new supplier takes the selected type";
    // The highest number, 3, belongs to a supplier that neither node shows. The next number must
    // come from the whole table and not from the rows in the window.
    EXPECT_EQ(f->AdoItem.asInt(QStringLiteral("ProviderNO")), 4);
    f->runTool(QStringLiteral("bbCancel"));
}

TEST_F(Parties, RefreshFillsMissingSupplierSearchCodes)
{
    addType(QStringLiteral("1"), QStringLiteral("布料"));
    // One supplier has no search code at all and the next an empty one; refreshing must fill both.
    // The code is made of the first pinyin letters of the name: 华丰, hua feng, gives HF.
    db.conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, TypeNO) VALUES (1, '华丰', '1')"));
    db.conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, TypeNO) VALUES (2, '大成', '', '1')"));
    auto f = open<TfrmProviders>();
    f->runTool(QStringLiteral("bbRefresh"));
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT Recoll FROM Providers WHERE ProviderNO = 1")).toString(), QStringLiteral("HF"));
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT Recoll FROM Providers WHERE ProviderNO = 2")).toString(), QStringLiteral("DC"));
}

TEST_F(Parties, WithoutRightOneNothingCanBeTyped)
{
    // A stored customer gives the window a row to edit, so the edit button cannot be off merely
    // because the list is empty.
    addCustomer(1, QStringLiteral("甲"));
    auto f = open<TfrmCustomers>(QStringLiteral("011111"));
    EXPECT_FALSE(f->toolState(QStringLiteral("bbAdd")).enabled);
    EXPECT_FALSE(f->toolState(QStringLiteral("bbEdit")).enabled);
    EXPECT_TRUE(f->gridReadOnly());
    // The record page has a lock of its own beside the grid's, and both must be on.
    EXPECT_TRUE(f->recordReadOnly);
}

} // namespace

// A supplier needs a type, or no type node lists it; with no type at all the
// refusal says where types are made, and a type made meanwhile is offered as
// soon as the window is activated again.
TEST_F(Parties, ASupplierNeedsATypeAndTheTypesAreReadAgainOnActivation)
{
    // The window opens with no types in the table. Adding a row is still allowed then, and the
    // refusal comes at the save.
    auto f = open<TfrmProviders>();
    ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
    f->AdoItem.setValue(f->texts.nameField, QStringLiteral("丙"));
    prompter.expectMessage(QStringLiteral("供应商类型不能为空！还没有供应商类型，请先在 基础信息 → 供应商类型 中增加。"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Providers")), 0);
    f->runTool(QStringLiteral("bbCancel"));

    addType(QStringLiteral("1"), QStringLiteral("布料"));
    // Activation is called by hand, as if the clerk came back from another window. The type was
    // stored past this window, which learns of it by reading the types again here.
    f->FormActivate();
    ASSERT_EQ(f->treeNodes.size(), 1);
    EXPECT_EQ(f->treeNodes[0].text, QStringLiteral("[1] 布料"));
    // The type is not set by the test: the new supplier takes it from the tree's node, and the
    // count by TypeNO below proves it.
    ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
    f->AdoItem.setValue(f->texts.nameField, QStringLiteral("丙"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Providers WHERE TypeNO = '1'")), 1);
    EXPECT_EQ(prompter.pending(), 0);
}

// Another workstation deletes the type while a supplier of it is being
// typed: the save refuses it by name, writes nothing and keeps the row.
TEST_F(Parties, ASupplierOfATypeDeletedMeanwhileIsRefusedByName)
{
    addType(QStringLiteral("1"), QStringLiteral("布料"));
    // The window must open before the type is deleted, so that its tree still offers the type and
    // the new row takes it.
    auto f = open<TfrmProviders>();
    ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
    f->AdoItem.setValue(f->texts.nameField, QStringLiteral("丙"));
    std::unique_ptr<db::Connection> other = db.tdb.openAnother();
    other->exec(QStringLiteral("DELETE FROM ProvidersType WHERE TypeNO = '1'"));
    // The type's row is gone by the time of the save, so the name 布料 in the message has to come
    // from what the window read earlier.
    prompter.expectMessage(QStringLiteral("供应商类型“布料”已被删除，请重新选择供应商类型！"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Providers")), 0);
    // The typed name is still in the current row, so the clerk can choose another type without
    // entering the supplier again.
    EXPECT_EQ(f->AdoItem.asString(f->texts.nameField), QStringLiteral("丙"));
}
