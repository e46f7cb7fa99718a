#include "core/ui/Shadow.h"

#include "core/DataModule.h"
#include "core/Startup.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>

namespace core {

TfrmShadow::TfrmShadow(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setFixedSize(430, 250);
    setCursor(Qt::BusyCursor);
    auto label = [this](const QString& text, const QRect& r, int pt, bool bold, Qt::Alignment a) {
        auto* l = new QLabel(text, this);
        QFont f = l->font();
        f.setPointSize(pt);
        f.setBold(bold);
        l->setFont(f);
        l->setGeometry(r);
        l->setAlignment(a);
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        return l;
    };
    label(QStringLiteral("QZERP"), QRect(20, 16, 200, 28), 16, true, Qt::AlignLeft | Qt::AlignVCenter);
    m_productName = label(QString(), QRect(0, 70, 430, 44), 22, true, Qt::AlignCenter);
    m_version = label(QString(), QRect(0, 116, 430, 24), 11, false, Qt::AlignCenter);
    m_label1 = label(QStringLiteral("正在连接数据库...."), QRect(0, 190, 430, 24), 10, false, Qt::AlignCenter);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_progress = new QProgressBar(this);
    m_progress->setMaximum(1000);
    m_progress->setVisible(false);
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TfrmShadow::FormShow()
{
    m_productName->setText(AppTitle);
    m_version->setText(AppVersion);
}

void TfrmShadow::showEvent(QShowEvent* e)
{
    FormShow();
    QWidget::showEvent(e);
}

void TfrmShadow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(32, 88, 150));
    g.setColorAt(1, QColor(12, 40, 80));
    p.fillRect(rect(), g);
    p.setPen(QColor(255, 255, 255, 90));
    p.drawLine(20, 170, width() - 20, 170);
}

void TfrmShadow::ShowProgress(const QString& text, int step, int n)
{
    // One repaint with the bar advanced the whole way: the splash shows
    // while the real work of the start runs, it never waits for itself.
    m_label1->setText(text);
    m_progress->setValue(qMin(m_progress->maximum(), m_progress->value() + step * (n + 1)));
    show();
    // The window system maps and exposes the window through events: handled
    // here, the splash is painted also while the start then waits in one
    // statement (input waits for the window that will take it).
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}

QString TfrmShadow::labelText() const { return m_label1->text(); }

} // namespace core
