#include "db/Statement.h"

#include "db/StatementError.h"

#include <QSqlError>

namespace db {

// Failures are worded as on every other path, so that a lost session shows
// the lost-connection message rather than the driver's words.
Statement::Statement(Connection& c, const QString& sql) : m_c(c), m_sql(sql), m_q(c.database())
{
    m_q.setForwardOnly(true);
    m_q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!m_q.prepare(sql)) {
        const QSqlError err = m_q.lastError();
        m_q.clear();
        throw statementError(c.database(), err, sql);
    }
}

int Statement::exec(const PositionalParams& params)
{
    for (int i = 0; i < params.size(); ++i)
        m_q.bindValue(i, m_c.bindValue(params.at(i)));
    if (!m_q.exec()) {
        const QSqlError err = m_q.lastError();
        m_q.finish();
        throw statementError(m_c.database(), err, m_sql);
    }
    return m_q.numRowsAffected();
}

} // namespace db
