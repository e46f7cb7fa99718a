// The product windows' pictures. The plain window: a box under the category
// tree and a box on the detail page with 添加 and 删除, each with a strip of
// numbered tabs shown when the product has more than one picture. The window
// with pictures: category pages beside the product pages, the pictures as
// thumbnails in both grids and large beside each editor with 贴入 and 清除.
// A double click enlarges.
#include "masterdata/ui/RegisterWindows.h"

#include "framework/PicturePreview.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetChangeObserver.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/SideListView.h"
#include "masterdata/Products.h"

#include <QCache>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace masterdata::ui {

namespace {

// Runs a step of the form from a widget: a refusal ends it quietly, an error is shown.
void runStep(TfrmProduct* form, const std::function<void()>& step)
{
    // Widgets call this from Qt slots, and Qt does not support an exception leaving a slot, so
    // refusals and standard exceptions both end here. Abort is caught first, which keeps a refusal
    // away from the error prompt. The caller then goes on as after a successful step.
    try {
        step();
    } catch (const db::Abort&) {
    } catch (const std::exception& e) {
        form->dm().prompt().error(QString::fromUtf8(e.what()));
    }
}

// One picture box: the picture scaled into it, "无图片" when there is none.
class SinglePicture : public QLabel {
public:
    // The box knows nothing of the form: its owner passes in what a double click does, and with an
    // empty function the double click does nothing.
    SinglePicture(const QString& name, QSize size, std::function<void()> dblClick, QWidget* parent)
        : QLabel(parent), m_dblClick(std::move(dblClick))
    {
        setObjectName(name);
        setToolTip(QStringLiteral("双击可以放大"));
        setAlignment(Qt::AlignCenter);
        setFrameShape(QFrame::StyledPanel);
        setFixedSize(size);
    }
    void showBytes(const QByteArray& bytes)
    {
        const QImage image = framework::DecodePicture(bytes);
        if (image.isNull()) {
            setPixmap(QPixmap());
            setText(QStringLiteral("无图片"));
        } else {
            // The picture is fitted into the box less 4 pixels each way and keeps its proportions.
            // A 260 x 220 box allows 256 x 216, so a picture of 512 x 216 is shown at 256 x 108;
            // smaller pictures are enlarged by the same rule. Setting the pixmap also removes an
            // earlier 无图片.
            setPixmap(QPixmap::fromImage(image).scaled(size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        if (m_dblClick)
            m_dblClick();
    }

private:
    std::function<void()> m_dblClick;
};

// One picture box with its strip of tabs.
class PictureBox : public QWidget {
public:
    PictureBox(TfrmProduct* form, const QString& imageName, const QString& stripName, QSize size, QWidget* parent)
        : QWidget(parent), m_form(form)
    {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        // The double click takes the same way as a tab change: through run(), which handles
        // refusals and errors and then has the view redrawn.
        m_image = new SinglePicture(imageName, size, [this] { run([this] { m_form->ImageDblClick(); }); }, this);
        m_strip = new QTabBar(this);
        m_strip->setObjectName(stripName);
        m_strip->setShape(QTabBar::RoundedSouth);
        m_strip->setExpanding(false);
        v->addWidget(m_image);
        v->addWidget(m_strip);
        // Only the user's choice of a tab may reach the form. refresh() changes tabs as well, and
        // without the flag its signals would call TabSetChange in the middle of a redraw.
        connect(m_strip, &QTabBar::currentChanged, this, [this](int index) {
            if (!m_refreshing)
                run([this, index] { m_form->TabSetChange(index); });
        });
    }

    void refresh()
    {
        m_refreshing = true;
        const int count = m_form->pictureCount();
        // The strip grows and shrinks at its end, so the captions stay 1 to count: from 3 pictures
        // to 5 it adds tabs 4 and 5, from 5 to 3 it drops them. Adding the first tab makes it
        // current and emits currentChanged, so the flag has to be raised before this.
        while (m_strip->count() > count)
            m_strip->removeTab(m_strip->count() - 1);
        while (m_strip->count() < count)
            m_strip->addTab(QString::number(m_strip->count() + 1));
        // With no picture there is no tab to select. With a single picture its tab exists and is
        // selected, but the strip stays hidden.
        if (count > 0)
            m_strip->setCurrentIndex(m_form->currentPictureIndex());
        m_strip->setVisible(count > 1);
        m_refreshing = false;
        m_image->showBytes(m_form->currentPicture());
    }

    void run(const std::function<void()>& step);

    // Set by the owning view after construction. A step in one box can change what the other
    // shows, so the view redraws them together; while this is empty, run() does the step and
    // redraws nothing.
    std::function<void()> refreshAll;

private:
    TfrmProduct* m_form;
    SinglePicture* m_image = nullptr;
    QTabBar* m_strip = nullptr;
    bool m_refreshing = false;
};

void PictureBox::run(const std::function<void()>& step)
{
    runStep(m_form, step);
    if (refreshAll)
        refreshAll();
}

// Puts column to the right of the record page (the second page).
void besideRecordPage(QTabWidget* pages, QWidget* column)
{
    // Needs at least two pages, which both callers check. The caption is read before removeTab(),
    // which takes the page out without deleting it, so the record widget can move into the new
    // page's layout. Inserting at 1 again keeps the page's position.
    QWidget* record = pages->widget(1);
    const QString caption = pages->tabText(1);
    auto* page = new QWidget;
    auto* h = new QHBoxLayout(page);
    h->setContentsMargins(0, 0, 0, 0);
    pages->removeTab(1);
    h->addWidget(record, 1);
    record->show();   // the tab widget had hidden it as a page not showing
    h->addWidget(column);
    pages->insertTab(1, page, caption);
}

// 客户 and 供应商 look the typed text up when the user leaves the editor.
void wirePartnerLookups(framework::SideListView* view, TfrmProduct* form)
{
    const QList<std::pair<QString, void (TfrmProduct::*)(const QString&)>> lookups = {
        { QStringLiteral("Customer"), &TfrmProduct::AdoItemCustomerSetText },
        { QStringLiteral("ProviderName"), &TfrmProduct::AdoItemProviderNameSetText },
    };
    for (const auto& [field, handler] : lookups) {
        // A field without an editor, or whose editor is not a line edit, is passed over.
        auto* edit = qobject_cast<QLineEdit*>(view->recordEditor(field));
        if (!edit)
            continue;
        // C++17 does not let a lambda capture a structured binding by name, hence handler =
        // handler. The view is the connection's context, so the connection ends with it.
        QObject::connect(edit, &QLineEdit::editingFinished, view, [form, edit, handler = handler] {
            // editingFinished also comes when the user merely leaves the field. isModified() is
            // true only after typing, since setText() resets it, so a value loaded from the row is
            // not looked up again.
            if (!edit->isModified() || edit->isReadOnly())
                return;
            // The mark is cleared before the handler runs. Should the handler open a dialog, the
            // editor loses the focus and can emit editingFinished once more; that second signal
            // must find nothing to do.
            edit->setModified(false);
            runStep(form, [&] { (form->*handler)(edit->text()); });
        });
    }
}

// The plain product window: the list view with two picture boxes worked into it. Both boxes show
// the form's one current picture, so a step in either redraws both through refreshPictures(). A
// box is missing (null) when the base view has no tree inside a splitter, or fewer than two pages.
class ProductView : public framework::SideListView {
public:
    explicit ProductView(TfrmProduct* form) : framework::SideListView(form, form), m_product(form)
    {
        wirePartnerLookups(this, form);
        // Under the tree: the side box.
        if (auto* splitter = tree() ? qobject_cast<QSplitter*>(tree()->parentWidget()) : nullptr) {
            auto* side = new QWidget;
            auto* v = new QVBoxLayout(side);
            v->setContentsMargins(0, 0, 0, 0);
            v->addWidget(tree(), 1);   // leaves the splitter
            m_side = new PictureBox(form, QStringLiteral("Image2"), QStringLiteral("TabSet2"), QSize(196, 150), side);
            v->addWidget(m_side);
            // The side panel takes the first place, ahead of what is left in the splitter now that
            // the tree has moved into it. The sizes work as proportions once the window has its
            // real width.
            splitter->insertWidget(0, side);
            splitter->setSizes({ 200, 700 });
        }
        // Beside the detail editors: the detail box with its buttons.
        if (pages() && pages()->count() > 1) {
            auto* right = new QWidget;
            auto* v = new QVBoxLayout(right);
            m_detail = new PictureBox(form, QStringLiteral("Image1"), QStringLiteral("TabSet1"), QSize(260, 220), right);
            v->addWidget(m_detail);
            auto* buttons = new QHBoxLayout;
            m_add = new QPushButton(QStringLiteral("添加"), right);
            m_add->setObjectName(QStringLiteral("SpeedButton1"));
            m_delete = new QPushButton(QStringLiteral("删除"), right);
            m_delete->setObjectName(QStringLiteral("SpeedButton2"));
            buttons->addWidget(m_add);
            buttons->addWidget(m_delete);
            v->addLayout(buttons);
            v->addStretch(1);
            besideRecordPage(pages(), right);
            // The buttons borrow the detail box's run(): it catches refusals and errors, then
            // redraws both boxes and sets the buttons again.
            connect(m_add, &QPushButton::clicked, this, [this] { m_detail->run([this] { m_product->SpeedButton1Click(); }); });
            connect(m_delete, &QPushButton::clicked, this, [this] { m_detail->run([this] { m_product->SpeedButton2Click(); }); });
        }
        // The callback is set only here, once it is settled which boxes exist.
        for (PictureBox* box : { m_side, m_detail })
            if (box)
                box->refreshAll = [this] { refreshPictures(); };
        // Changes of the form's button state matter here too, because refreshPictures() also
        // enables and disables 添加 and 删除. The direct call afterwards draws the first state, before
        // any signal has come.
        connect(form, &TfrmProduct::picturesChanged, this, &ProductView::refreshPictures);
        connect(form, &framework::ToolForm::buttonsChanged, this, &ProductView::refreshPictures);
        refreshPictures();
    }

private:
    void refreshPictures()
    {
        if (m_side)
            m_side->refresh();
        if (m_detail)
            m_detail->refresh();
        // Both buttons are made in the same block, so testing one covers the other.
        if (m_add) {
            m_add->setEnabled(m_product->pictureAddEnabled());
            m_delete->setEnabled(m_product->pictureDeleteEnabled());
        }
    }

    TfrmProduct* m_product;
    PictureBox* m_side = nullptr;
    PictureBox* m_detail = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
};

// A picture drawn stretched over its cell; bytes that are no picture (or
// none) leave the cell empty.
class ThumbnailDelegate : public QStyledItemDelegate {
public:
    ThumbnailDelegate(framework::DBGrid* grid, QObject* parent) : QStyledItemDelegate(parent), m_grid(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // The style still draws the cell's background and selection; the text is emptied first so
        // that the field's value is not written under the picture.
        opt.text.clear();
        const QWidget* w = option.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
        const db::Dataset* ds = m_grid->dataset();
        if (!ds || !ds->active())
            return;
        // The view's row and column serve directly as the dataset's row and field number, so the
        // grid's model must keep that same numbering. showThumbnails() relies on it too when it
        // gives delegates to columns.
        const QByteArray bytes = ds->valueAt(index.row(), index.column()).toByteArray();
        if (bytes.isEmpty())
            return;
        const QImage image = thumbnail(bytes);
        if (!image.isNull())
            p->drawImage(option.rect.adjusted(1, 1, -1, -1), image);
    }

private:
    QImage thumbnail(const QByteArray& bytes) const
    {
        // paint() runs again on every scroll and redraw, so decoded pictures are looked up here
        // first. The key is the hash and the length, not the bytes themselves: 5000 bytes with
        // hash 77 give 77/5000.
        const QByteArray key = QByteArray::number(qHash(bytes)) + '/' + QByteArray::number(bytes.size());
        if (QImage* cached = m_cache.object(key))
            return *cached;
        QImage image = framework::DecodePicture(bytes);
        // Only pictures above 160 pixels on a side are reduced: 800 x 400 is kept as 160 x 80,
        // while 120 x 90 stays as it is. This bounds the memory one cache entry takes.
        if (!image.isNull() && (image.width() > 160 || image.height() > 160))
            image = image.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The cache owns the copy it is given. A null image is stored as well, so bytes that do
        // not decode are not tried again at each paint while their entry lasts.
        m_cache.insert(key, new QImage(image));
        return image;
    }

    framework::DBGrid* m_grid;
    // mutable because paint() is const and still fills it. Each entry costs 1, so about 200
    // thumbnails are kept before the least recently used go.
    mutable QCache<QByteArray, QImage> m_cache{ 200 };
};

// A read-only cell's text centred both ways.
class CentredDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class goes first, as it may take an alignment from the model; set earlier, the
        // centring could be overwritten.
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
};

// The picture columns of a grid drawn as thumbnails, every other column
// centred, rows as high as set.
void showThumbnails(framework::DBGrid* grid, int rowHeight)
{
    // setItemDelegateForColumn() does not take ownership, so the grid is made the parent of both
    // delegates. One of each serves all its columns.
    auto* delegate = new ThumbnailDelegate(grid, grid);
    auto* centred = new CentredDelegate(grid);
    // The delegate follows the field's type, so it is chosen again after each model reset, when
    // the fields may be different ones. Without a dataset the loop does nothing.
    const auto apply = [grid, delegate, centred] {
        const db::Dataset* ds = grid->dataset();
        for (int c = 0; ds && c < ds->fieldCount(); ++c)
            grid->view()->setItemDelegateForColumn(c, ds->fieldAt(c).type == db::FieldType::Blob
                                                          ? static_cast<QAbstractItemDelegate*>(delegate)
                                                          : centred);
    };
    apply();
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, grid, apply);
    // Rows are at least 17 pixels high: a setting of 0 gives 17, one of 60 gives 60.
    grid->view()->verticalHeader()->setDefaultSectionSize(qMax(17, rowHeight));
}

// A grid's own popup: 保存用户设置(&S), 恢复默认设置(&R), then one tick per
// column (prefix + position) that shows or hides it and opens the menu again.
class LayoutMenu : public QMenu {
public:
    // The grid is the menu's parent and deletes it, so callers need not keep the pointer. The
    // grid's own column menu is switched off and its view asks for a custom one, so that a right
    // click opens this menu. Saving and resetting are passed in, because each grid has its own
    // form methods for them.
    LayoutMenu(framework::DBGrid* grid, const QString& itemPrefix, std::function<void()> save,
               std::function<void()> reset)
        : QMenu(grid), m_grid(grid), m_prefix(itemPrefix), m_save(std::move(save)), m_reset(std::move(reset))
    {
        setObjectName(QStringLiteral("GridLayoutMenu"));
        grid->setColumnMenuEnabled(false);
        grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid->view(), &QWidget::customContextMenuRequested, this,
                [this](const QPoint& at) { open(m_grid->view()->viewport()->mapToGlobal(at)); });
        rebuild();
    }

