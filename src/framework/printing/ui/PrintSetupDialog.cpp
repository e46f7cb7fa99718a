/*
 * Edits print settings in two dialogs: one moves field names between two lists, the other is a
 * tabbed form over a PrintSetupModel. showModel copies the model into the widgets and collect
 * copies them back, so typed values reach the model when Preview or OK is pressed. Font, colour
 * and line height from the title menus bypass this and go straight into the model's settings. The
 * constructor builds the widgets, loads the model, hands it the default printer's papers and then
 * shows it; OK saves, while Cancel closes without saving.
 */
#include "framework/printing/ui/PrintSetupDialog.h"

#include "core/DataModule.h"
#include "framework/printing/FastReportPrint.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace printing::ui {

namespace {

// Table columns by position; the header labels in the constructor follow the same order. CAlign
// and CWrap hold combo boxes as cell widgets while the others hold table items, so collect reads
// them differently.
enum Col { CName, CWidth, CAlign, CWrap, CExpr, CPrint, CCount };

const QString kExprHint = QStringLiteral(
    "统计区书写格式：统计方式+ /保留几位小数\r\n"
    "例: SUM/2 表示求和该列,并保留2位小数\r\n"
    "     [合计]/3 表示在该列统计区显示\"合计\"字样,并保留3位小数\r\n"
    "     函数：SUM 求和; MAX 求最大; MIN 求最小; AVG 求平均值; COUNT 计数\r\n"
    "     日期格式:/yyyy-m-d hh:mm:ss  布尔格式:/否,是");

// Editable, so a stored value that isn't among the items still shows and comes back unchanged from
// currentText. It has no parent because setCellWidget hands it to the table.
QComboBox* pickList(const QStringList& items, const QString& value)
{
    auto* c = new QComboBox;
    c->setEditable(true);
    c->addItems(items);
    c->setCurrentText(value);
    return c;
}

} // namespace

// ---- TfrmSelectField --------------------------------------------------------

TfrmSelectField::TfrmSelectField(const QStringList& fields, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("选取打印字段"));
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    m_left = new QListWidget(this);
    m_right = new QListWidget(this);
    m_left->addItems(fields);
    m_left->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_right->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* buttons = new QVBoxLayout;
    auto add = [&](const QString& t, auto fn) {
        auto* b = new QPushButton(t, this);
        connect(b, &QPushButton::clicked, this, fn);
        buttons->addWidget(b);
    };
    add(QStringLiteral(">"), [this] { move(m_left, m_right, false); });
    add(QStringLiteral(">>"), [this] { move(m_left, m_right, true); });
    add(QStringLiteral("<"), [this] { move(m_right, m_left, false); });
    add(QStringLiteral("<<"), [this] { move(m_right, m_left, true); });
    connect(m_left, &QListWidget::itemDoubleClicked, this, [this] { move(m_left, m_right, false); });
    connect(m_right, &QListWidget::itemDoubleClicked, this, [this] { move(m_right, m_left, false); });
    lists->addWidget(m_left);
    lists->addLayout(buttons);
    lists->addWidget(m_right);
    layout->addLayout(lists);
    auto* ok = new QHBoxLayout;
    ok->addStretch();
    auto* okButton = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ok->addWidget(okButton);
    ok->addWidget(cancel);
    layout->addLayout(ok);
}

// Taking an item moves the next one into row i, so i advances only past rows that stay. With A, B,
// C and the first two selected, A and B are both taken at row 0, then C is skipped. takeItem gives
// up ownership and addItem takes it over; items land at the end of the other list.
void TfrmSelectField::move(QListWidget* from, QListWidget* to, bool all)
{
    int oldRow = from->currentRow();
    for (int i = 0; i < from->count();) {
        if (all || from->item(i)->isSelected())
            to->addItem(from->takeItem(i));
        else
            ++i;
    }
    // Keeps the cursor where it was, or on the new last row: with row 4 of five taken, min(4, 3)
    // gives row 3.
    if (from->count() > 0)
        from->setCurrentRow(oldRow < 0 ? 0 : std::min(oldRow, from->count() - 1));
}

