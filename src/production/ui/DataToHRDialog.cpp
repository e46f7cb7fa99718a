/*
 * Shows the form's database name and date range and runs its action on 确定. The form object holds
 * the values and does the work; the dialog copies its editors into it and follows its signals. It
 * keeps only a reference, so the form must outlive it.
 */
#include "production/ui/DataToHRDialog.h"

#include "core/DataModule.h"
#include "production/DataToHR.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace production::ui {

DataToHRDialog::DataToHRDialog(TfrmDataToHR& form, QWidget* parent) : QDialog(parent), m_form(form)
{
    setWindowTitle(form.caption());
    setObjectName(QStringLiteral("TfrmDataToHR"));
    auto* box = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    m_database = new QLineEdit(form.Database, this);
    m_database->setObjectName(QStringLiteral("edDatabase"));
    auto dateEdit = [this](const char* name, const QDate& date) {
        auto* e = new QDateEdit(date, this);
        e->setObjectName(QLatin1String(name));
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setCalendarPopup(true);
        return e;
    };
    m_start = dateEdit("dtStart", form.StartDate);
    m_end = dateEdit("dtEnd", form.EndDate);
    fields->addRow(QStringLiteral("工资系统数据库："), m_database);
    fields->addRow(QStringLiteral("开始日期："), m_start);
    fields->addRow(QStringLiteral("结束日期："), m_end);
    box->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("bbOK"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("bbCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    box->addLayout(buttons);

    // The form decides when 确定 is available; each change it reports updates the button.
    connect(&m_form, &TfrmDataToHR::changed, this, &DataToHRDialog::refresh);
    connect(&m_form, &TfrmDataToHR::focusEndDate, this, [this] { m_end->setFocus(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // bbOKClick takes no arguments, so the edited values must be in the form before the call.
        m_form.Database = m_database->text();
        m_form.StartDate = m_start->date();
        m_form.EndDate = m_end->date();
        bool done = false;
        try {
            done = m_form.bbOKClick();
        } catch (const std::exception& e) {
            // The exception is shown here and goes no further. done stays false, so the dialog
            // remains open with its input for another try.
            m_form.dm().prompt().error(QString::fromUtf8(e.what()));
        }
        refresh();
        if (done)
            accept();
    });
    // Sets the button's first state, as no changed signal has reached the dialog yet.
    refresh();
}

void DataToHRDialog::refresh() { m_ok->setEnabled(m_form.OkEnabled); }

} // namespace production::ui