    void rebuild()
    {
        // clear() deletes the actions the menu owns. It must therefore not run while one of them
        // is still emitting its signal, which is why toggle() is queued.
        clear();
        addAction(QStringLiteral("保存用户设置(&S)"), this, [this] { m_save(); })->setObjectName(QStringLiteral("save"));
        addAction(QStringLiteral("恢复默认设置(&R)"), this, [this] { m_reset(); })->setObjectName(QStringLiteral("reset"));
        addSeparator();
        // The columns the clerk may see, by caption; the program's own stay out.
        for (const framework::ColumnMenuItem& column : m_grid->currentLayout().columnMenu()) {
            // The position is the column's index in the layout, not its place in this menu: when
            // columns are left out, the third tick may stand for position 5 and is then named
            // prefix plus 5. The number is copied because the lambda outlives the loop.
            const int i = column.position;
            QAction* item = addAction(column.caption);
            item->setObjectName(m_prefix + QString::number(i));
            item->setCheckable(true);
            item->setChecked(column.checked);
            connect(item, &QAction::triggered, this, [this, i] {
                // The menu is rebuilt once this item's signal has returned.
                QMetaObject::invokeMethod(this, [this, i] { toggle(i); }, Qt::QueuedConnection);
            });
        }
    }

    void toggle(int position)
    {
        framework::GridLayout layout = m_grid->currentLayout();
        // The call arrives through the event queue, so the layout may have changed since the
        // click; a position outside it is ignored.
        if (position < 0 || position >= layout.columns.size())
            return;
        layout.columns[position].visible = !layout.columns.at(position).visible;
        layout.frozenCols = 0;
        m_grid->applyLayout(layout);
        rebuild();
        // Only open() sets m_at, so a toggle before the menu was ever opened changes the column
        // and pops nothing up. Afterwards the menu returns at the same point, which lets the user
        // tick several columns in a row.
        if (!m_at.isNull())
            popup(m_at);
    }

private:
    void open(const QPoint& at)
    {
        m_at = at;
        rebuild();
        popup(at);
    }