QStringList TfrmSelectField::chosen() const
{
    // The names come in the order of the right-hand list, which is the order they were moved over.
    QStringList names;
    for (int i = 0; i < m_right->count(); ++i)
        names << m_right->item(i)->text();
    return names;
}

// ---- TfrmPrintSetup ---------------------------------------------------------

TfrmPrintSetup::TfrmPrintSetup(core::TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm), m_model(dm)
{
    setWindowTitle(QStringLiteral("打印设置"));
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    layout->addWidget(tabs);

    // 页面
    auto* pageTab = new QWidget;
    auto* pageForm = new QFormLayout(pageTab);
    m_portrait = new QRadioButton(QStringLiteral("纵向(&O)"));
    m_landscape = new QRadioButton(QStringLiteral("横向(&A)"));
    // The layout puts both radio buttons under pageTab, and sharing a parent makes them exclude
    // each other.
    auto* orient = new QHBoxLayout;
    orient->addWidget(m_portrait);
    orient->addWidget(m_landscape);
    pageForm->addRow(QStringLiteral("方向"), orient);
    m_defaultPaper = new QCheckBox(QStringLiteral("使用默认纸张"));
    pageForm->addRow(m_defaultPaper);
    m_paper = new QComboBox;
    pageForm->addRow(QStringLiteral("纸张"), m_paper);
    // All sizes on the form are in centimetres; the model keeps whole numbers in finer units,
    // converted in showModel, paperChosen and collect.
    auto spin = [](double max, double step) {
        auto* s = new QDoubleSpinBox;
        s->setDecimals(2);
        s->setRange(0, max);
        s->setSingleStep(step);
        s->setSuffix(QStringLiteral(" 厘米"));
        return s;
    };
    m_width = spin(999, 0.01);
    m_height = spin(999, 0.01);
    pageForm->addRow(QStringLiteral("宽度"), m_width);
    pageForm->addRow(QStringLiteral("高度"), m_height);
    tabs->addTab(pageTab, QStringLiteral("页面"));

    // 页边距
    auto* marginTab = new QWidget;
    auto* marginForm = new QFormLayout(marginTab);
    // Top, bottom, left, right: showModel and collect index m_margins in this same order.
    const QString names[4] = { QStringLiteral("上"), QStringLiteral("下"), QStringLiteral("左"), QStringLiteral("右") };
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = spin(99, 0.1);
        marginForm->addRow(names[i], m_margins[i]);
    }
    tabs->addTab(marginTab, QStringLiteral("页边距"));

    // 页眉/页脚
    auto* hfTab = new QWidget;
    auto* hf = new QVBoxLayout(hfTab);
    m_header = new QPlainTextEdit;
    m_footer = new QPlainTextEdit;
    m_footer->setToolTip(QStringLiteral("页码函数:Page"));
    hf->addWidget(new QLabel(QStringLiteral("页眉（表头各行）")));
    hf->addWidget(m_header);
    hf->addWidget(new QLabel(QStringLiteral("页脚")));
    hf->addWidget(m_footer);
    tabs->addTab(hfTab, QStringLiteral("页眉/页脚"));

    // 列设置
    auto* colTab = new QWidget;
    auto* cl = new QVBoxLayout(colTab);
    auto* titles = new QFormLayout;
    m_company = new QLineEdit;
    m_title = new QLineEdit;
    titles->addRow(QStringLiteral("公司抬头"), m_company);
    titles->addRow(QStringLiteral("报表标题"), m_title);
    cl->addLayout(titles);
    m_columns = new QTableWidget(0, CCount);
    m_columns->setHorizontalHeaderLabels({ QStringLiteral("列名称"), QStringLiteral("列宽"), QStringLiteral("排列方式"),
                                           QStringLiteral("换行方式"), QStringLiteral("统计公式"), QStringLiteral("打印") });
    m_columns->horizontalHeader()->setStretchLastSection(true);
    m_columns->setContextMenuPolicy(Qt::CustomContextMenu);
    m_columns->setMouseTracking(true);
    connect(m_columns, &QTableWidget::customContextMenuRequested, this, &TfrmPrintSetup::columnMenu);
    // The hint belongs to the formula column, so the tooltip is emptied once the current cell
    // leaves it.
    connect(m_columns, &QTableWidget::currentCellChanged, this, [this](int, int col) {
        m_columns->setToolTip(col == CExpr ? kExprHint : QString());
    });
    cl->addWidget(m_columns);
    auto* switches = new QHBoxLayout;
    m_printExpr = new QCheckBox(QStringLiteral("启用末页统计"));
    m_columnFooter = new QCheckBox(QStringLiteral("启用页计"));
    m_byField = new QCheckBox(QStringLiteral("使用页面中的列信息来打印"));
    switches->addWidget(m_printExpr);
    switches->addWidget(m_columnFooter);
    switches->addWidget(m_byField);
    cl->addLayout(switches);
    tabs->addTab(colTab, QStringLiteral("列设置"));

    // The menus keep these pointers for the life of the dialog. They stay valid because settings
    // lives inside m_model, a member of the dialog; the four edit boxes must already exist, as
    // addTitleMenu tells them apart by address.
    addTitleMenu(m_header, &m_model.settings.T1, true);
    addTitleMenu(m_footer, &m_model.settings.T2, true);
    addTitleMenu(m_company, &m_model.settings.AT, false);
    addTitleMenu(m_title, &m_model.settings.BT, false);

    auto* buttons = new QHBoxLayout;
    auto add = [&](const QString& t, auto fn) {
        auto* b = new QPushButton(t, this);
        connect(b, &QPushButton::clicked, this, fn);
        buttons->addWidget(b);
    };
    // Replaces whatever was typed on the tabs; this button itself saves nothing.
    add(QStringLiteral("初始设置(&R) "), [this] {
        m_model.loadDefaults();
        showModel();
    });
    buttons->addStretch();
    // collect has to pass first, so the preview works on what the form shows now. A PrintError
    // ends in a message and leaves the dialog open.
    add(QStringLiteral("预览(&P) "), [this] {
        if (!collect())
            return;
        try {
            m_model.preview();
        } catch (const PrintError& e) {
            QMessageBox::warning(this, QStringLiteral("提示"), e.message());
        }
    });
    // A failed collect keeps the dialog open with the typed values, so the bad one can be
    // corrected before anything is saved.
    add(QStringLiteral("确定"), [this] {
        if (!collect())
            return;
        m_model.saveDat();
        accept();
    });
    add(QStringLiteral("取消"), [this] { reject(); });
    layout->addLayout(buttons);

    connect(m_defaultPaper, &QCheckBox::toggled, this, &TfrmPrintSetup::updatePaperControls);
    connect(m_paper, &QComboBox::currentIndexChanged, this, &TfrmPrintSetup::paperChosen);

    // Paper sizes are kept in tenths of a millimetre: A4, 210 by 297 mm, becomes 2100 by 2970.
    // Without a default printer the list stays empty.
    std::vector<PaperEntry> papers;
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (!printer.isNull()) {
        for (const QPageSize& ps : printer.supportedPageSizes()) {
            const QSizeF mm = ps.size(QPageSize::Millimeter);
            papers.push_back(PaperEntry{ ps.name(), int(ps.windowsId()), int(std::lround(mm.width() * 10)), int(std::lround(mm.height() * 10)) });
        }
    }
    // showModel reads both the settings and papers(), so it has to come after these two calls.
    m_model.load();
    m_model.setPrinterPapers(papers);
    showModel();
    resize(760, 560);
}

