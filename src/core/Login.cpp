/*
 * Checks a typed user id and password against the UserInfo table and prepares what depends on the
 * user. A log-in click enciphers the password, lets CheckLogin find the row through UserRow and
 * load the user's flags into the shared TDM, then replaces the typed id by its stored spelling and
 * saves it to the settings file. SetUserConfigFile builds its path from that CurrentUserId, so it
 * has to run after the id is set. The date and folder helpers stand apart from this.
 */
#include "core/Login.h"
#include "core/ServiceUtil.h"

#include "core/DESCrypt.h"
#include "core/Settings.h"
#include "db/IniFile.h"

#include <QDir>
#include <QStandardPaths>

namespace core {

QString EncryptPassword(const TDM& dm, const QString& plain)
{
    return DESCrypt::DesEncryptToHex(plain, dm.secrets.TextKey);
}

QVariantMap UserRow(TDM& dm, const QString& userId)
{
    if (userId.isEmpty())
        return {};
    const auto rows = dm.conn().rows(QStringLiteral("SELECT * FROM UserInfo WHERE LOWER(UserId) = LOWER(:UserId)"),
                                     { { QStringLiteral("UserId"), userId } });
    for (const QVariantMap& r : rows)
        if (detail::column(r, QStringLiteral("UserId")).toString() == userId)
            return r;
    // With "Admin" and "ADMIN" both stored, typing "admin" brings two rows and no exact match, so
    // the result is empty. With only "Admin" stored, the single row is taken.
    return rows.size() == 1 ? rows.front() : QVariantMap();
}

bool CheckLogin(TDM& dm, const QString& userId, const QString& encPassword, QString* storedId)
{
    const QVariantMap row = UserRow(dm, userId);
    auto text = [&](const char* col) { return detail::column(row, QString::fromLatin1(col)).toString(); };
    auto flag = [&](const char* col) { return detail::toFlag(detail::column(row, QString::fromLatin1(col))); };
    // The row test comes first so that an unknown id fails whatever encPassword holds. Both sides
    // are enciphered text; nothing is deciphered to compare them.
    const bool ok = !row.isEmpty() && text("UserPassword") == encPassword;
    if (storedId)
        *storedId = ok ? text("UserId") : QString();
    dm.AutoOpenForm = text("AutoOpenForm");
    dm.ViewCustomers = text("ViewCustomers");
    dm.isCantViewPrice = flag("isCantViewPrice");
    dm.isCantChooseSizeType = flag("isCantChooseSizeType");
    dm.isViewSelf = flag("isViewSelf");
    // The fragment starts with AND, so it can only follow a condition already in a WHERE clause.
    // It compares Creator with the user's name, not the id, and is empty for a user who may see
    // other people's documents.
    dm.CreatorFilter = dm.isViewSelf ? QStringLiteral(" AND Creator = ") + db::quoted(text("UserName")) : QString();
    return ok;
}

QString LoadUserName(TDM& dm, const QString& userId)
{
    return dm.conn()
        .scalar(QStringLiteral("SELECT UserName FROM UserInfo WHERE UserId = :UserId"), { { QStringLiteral("UserId"), userId } })
        .toString();
}

bool ChangePassword(TDM& dm, const QString& userId, const QString& encNewPassword)
{
    try {
        // UserId is compared as spelled, unlike in UserRow, so the caller has to pass the stored
        // id. The result tells only whether the statement ran without an exception.
        dm.conn().exec(QStringLiteral("UPDATE UserInfo SET UserPassword = :newPW WHERE UserId = :id"),
                       { { QStringLiteral("newPW"), encNewPassword }, { QStringLiteral("id"), userId } });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void SetUserConfigFile(TDM& dm)
{
    const QString folder = dm.AppPath + QStringLiteral("UserConfig/");
    QDir().mkpath(folder);
    // The id names a file: separators and parent references must not lead
    // it out of the folder.
    QString name = dm.CurrentUserId;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    // These three would give no usable name of their own: an empty id becomes "_" and ".." becomes
    // "_..", before the extension is added.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_") + name;
    dm.UserConfigFile = folder + name + QStringLiteral(".qdx");
}

QDate FirstDayOfMonth(const QDate& d)
{
    return d.isValid() ? QDate(d.year(), d.month(), 1) : QDate::currentDate();
}

QDate LastDayOfMonth(const QDate& d)
{
    const QDate first = FirstDayOfMonth(d);
    // Going back one day from the next month's first gives the right length without a table: 10
    // February 2024 leads to 1 February, 1 March and then 29 February.
    return first.addMonths(1).addDays(-1);
}

int GetMonth(const QDate& d) { return d.month(); }

int GetYear(const QDate& d) { return d.year(); }

QString GetSpecialFolder(const QString& folderId)
{
    // Any id other than "Documents", in whatever case, means the desktop.
    const QStandardPaths::StandardLocation loc = folderId.compare(QLatin1String("Documents"), Qt::CaseInsensitive) == 0
        ? QStandardPaths::DocumentsLocation
        : QStandardPaths::DesktopLocation;
    QString path = QStandardPaths::writableLocation(loc);
    if (path.isEmpty() || !QDir(path).exists())
        path = QDir::homePath();
    return path;
}

TfrmLogin::TfrmLogin(TDM& dm) : m_dm(dm) { FormCreate(); }

void TfrmLogin::FormCreate()
{
    LoginTryCount = 0;
    ModalResult = Result::None;
}

void TfrmLogin::FormActivate()
{
    const QDate today = m_dm.clk().today();
    Label5 = QStringLiteral("%1年%2月%3日").arg(today.year()).arg(today.month()).arg(today.day());
    txtUserId = ReadUserSettings(m_dm.AppPath).UserId;
}

void TfrmLogin::BitBtnloginClick()
{
    m_dm.CurrentUserId = txtUserId.trimmed();
    const QString enc = EncryptPassword(m_dm, txtUserPW.trimmed());
    QString storedId;
    if (CheckLogin(m_dm, m_dm.CurrentUserId, enc, &storedId)) {
        // From here on the id is spelled as stored: rights, the user's name
        // and settings file are found by it whatever case was typed.
        m_dm.CurrentUserId = storedId;
        db::IniFile ini(SettingFile(m_dm.AppPath));
        try {
            ini.writeString(UserSettingSection, QStringLiteral("UserID"), m_dm.CurrentUserId);
        } catch (const std::exception&) {
            // A read-only program folder must not keep a good user out.
        }
        ModalResult = Result::Ok;
        return;
    }
    m_dm.prompt().message(QStringLiteral("请重新输入密码，密码的字母必须使用正确的大小写！"), AppTitle, Icon::Error, Ok, Ok);
    // The first two failures leave ModalResult at None, so the dialog stays open; the third makes
    // it Cancel. The count restarts only in FormCreate.
    if (++LoginTryCount >= 3)
        ModalResult = Result::Cancel;
}

} // namespace core
