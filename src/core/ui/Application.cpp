#include "core/ui/Application.h"

#include "core/DataModule.h"
#include "core/TranslateException.h"
#include "db/Dataset.h"

#include <QDebug>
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

bool Application::notify(QObject* receiver, QEvent* event)
{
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
