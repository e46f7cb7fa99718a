#include "framework/StepError.h"

#include "core/TranslateException.h"
#include "db/Connection.h"

namespace framework {

void ShowStepError(core::Prompter& prompter, const std::exception& e)
{
    const auto* dbe = dynamic_cast<const db::DbError*>(&e);
    if (dbe && dbe->connectionLost()) {
        prompter.message(dbe->message(), db::DbError::lostConnectionCaption(), core::Icon::Warning, core::Ok, core::Ok);
        return;
    }
    QString text = dbe ? dbe->message() : QString::fromUtf8(e.what());
    // The driver's words for a broken key, a missing value and the like
    // become the program's Chinese message; texts of our own stay as they are.
    if (dbe) {
        const core::TranslatedError t = core::TranslateException(text);
        if (t.show && !t.text.isEmpty())
            text = t.text;
    }
    if (text.trimmed().isEmpty())
        text = QStringLiteral("操作没有完成。");
    prompter.message(text, QStringLiteral("提示"), core::Icon::Error, core::Ok, core::Ok);
}

} // namespace framework
