#include "db/Statement.h"

#include <QSqlError>

namespace db {

namespace {

QString errorText(const QSqlError& e)
{
    QString t = e.databaseText().trimmed();
    return t.isEmpty() ? e.text().trimmed() : t;
}

} // namespace

Statement::Statement(Connection& c, const QString& sql) : m_c(c), m_sql(sql), m_q(c.database())
{
    m_q.setForwardOnly(true);
    m_q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!m_q.prepare(sql)) {
        const QString err = errorText(m_q.lastError());
        m_q.clear();
        throw DbError(err, sql);
    }
}

int Statement::exec(const PositionalParams& params)
{
    for (int i = 0; i < params.size(); ++i)
        m_q.bindValue(i, m_c.bindValue(params.at(i)));
    if (!m_q.exec()) {
        const QString err = errorText(m_q.lastError());
        m_q.finish();
        throw DbError(err, m_sql);
    }
    return m_q.numRowsAffected();
}

} // namespace db