    framework::DBGrid* m_grid;
    QString m_prefix;
    std::function<void()> m_save;
    std::function<void()> m_reset;
    QPoint m_at;
};

// The product window with pictures. The form holds the state: current page, visible pages,
// captions, pictures and focus requests. User actions go through step() to the form, and refresh()
// copies the outcome into the widgets; the observer calls refresh() too when either dataset
// reports a change.
class ProductPicView : public framework::SideListView {
public:
    explicit ProductPicView(TfrmProduct_Pic* form)
        : framework::SideListView(form, form), m_form(form), m_observer([this] { refresh(); })
    {
        wirePartnerLookups(this, form);
        const int rowHeight = form->dm().sys.iRowHeightP;
        showThumbnails(grid(), rowHeight);
        // Expects exactly the list and record pages of the base view. The record page gets its
        // picture column while it is still page 1; the two inserts below then make the order
        // category list, category editor, product list, product editor, the four pages refresh()
        // asks for.
        if (pages() && pages()->count() == 2) {
            // The product editor with its picture.
            besideRecordPage(pages(), pictureColumn(QStringLiteral("Image1"), QStringLiteral("SpeedButton1"),
                                                    QStringLiteral("SpeedButton2"), [this] { m_form->ImageDblClick(); },
                                                    [this] { m_form->SpeedButton1Click(); },
                                                    [this] { m_form->SpeedButton2Click(); }, m_productBox,
                                                    m_productPaste, m_productClear));
            // The category list and editor in front of them.
            m_types = new framework::DBGrid;
            m_types->setObjectName(QStringLiteral("DBGridEh1"));
            m_types->setDataset(&m_form->AdoMaster);
            m_types->setReadOnly(true);
            m_types->setRowSelect(true);
            m_types->setPrompter(&m_form->dm().prompt());
            showThumbnails(m_types, rowHeight);
            connect(m_types, &framework::DBGrid::rowDoubleClicked, this, [this](int) {
                const QString field = m_types->currentField();
                step([this, field] { m_form->DBGridEH1DblClick(field); });
            });
            pages()->insertTab(0, m_types, QStringLiteral("类别资料"));
            pages()->insertTab(1, typeEditor(), QStringLiteral("修改类别"));
            // The page is selected before currentChanged is connected, so opening the window is
            // not passed to the form as a page change by the user.
            pages()->setCurrentIndex(m_form->currentPage);
            connect(pages(), &QTabWidget::currentChanged, this, [this](int page) {
                // Page moves made by refresh() are kept from the form, and -1 means that no page
                // is current. If the form does not follow the user's choice, the refresh in step()
                // puts the tabs back on its currentPage.
                if (m_refreshing || page < 0)
                    return;
                step([this, page] { m_form->PageControl1Change(page); });
            });
        }
        new LayoutMenu(
            grid(), QStringLiteral("Tarvo_"),
            [this] { step([this] { m_form->SaveProductGridLayout(grid()->currentLayout(), grid()->width()); }); },
            [this] { step([this] { m_form->ResetProductGridLayout(); }); });
        if (m_types) {
            new LayoutMenu(
                m_types, QStringLiteral("TarvoEh_"),
                [this] { step([this] { m_form->SaveTypeGridLayout(m_types->currentLayout(), m_types->width()); }); },
                [this] { step([this] { m_form->ResetTypeGridLayout(); }); });
            connect(form, &TfrmProduct_Pic::typeLayoutChanged, this, [this] {
                if (m_form->AdoMaster.active())
                    m_types->applyLayout(m_form->typeGridLayout);
            });
        }
        if (tree()) {
            tree()->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(tree(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { treeMenu(at); });
        }
        // The observer is attached last, when the widgets that refresh() touches are in place. One
        // observer watches both datasets, and the destructor has to take it off both.
        m_form->AdoMaster.addObserver(&m_observer);
        m_form->AdoItem.addObserver(&m_observer);
        connect(form, &TfrmProduct::picturesChanged, this, &ProductPicView::refresh);
        connect(form, &framework::ToolForm::buttonsChanged, this, &ProductPicView::refresh);
        refresh();
    }
    ~ProductPicView() override
    {
        // The datasets belong to the form and the observer to this view; left registered, it would
        // be called after its destruction.
        m_form->AdoMaster.removeObserver(&m_observer);
        m_form->AdoItem.removeObserver(&m_observer);
        // The category grid goes before the form that holds its rows.
        delete m_types;
    }

private:
    void step(const std::function<void()>& s)
    {
        // The three refreshes run after a success, a refusal and a shown error alike, so the
        // widgets go back to what the form really holds.
        runStep(m_form, s);
        refresh();
        refreshTools();
        refreshStatus();
    }

    // Builds the picture column for the product editor as well as for the category editor. The
    // last three parameters are references to members of this view, set here so that refresh() can
    // later fill the box and enable the buttons. The actions are copied into the lambdas, since
    // they run long after this call has returned.
    QWidget* pictureColumn(const QString& boxName, const QString& pasteName, const QString& clearName,
                           std::function<void()> dblClick, std::function<void()> paste, std::function<void()> clear,
                           SinglePicture*& box, QPushButton*& pasteButton, QPushButton*& clearButton)
    {
        auto* column = new QWidget;
        auto* v = new QVBoxLayout(column);
        box = new SinglePicture(boxName, QSize(260, 220), [this, dblClick] { step(dblClick); }, column);
        v->addWidget(box);
        auto* buttons = new QHBoxLayout;
        pasteButton = new QPushButton(QStringLiteral("贴入"), column);
        pasteButton->setObjectName(pasteName);
        clearButton = new QPushButton(QStringLiteral("清除"), column);
        clearButton->setObjectName(clearName);
        buttons->addWidget(pasteButton);
        buttons->addWidget(clearButton);
        v->addLayout(buttons);
        v->addStretch(1);
        connect(pasteButton, &QPushButton::clicked, this, [this, paste] { step(paste); });
        connect(clearButton, &QPushButton::clicked, this, [this, clear] { step(clear); });
        return column;
    }

    QWidget* typeEditor()
    {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("TypeEditor"));
        auto* h = new QHBoxLayout(page);
        auto* form = new QFormLayout;
        for (const framework::HeaderEditor& ed : m_form->typeEditors) {
            auto* edit = new QLineEdit(page);
            edit->setObjectName(ed.field);
            edit->setMaxLength(ed.field == QLatin1String("TypeNO") ? 6 : ed.field == QLatin1String("TypeName") ? 20 : 50);
            form->addRow(ed.caption, edit);
            m_typeEdits.insert(ed.field, edit);
            const QString field = ed.field;
            // textEdited comes from the user's typing and pasting, not from setText(), so neither
            // the correction below nor refresh() triggers this again.
            connect(edit, &QLineEdit::textEdited, this, [this, edit, field](const QString& text) {
                db::Dataset& ds = m_form->AdoMaster;
                if (field == QLatin1String("TypeNO")) {
                    // Letters and digits only, as the category window takes them.
                    QString kept;
                    // The whole text is filtered rather than the last key, so pasted text is
                    // covered too: A-01 becomes A01.
                    for (QChar c : text)
                        if (CategoryNumberKeyAllowed(c))
                            kept += c;
                    if (kept != text)
                        edit->setText(kept);
                }
                runStep(m_form, [&] {
                    if (!ds.active() || ds.isEmpty())
                        return;
                    // The first change puts a resting row into edit; a row already being edited or
                    // inserted keeps its state.
                    if (ds.state() == db::DatasetState::Browse)
                        ds.edit();
                    // The editor is read again here, because text may still hold the characters
                    // just filtered out.
                    ds.setValue(field, edit->text());
                });
            });
        }
        h->addLayout(form, 1);
        h->addWidget(pictureColumn(QStringLiteral("ImageType1"), QStringLiteral("SpeedButtonType1"),
                                   QStringLiteral("SpeedButtonType2"), [this] { m_form->ImageType1DblClick(); },
                                   [this] { m_form->SpeedButtonType1Click(); }, [this] { m_form->SpeedButtonType2Click(); },
                                   m_typeBox, m_typePaste, m_typeClear));
        return page;
    }

