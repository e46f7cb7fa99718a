/*
 * Gives the Qt application its last stage of error handling, its icon and Qt's Chinese texts. An
 * exception that escapes an event handler is caught in notify and goes through ShowUnhandled to
 * the prompter or, while there is no data module with one, to the log. LoadChineseTranslations
 * must run after the application object is made, because the translator becomes its child.
 */
#include "core/ui/Application.h"

#include "core/DataModule.h"
#include "core/TranslateException.h"
#include "db/Dataset.h"

#include <QDebug>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace core {

void ShowUnhandled(const QString& message)
{
    if (TDM::hasInstance() && TDM::instance().prompter)
        ShowException(*TDM::instance().prompter, message);
    else
        qWarning().noquote() << message;
}

bool LoadChineseTranslations()
{
    // Set only after a successful load, so a call that failed can be repeated.
    static QTranslator* qt = nullptr;
    if (qt)
        return true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        delete t;
        qWarning().noquote() << "Qt's Chinese translations are missing in" << folder;
        return false;
    }
    QCoreApplication::installTranslator(t);
    qt = t;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    return true;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setWindowIcon(ProgramIcon());
}

QIcon ProgramIcon()
{
    QIcon made;
    for (const int side : { 16, 24, 32, 48, 64, 128 }) {
        QPixmap p(side, side);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF tile(0.5, 0.5, side - 1.0, side - 1.0);
        painter.setPen(QPen(QColor(12, 84, 96), side >= 32 ? 1.5 : 1.0));
        painter.setBrush(QColor(22, 128, 140));
        painter.drawRoundedRect(tile, side * 0.18, side * 0.18);
        QFont f;
        // The letter scales with the tile: side 16 gives 12 pixels (11.84 rounded), side 48 gives
        // 36 (35.52).
        f.setPixelSize(qRound(side * 0.74));
        f.setBold(true);
        painter.setFont(f);
        painter.setPen(Qt::white);
        painter.drawText(tile, Qt::AlignCenter, AppTitle.left(1));
        // The painter must let go of the pixmap before the icon takes it.
        painter.end();
        made.addPixmap(p);
    }
    return made;
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // An Abort ends the handler silently; the errors below are shown, and the event then counts as
    // not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (const db::Abort&) {
    } catch (const db::DbError& e) {
        ShowUnhandled(e.message());
    } catch (const std::exception& e) {
        ShowUnhandled(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace core
