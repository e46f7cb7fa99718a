// The product window's pictures: a box under the category tree and a box on
// the detail page with 添加 and 删除, each with a strip of numbered tabs shown
// when the product has more than one picture. A double click enlarges.
#include "masterdata/ui/RegisterWindows.h"

#include "framework/PicturePreview.h"
#include "framework/ui/SideListView.h"
#include "masterdata/Products.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace masterdata::ui {

namespace {

// One picture box with its strip of tabs.
class PictureBox : public QWidget {
public:
    PictureBox(TfrmProduct* form, const QString& imageName, const QString& stripName, QSize size, QWidget* parent)
        : QWidget(parent), m_form(form)
    {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        m_image = new QLabel(this);
        m_image->setObjectName(imageName);
        m_image->setToolTip(QStringLiteral("双击可以放大"));
        m_image->setAlignment(Qt::AlignCenter);
        m_image->setFrameShape(QFrame::StyledPanel);
        m_image->setFixedSize(size);
        m_image->installEventFilter(this);
        m_strip = new QTabBar(this);
        m_strip->setObjectName(stripName);
        m_strip->setShape(QTabBar::RoundedSouth);
        m_strip->setExpanding(false);
        v->addWidget(m_image);
        v->addWidget(m_strip);
        connect(m_strip, &QTabBar::currentChanged, this, [this](int index) {
            if (!m_refreshing)
                run([this, index] { m_form->TabSetChange(index); });
        });
    }

    void refresh()
    {
        m_refreshing = true;
        const int count = m_form->pictureCount();
        while (m_strip->count() > count)
            m_strip->removeTab(m_strip->count() - 1);
        while (m_strip->count() < count)
            m_strip->addTab(QString::number(m_strip->count() + 1));
        if (count > 0)
            m_strip->setCurrentIndex(m_form->currentPictureIndex());
        m_strip->setVisible(count > 1);
        m_refreshing = false;
        const QImage image = framework::DecodePicture(m_form->currentPicture());
        if (image.isNull()) {
            m_image->setPixmap(QPixmap());
            m_image->setText(QStringLiteral("无图片"));
        } else {
            m_image->setPixmap(QPixmap::fromImage(image).scaled(m_image->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                                                Qt::SmoothTransformation));
        }
    }

    void run(const std::function<void()>& step);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_image && e->type() == QEvent::MouseButtonDblClick)
            run([this] { m_form->ImageDblClick(); });
        return QWidget::eventFilter(watched, e);
    }

public:
    std::function<void()> refreshAll;

private:
    TfrmProduct* m_form;
    QLabel* m_image = nullptr;
    QTabBar* m_strip = nullptr;
    bool m_refreshing = false;
};

void PictureBox::run(const std::function<void()>& step)
{
    try {
        step();
    } catch (const db::Abort&) {
    } catch (const std::exception& e) {
        m_form->dm().prompt().error(QString::fromUtf8(e.what()));
    }
    if (refreshAll)
        refreshAll();
}

class ProductView : public framework::SideListView {
public:
    explicit ProductView(TfrmProduct* form) : framework::SideListView(form, form), m_product(form)
    {
        // Under the tree: the side box.
        if (auto* splitter = tree() ? qobject_cast<QSplitter*>(tree()->parentWidget()) : nullptr) {
            auto* side = new QWidget;
            auto* v = new QVBoxLayout(side);
            v->setContentsMargins(0, 0, 0, 0);
            v->addWidget(tree(), 1);   // leaves the splitter
            m_side = new PictureBox(form, QStringLiteral("Image2"), QStringLiteral("TabSet2"), QSize(196, 150), side);
            v->addWidget(m_side);
            splitter->insertWidget(0, side);
            splitter->setSizes({ 200, 700 });
        }
        // Beside the detail editors: the detail box with its buttons.
        if (pages() && pages()->count() > 1) {
            QWidget* record = pages()->widget(1);
            const QString caption = pages()->tabText(1);
            auto* page = new QWidget;
            auto* h = new QHBoxLayout(page);
            h->setContentsMargins(0, 0, 0, 0);
            pages()->removeTab(1);
            h->addWidget(record, 1);
            auto* right = new QWidget(page);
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
            h->addWidget(right);
            pages()->insertTab(1, page, caption);
            connect(m_add, &QPushButton::clicked, this, [this] { m_detail->run([this] { m_product->SpeedButton1Click(); }); });
            connect(m_delete, &QPushButton::clicked, this, [this] { m_detail->run([this] { m_product->SpeedButton2Click(); }); });
        }
        for (PictureBox* box : { m_side, m_detail })
            if (box)
                box->refreshAll = [this] { refreshPictures(); };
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

} // namespace

QWidget* createProductView(TfrmProduct* form)
{
    return new ProductView(form);
}

} // namespace masterdata::ui