    void treeMenu(const QPoint& at)
    {
        QMenu menu(this);
        const QList<std::tuple<QString, QString, int>> items = {
            { QStringLiteral("增加下级分类"), QStringLiteral("bbAddType"), 1 },
            { QStringLiteral("修改类别"), QStringLiteral("bbEditType"), 1 },
            { QStringLiteral("删除类别"), QStringLiteral("bbDelType"), 2 },
        };
        for (const auto& [caption, name, position] : items) {
            QAction* a = menu.addAction(caption);
            a->setObjectName(name);
            // On the root, whose id is 0, only adding a subcategory can be enabled. The position
            // is what the form is asked about: 1 for adding and changing, 2 for deleting, so the
            // two groups can be allowed separately.
            const bool onRoot = m_form->CurrentTypeID == QLatin1String("0");
            a->setEnabled(m_form->typeCommandEnabled(position) && (name == QLatin1String("bbAddType") || !onRoot));
            connect(a, &QAction::triggered, this, [this, name = name] { step([this, name] { m_form->runTool(name); }); });
        }
        menu.exec(tree()->viewport()->mapToGlobal(at));
    }

    void refresh()
    {
        // Changing the tabs below can send signals that lead back here, so a nested call leaves at
        // once. The page count is tested because the picture boxes and editors exist only when the
        // constructor could build all four pages.
        if (m_refreshing || !pages() || pages()->count() != 4)
            return;
        m_refreshing = true;
        for (int i = 0; i < 4; ++i)
            pages()->setTabVisible(i, m_form->pageVisible(i));
        // Hiding the current page makes the tab widget move to another one, so the form's page is
        // selected only after the visibility is set, and only if it is visible itself.
        if (pages()->currentIndex() != m_form->currentPage && m_form->pageVisible(m_form->currentPage))
            pages()->setCurrentIndex(m_form->currentPage);
        // While a category or a product is being edited, its editor tab carries this caption; when
        // the editing ends, or if the caption is empty, the usual one returns.
        const QString caption = m_form->editorCaption;
        pages()->setTabText(TfrmProduct_Pic::TypeEditorPage,
                            m_form->typeEditing() && !caption.isEmpty() ? caption : QStringLiteral("修改类别"));
        pages()->setTabText(TfrmProduct_Pic::ProductEditorPage,
                            m_form->productEditing() && !caption.isEmpty() ? caption : m_form->recordPageCaption);
        m_productBox->showBytes(m_form->productPicture());
        m_typeBox->showBytes(m_form->typePicture());
        m_productPaste->setEnabled(m_form->pictureAddEnabled());
        m_productClear->setEnabled(m_form->pictureAddEnabled());
        m_typePaste->setEnabled(m_form->typePictureEnabled());
        m_typeClear->setEnabled(m_form->typePictureEnabled());
        const db::Dataset& ds = m_form->AdoMaster;
        const bool hasRow = ds.active() && !ds.isEmpty();
        for (auto it = m_typeEdits.cbegin(); it != m_typeEdits.cend(); ++it) {
            QLineEdit* edit = it.value();
            const QString value = hasRow ? ds.asString(it.key()) : QString();
            // The editor being typed in is left alone when it differs from the field only by outer
            // blanks. With "AB " typed and "AB" in the field, setText() would take the blank away
            // and a second word could not be typed. Any other difference is written, even into the
            // focused editor.
            if (edit->text() != value && !(edit->hasFocus() && edit->text().trimmed() == value.trimmed()))
                edit->setText(value);
            edit->setReadOnly(!m_form->typeEditing());
        }
        // A one-time request from the form. It is cleared even when no editor has that name;
        // otherwise each later refresh would take the focus again.
        if (!m_form->typeFocusField.isEmpty()) {
            if (QLineEdit* edit = m_typeEdits.value(m_form->typeFocusField)) {
                edit->setFocus();
                edit->selectAll();
            }
            m_form->typeFocusField.clear();
        }
        m_refreshing = false;
    }

    TfrmProduct_Pic* m_form;
    framework::DatasetChangeObserver m_observer;
    framework::DBGrid* m_types = nullptr;
    QHash<QString, QLineEdit*> m_typeEdits;
    SinglePicture* m_productBox = nullptr;
    SinglePicture* m_typeBox = nullptr;
    QPushButton* m_productPaste = nullptr;
    QPushButton* m_productClear = nullptr;
    QPushButton* m_typePaste = nullptr;
    QPushButton* m_typeClear = nullptr;
    bool m_refreshing = false;
};

} // namespace

QWidget* createProductView(TfrmProduct* form)
{
    // A TfrmProduct_Pic is a TfrmProduct as well, so it is tested for first; the plain view would
    // accept it but show no category pages.
    if (auto* withPictures = qobject_cast<TfrmProduct_Pic*>(form))
        return new ProductPicView(withPictures);
    return new ProductView(form);
}

} // namespace masterdata::ui
