/*
 * Keeps a non-owning pointer to the current TDM and gives checked access to its services: instance
 * and prompt throw std::logic_error when unset, conn throws DbError.
 */
#include "core/DataModule.h"

namespace core {

namespace {
TDM* g_instance = nullptr;
}

TDM::TDM() : m_systemClock(std::make_unique<SystemClock>())
{
    clock = m_systemClock.get();
}

TDM::~TDM()
{
    // Destroying a TDM that is not the registered one must leave the registration alone.
    if (g_instance == this)
        g_instance = nullptr;
}

TDM& TDM::instance()
{
    if (!g_instance)
        throw std::logic_error("TDM has not been created");
    return *g_instance;
}

bool TDM::hasInstance() { return g_instance != nullptr; }

void TDM::setInstance(TDM* dm) { g_instance = dm; }

void TDM::adoptConnection(std::unique_ptr<db::Connection> c)
{
    // Destroys any connection adopted earlier, so references obtained from conn before this call
    // must not be used afterwards.
    m_ownedConnection = std::move(c);
    ADOConnection1 = m_ownedConnection.get();
}

db::Connection& TDM::conn() const
{
    if (!ADOConnection1)
        throw db::DbError(QStringLiteral("数据库未连接"));
    return *ADOConnection1;
}

Prompter& TDM::prompt() const
{
    if (!prompter)
        throw std::logic_error("TDM has no prompter");
    return *prompter;
}

const Clock& TDM::clk() const { return *clock; }

} // namespace core
