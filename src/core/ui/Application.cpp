#include "core/ui/Application.h"

#include "core/DataModule.h"
#include "core/TranslateException.h"
#include "db/Dataset.h"

#include <QDebug>

namespace core {

void ShowUnhandled(const QString& message)
{
    if (TDM::hasInstance() && TDM::instance().prompter)
        ShowException(*TDM::instance().prompter, message);
    else
        qWarning().noquote() << message;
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