void TfrmPrintSetup::addTitleMenu(QWidget* edit, TitleFont* font, bool multiLine)
{
    const int id = edit == m_header ? 1 : edit == m_footer ? 2 : edit == m_company ? 11 : 12;
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    // The handler runs long after addTitleMenu has returned, so font, edit and id are captured by
    // value.
    connect(edit, &QWidget::customContextMenuRequested, this, [=, this](const QPoint& pos) {
        m_titleBoxFocus = id;
        QMenu menu;
        menu.addAction(QStringLiteral("(&F) 字体..."), [=, this] {
            bool ok = false;
            QFont f(font->FontName, font->FontSize);
            f = QFontDialog::getFont(&ok, f, this);
            if (ok) {
                font->FontName = f.family();
                font->FontSize = f.pointSize();
            }
        });
        menu.addAction(QStringLiteral("(&C) 颜色..."), [=, this] {
            // A cancelled colour dialog returns an invalid colour, which leaves the stored one
            // alone.
            const QColor c = QColorDialog::getColor(colorFromText(font->FontColor), this);
            if (c.isValid())
                font->FontColor = colorToText(c);
        });
        menu.addAction(QStringLiteral("(&H)设定行高"), [=, this] {
            bool ok = false;
            const QString v = QInputDialog::getText(this, QStringLiteral("设定行高"), QStringLiteral("请输入行高(正整数):"),
                                                    QLineEdit::Normal, QString::number(font->Height), &ok);
            if (!ok)
                return;
            bool whole = false;
            // Text such as "12.5" or an empty entry fails to convert, and zero or less is refused
            // too; the old height then stays.
            const int h = v.trimmed().toInt(&whole);
            if (!whole || h <= 0) {
                QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("“%1”不是有效的正整数。").arg(v));
                return;
            }
            font->Height = h;
        });
        // Checked each time the menu opens, so the field entry appears only while a master dataset
        // is set.
        if (m_dm.print.dsMaster)
            menu.addAction(QStringLiteral("(&V) 查看字段..."), [=, this] { pickFields(edit); });
        menu.exec(edit->mapToGlobal(pos));
    });
    (void)multiLine;
}

