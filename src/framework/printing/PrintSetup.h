#pragma once
// The print setup of one report (TfrmPrintSetup without its widgets): the
// columns, the four title boxes, paper, margins and switches of N + ".dat",
// read with the window's own defaults, saved in the window's order, and
// previewed through N + ".tmp". The Qt dialog edits this model.

#include "framework/printing/PrintSettings.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace core {
class TDM;
}

namespace printing {

struct PaperEntry {
    QString name;
    int number = 0;        // the printer's paper number; 0 for the custom entry
    int width = 0;         // 0.1 mm
    int height = 0;
};

class PrintSetupModel {
public:
    explicit PrintSetupModel(core::TDM& dm);

    QString reportName() const { return m_name; }
    // Opening: everything from N + ".dat" with the window's defaults.
    void load();
    // "初始设置": the defaults of a report never set up (nothing written).
    void loadDefaults();
    // "初始化": the column list rebuilt from the print dataset.
    void initColumnsFromDataset();

    // "确定": saves into N + ".dat".
    void saveDat();
    // Saves into file (the window's order: columns, titles, page).
    void save(const QString& file) const;
    // "预览": saves into N + ".tmp", turns PreviewFromSetup on and previews;
    // the print removes the .tmp and turns the flag off again.
    void preview();

    // Columns, titles (lines1 header box, lines2 footer box, ATS_0, BTS_0 and
    // their fonts) and page, as edited.
    PrintSettings settings;

    // Papers: the custom entry (stored size) first, then the printer's, at
    // most 255 entries in all. selectedPaper() is the entry named by
    // DefaultPaperName, else the custom one.
    void setPrinterPapers(const std::vector<PaperEntry>& papers);
    const std::vector<PaperEntry>& papers() const { return m_papers; }
    int selectedPaper() const;

    // Field chooser: the master dataset's field names, and the title text with
    // the chosen names appended ("A+Space(50)+B").
    QStringList masterFields() const;
    static QString appendFields(const QString& text, const QStringList& names);

    // Units of the window: centimetres with two decimals.
    static QString cmText(int tenths, int per);          // "%.2f" of tenths / per
    static bool paperFromCm(const QString& text, int& tenthMM);   // × 100
    static bool marginFromCm(const QString& text, int& mm);       // × 10

private:
    void columnsFromDataset();
    core::TDM& m_dm;
    QString m_name;
    std::vector<PaperEntry> m_papers;
};

} // namespace printing
