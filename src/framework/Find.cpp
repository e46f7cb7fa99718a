/*
 * Searches a dataset row by row for a text and leaves the match as the current row. FormActivate
 * builds two parallel field lists and restores the previous search; FindClick saves the search
 * first, then walks towards the last row. LastFind hands out one static record, so the search
 * outlives the dialog object.
 */
#include "framework/Find.h"

#include "core/DataModule.h"
#include "db/Dataset.h"

#include <QStringEncoder>

namespace framework {

LastFindRecord& LastFind()
{
    static LastFindRecord record;
    return record;
}

QString CutToAnsiBytes(const QString& text, int maxBytes)
{
    QStringEncoder gbk("GBK");
    int bytes = 0;
    int end = 0;
    while (end < text.size()) {
        // A surrogate pair is measured and taken as one step of two units, so the cut cannot split
        // it.
        const int len = (end + 1 < text.size() && text.at(end).isHighSurrogate()) ? 2 : 1;
        const int size = int(QByteArray(gbk.encode(text.mid(end, len))).size());
        // With maxBytes 3 and two Chinese characters, the first brings bytes to 2, the second
        // would make 4, and only the first is kept.
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end += len;
    }
    return text.left(end);
}

TfrmFind::TfrmFind(core::TDM& dm, db::Dataset* searched) : m_dm(dm), m_ds(searched) {}

void TfrmFind::FormActivate()
{
    fieldCaptions.clear();
    fieldNames.clear();
    if (m_ds) {
        for (int i = 0; i < m_ds->fieldCount(); ++i) {
            const db::FieldDef& f = m_ds->fieldAt(i);
            if (f.tag != 0)
                continue;
            fieldCaptions << f.label();
            fieldNames << f.name;
        }
    }
    const LastFindRecord& last = LastFind();
    fieldIndex = last.FieldIndex;
    text = last.Text;
    wholeWord = last.WholeWord;
    fromFirst = last.FromFirst;
}

bool TfrmFind::FindClick()
{
    const QString wanted = text.trimmed();
    LastFindRecord& last = LastFind();
    last.FieldIndex = fieldIndex;
    last.OperatorIndex = 0;
    // Only the remembered text is cut; this search still compares the full wanted text.
    last.Text = CutToAnsiBytes(wanted, 100);
    last.WholeWord = wholeWord;
    last.FromFirst = fromFirst;
    // fieldIndex may come from a search on a dataset with more fields, so it is checked against
    // the current list before use.
    if (wanted.isEmpty() || !m_ds || !m_ds->active() || fieldIndex < 0 || fieldIndex >= fieldNames.size())
        return false;

    const QString field = fieldNames.at(fieldIndex);
    bool found = false;
    m_ds->disableControls();
    try {
        if (fromFirst)
            m_ds->first();
        while (!m_ds->isEmpty()) {
            const QString v = m_ds->asString(field);
            if (wholeWord ? v == wanted : v.contains(wanted, Qt::CaseSensitive)) {
                found = true;
                break;
            }
            // Stopping on the last row instead of stepping past it leaves a row current when
            // nothing matches.
            if (m_ds->recNo() >= m_ds->recordCount())
                break;
            m_ds->next();
        }
    } catch (...) {
        m_ds->enableControls();
        throw;
    }
    m_ds->enableControls();
    if (!found)
        m_dm.prompt().message(QStringLiteral("查询已到达数据结尾部分，未找到查找内容！"), core::AppTitle,
                              core::Icon::Information, core::Ok, core::Ok);
    return found;
}

} // namespace framework
