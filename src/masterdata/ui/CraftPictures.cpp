// The picture page of the process instruction sheet: one tab per picture,
// the picture in a scroll box (double click enlarges it) and the picture
// menu while the sheet may be changed.
#include "masterdata/ui/RegisterWindows.h"

#include "framework/PicturePreview.h"
#include "framework/ui/Base2View.h"
#include "masterdata/Craft.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace masterdata::ui {

namespace {

// The form holds the pictures and which one is current; this page only mirrors them. Each user
// action goes through run() to the form, and refresh() then copies the form's state back into the
// widgets.
class CraftPicturesPage : public QWidget {
public:
    CraftPicturesPage(TfrmCraft* form, QWidget* parent) : QWidget(parent), m_form(form)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(2, 2, 2, 2);
        m_tabs = new QTabBar(this);
        m_tabs->setObjectName(QStringLiteral("TabSet1"));
        m_tabs->setShape(QTabBar::RoundedSouth);
        m_tabs->setExpanding(false);
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("ScrollBox1"));
        m_image = new QLabel(scroll);
        m_image->setObjectName(QStringLiteral("Image1"));
        m_image->setToolTip(QStringLiteral("双击可以放大"));
        m_image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // QLabel has no double-click signal, so the page watches the label's events in
        // eventFilter().
        m_image->installEventFilter(this);
        scroll->setWidget(m_image);
        scroll->setWidgetResizable(true);
        layout->addWidget(scroll, 1);
        layout->addWidget(m_tabs);

        // Each action is added to the page as well as the menu: the page makes its shortcut work
        // without the menu open, and the shortcut context limits it to focus within this page.
        auto action = [this](const QString& text, const QString& keys, void (TfrmCraft::*step)()) {
            auto* a = new QAction(text, this);
            a->setShortcut(QKeySequence(keys));
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            connect(a, &QAction::triggered, this, [this, step] { run(step); });
            addAction(a);
            m_menu.addAction(a);
            return a;
        };
        m_add = action(QStringLiteral("添加图片"), QStringLiteral("Ctrl+O"), &TfrmCraft::bbAddPicClick);
        m_delete = action(QStringLiteral("删除图片"), QStringLiteral("Ctrl+Alt+D"), &TfrmCraft::bbDelPicClick);
        m_saveAs = action(QStringLiteral("图片另存为"), QStringLiteral("Ctrl+Alt+S"), &TfrmCraft::bbPicSaveAsClick);
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
            if (m_form->pictureMenuEnabled())
                m_menu.exec(mapToGlobal(p));
        });
        // refresh() adds, removes and selects tabs itself. The flag keeps those signals from
        // reaching the form as if the user had chosen a picture.
        connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
            if (!m_refreshing)
                run([this, index] { m_form->TabSet1Change(index); });
        });
        connect(m_form, &TfrmCraft::picturesChanged, this, &CraftPicturesPage::refresh);
        connect(m_form, &TfrmCraft::buttonsChanged, this, &CraftPicturesPage::refresh);
        refresh();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The double click is acted on but not swallowed; the base class still decides what
        // happens to the event.
        if (watched == m_image && e->type() == QEvent::MouseButtonDblClick)
            run(&TfrmCraft::Image1DblClick);
        return QWidget::eventFilter(watched, e);
    }

private:
    void run(void (TfrmCraft::*step)())
    {
        run([this, step] { (m_form->*step)(); });
    }
    void run(const std::function<void()>& step)
    {
        // A refusal (Abort) ends quietly and other standard exceptions are shown, so neither
        // leaves the Qt slot. The refresh after it runs in each of these cases, which puts the tab
        // strip back on the form's picture when a change was refused.
        try {
            step();
        } catch (const db::Abort&) {
        } catch (const std::exception& e) {
            m_form->dm().prompt().error(QString::fromUtf8(e.what()));
        }
        refresh();
    }
    void refresh()
    {
        m_refreshing = true;
        const QStringList tabs = m_form->pictureTabs();
        // Existing tabs are reused: going from 4 pictures to 2 removes the last two tabs and
        // renames the rest, going from 2 to 4 renames two and adds two.
        while (m_tabs->count() > tabs.size())
            m_tabs->removeTab(m_tabs->count() - 1);
        for (int i = 0; i < tabs.size(); ++i) {
            if (i < m_tabs->count())
                m_tabs->setTabText(i, tabs.at(i));
            else
                m_tabs->addTab(tabs.at(i));
        }
        // A negative index means the form has no current picture, and the strip's selection is
        // then left alone.
        if (m_form->currentPicture() >= 0)
            m_tabs->setCurrentIndex(m_form->currentPicture());
        m_refreshing = false;
        const bool any = m_form->hasPictures();
        m_tabs->setVisible(any);
        m_image->setVisible(any);
        const QImage image = framework::DecodePicture(m_form->pictureBytes());
        // The label is hidden when there are no pictures, so this text is seen for a picture whose
        // bytes do not decode.
        if (image.isNull())
            m_image->setText(QStringLiteral("无图片"));
        else
            m_image->setPixmap(QPixmap::fromImage(image));
        const bool menu = m_form->pictureMenuEnabled();
        m_add->setEnabled(menu);
        m_delete->setEnabled(menu && any);
        m_saveAs->setEnabled(menu && any);
    }

    TfrmCraft* m_form;
    QTabBar* m_tabs = nullptr;
    QLabel* m_image = nullptr;
    QMenu m_menu;
    QAction* m_add = nullptr;
    QAction* m_delete = nullptr;
    QAction* m_saveAs = nullptr;
    bool m_refreshing = false;
};

} // namespace

QWidget* createCraftView(TfrmCraft* form, QWidget* parent)
{
    auto* view = new framework::Base2View(form, parent);
    view->setSecondPage(new CraftPicturesPage(form, view));
    // The first page's caption is changed only if the view has a tab widget at all.
    if (view->pages())
        view->pages()->setTabText(0, QStringLiteral("工艺信息"));
    return view;
}

} // namespace masterdata::ui