void TfrmPrintSetup::pickFields(QWidget* edit)
{
    // An accepted dialog with an empty right-hand list changes nothing. The names are added to the
    // text in the box, not to the model, which gets them at the next collect.
    TfrmSelectField dlg(m_model.masterFields(), this);
    if (dlg.exec() != QDialog::Accepted || dlg.chosen().isEmpty())
        return;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(edit))
        plain->setPlainText(PrintSetupModel::appendFields(plain->toPlainText(), dlg.chosen()));
    else if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->setText(PrintSetupModel::appendFields(line->text(), dlg.chosen()));
}

// Each table row is built here, and collect relies on that layout. The field name and Kind have no
// column of their own: they travel in the name item under UserRole and UserRole + 1, so editing
// the visible title leaves them as they were. A row equal to the row count appends.
void TfrmPrintSetup::insertColumnRow(int row, const ColumnEntry& c)
{
    m_columns->insertRow(row);
    auto* name = new QTableWidgetItem(c.DispName);
    name->setData(Qt::UserRole, c.FieldName);
    name->setData(Qt::UserRole + 1, c.Kind);
    m_columns->setItem(row, CName, name);
    auto* width = new QTableWidgetItem(QString::number(c.Width));
    width->setTextAlignment(Qt::AlignCenter);
    m_columns->setItem(row, CWidth, width);
    m_columns->setCellWidget(row, CAlign, pickList({ QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐") }, c.Align));
    m_columns->setCellWidget(row, CWrap, pickList({ QStringLiteral("不换行"), QStringLiteral("标题换行"), QStringLiteral("记录换行"),
                                                    QStringLiteral("全部换行") }, c.Wrap));
    m_columns->setItem(row, CExpr, new QTableWidgetItem(c.Expr));
    auto* print = new QTableWidgetItem;
    // Without the editable flag the cell can be ticked but not typed into.
    print->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    print->setCheckState(c.IsPrint ? Qt::Checked : Qt::Unchecked);
    m_columns->setItem(row, CPrint, print);
}

void TfrmPrintSetup::showModel()
{
    const PrintSettings& s = m_model.settings;
    m_columns->setRowCount(0);
    for (const ColumnEntry& c : s.columns)
        insertColumnRow(m_columns->rowCount(), c);
    if (m_columns->rowCount() > 0)
        m_columns->setCurrentCell(0, 0);
    m_header->setPlainText(s.lines1.join(QLatin1Char('\n')));
    m_footer->setPlainText(s.lines2.join(QLatin1Char('\n')));
    m_company->setText(s.ATS_0);
    m_title->setText(s.BTS_0);
    m_defaultPaper->setChecked(s.IsUseDefaultPaper);
    // Clearing and refilling the box would emit currentIndexChanged and run paperChosen on
    // half-built contents. Signals are held back, and paperChosen is called once by hand below.
    m_paper->blockSignals(true);
    m_paper->clear();
    for (const PaperEntry& p : m_model.papers())
        m_paper->addItem(p.name);
    m_paper->setCurrentIndex(m_model.selectedPaper());
    m_paper->blockSignals(false);
    paperChosen(m_model.selectedPaper());
    const int margins[4] = { s.TopMargin, s.BottomMargin, s.LeftMargin, s.RightMargin };
    // Margins are whole millimetres in the model: 15 shows as 1.5 cm.
    for (int i = 0; i < 4; ++i)
        m_margins[i]->setValue(margins[i] / 10.0);
    (s.Orientation == 0 ? m_portrait : m_landscape)->setChecked(true);
    m_printExpr->setChecked(s.IsPrintExpr != 0);
    m_columnFooter->setChecked(s.isColumnFooter != 0);
    // An unset value shows as unticked; after a successful collect it is set to 0 or 1.
    m_byField->setChecked(s.isPrintByField.value_or(0) != 0);
    // Needed even after paperChosen, which returns early on an index outside the list, and after
    // setChecked, which signals nothing when the state stays the same.
    updatePaperControls();
}

// showModel adds one box entry per paper in the same order, so the index fits both lists. An index
// of -1, meaning no selection, leaves the sizes alone. Dividing by 100 turns tenths of a
// millimetre into centimetres: 2100 shows as 21.00.
void TfrmPrintSetup::paperChosen(int index)
{
    if (index < 0 || index >= int(m_model.papers().size()))
        return;
    const PaperEntry& p = m_model.papers()[index];
    m_width->setValue(p.width / 100.0);
    m_height->setValue(p.height / 100.0);
    updatePaperControls();
}

void TfrmPrintSetup::updatePaperControls()
{
    // The first entry, or none, counts as a custom size and lets width and height be typed.
    // Default paper overrides this and locks all three controls.
    const bool useDefault = m_defaultPaper->isChecked();
    const bool custom = m_paper->currentIndex() <= 0;
    m_paper->setEnabled(!useDefault);
    m_width->setEnabled(!useDefault && custom);
    m_height->setEnabled(!useDefault && custom);
}

// Returns false at the first bad column width, after a message. The column list is emptied up
// front, so with a bad third row the model then holds two columns and the other settings are
// untouched; callers must stop on false and neither preview nor save.
bool TfrmPrintSetup::collect()
{
    PrintSettings& s = m_model.settings;
    s.columns.clear();
    for (int r = 0; r < m_columns->rowCount(); ++r) {
        ColumnEntry c;
        const QTableWidgetItem* name = m_columns->item(r, CName);
        c.DispName = name ? name->text() : QString();
        c.FieldName = name ? name->data(Qt::UserRole).toString() : QString();
        c.Kind = name ? name->data(Qt::UserRole + 1).toInt() : 0;
        bool ok = false;
        // A missing cell leaves ok false as well, so it is reported just like text that isn't a
        // whole number.
        c.Width = m_columns->item(r, CWidth) ? m_columns->item(r, CWidth)->text().trimmed().toInt(&ok) : 0;
        if (!ok) {
            QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("第 %1 行的列宽不是有效的整数。").arg(r + 1));
            return false;
        }
        // The casts are unchecked and hold because insertColumnRow puts a combo box into both
        // cells of each row.
        c.Align = static_cast<QComboBox*>(m_columns->cellWidget(r, CAlign))->currentText();
        c.Wrap = static_cast<QComboBox*>(m_columns->cellWidget(r, CWrap))->currentText();
        c.Expr = m_columns->item(r, CExpr) ? m_columns->item(r, CExpr)->text() : QString();
        c.IsPrint = m_columns->item(r, CPrint) && m_columns->item(r, CPrint)->checkState() == Qt::Checked;
        s.columns.push_back(c);
    }
    // Splitting an empty text would give a list with one empty line, so an empty box is stored as
    // an empty list.
    s.lines1 = m_header->toPlainText().isEmpty() ? QStringList() : m_header->toPlainText().split(QLatin1Char('\n'));
    s.lines2 = m_footer->toPlainText().isEmpty() ? QStringList() : m_footer->toPlainText().split(QLatin1Char('\n'));
    s.ATS_0 = m_company->text();
    s.BTS_0 = m_title->text();
    s.IsUseDefaultPaper = m_defaultPaper->isChecked();
    s.DefaultPaperName = m_paper->currentText();
    // The reverse of paperChosen: 29.70 cm becomes 2970. Rounding matters, since a product just
    // below the whole number would otherwise lose a unit.
    s.PageWidth = int(std::lround(m_width->value() * 100));
    s.PageLength = int(std::lround(m_height->value() * 100));
    int* margins[4] = { &s.TopMargin, &s.BottomMargin, &s.LeftMargin, &s.RightMargin };
    // Rounded to whole millimetres, so the second decimal of the box isn't kept: 1.25 cm is stored
    // as 13.
    for (int i = 0; i < 4; ++i)
        *margins[i] = int(std::lround(m_margins[i]->value() * 10));
    s.Orientation = m_landscape->isChecked() ? 1 : 0;
    s.IsPrintExpr = m_printExpr->isChecked() ? 1 : 0;
    s.isColumnFooter = m_columnFooter->isChecked() ? 1 : 0;
    s.isPrintByField = m_byField->isChecked() ? 1 : 0;
    return true;
}

void TfrmPrintSetup::columnMenu(const QPoint& pos)
{
    QMenu menu;
    // Taken once as the menu opens and used by its actions; -1 means the table has no current
    // cell. The actions may capture locals by reference because exec runs before this method
    // returns.
    const int row = m_columns->currentRow();
    ColumnEntry blank;
    blank.IsPrint = true;
    blank.Align = QStringLiteral("左对齐");
    blank.Wrap = QStringLiteral("不换行");
    menu.addAction(QStringLiteral("新增"), [&] { insertColumnRow(m_columns->rowCount(), blank); });
    // Goes in above the current row; without one, max(-1, 0) puts it at the top.
    menu.addAction(QStringLiteral("插入"), [&] { insertColumnRow(std::max(row, 0), blank); });
    menu.addAction(QStringLiteral("删除"), [&] {
        if (row >= 0)
            m_columns->removeRow(row);
    });
    // Changes the hidden field name only; the title in the cell stays as it is.
    menu.addAction(QStringLiteral("字段名"), [&] {
        if (row < 0)
            return;
        QTableWidgetItem* name = m_columns->item(row, CName);
        bool ok = false;
        const QString f = QInputDialog::getText(this, QStringLiteral("修改字段"), QStringLiteral("请输入字段名称:"), QLineEdit::Normal,
                                                name->data(Qt::UserRole).toString(), &ok);
        if (ok)
            name->setData(Qt::UserRole, f);
    });
    // Rebuilds the table alone rather than calling showModel, which would also overwrite unsaved
    // entries on the other tabs.
    menu.addAction(QStringLiteral("初始化"), [&] {
        m_model.initColumnsFromDataset();
        m_columns->setRowCount(0);
        for (const ColumnEntry& c : m_model.settings.columns)
            insertColumnRow(m_columns->rowCount(), c);
    });
    // The table is a scroll area and reports the position relative to its viewport, so that is
    // what maps it to the screen.
    menu.exec(m_columns->viewport()->mapToGlobal(pos));
}

} // namespace printing::ui
