#pragma once
// The template designer: the bands of the design one under another; text and
// line objects added, moved, resized and edited (text or expression, font,
// frame, alignment); saved through the data module's designer save.

#include "framework/printing/ReportDesign.h"

#include <QDialog>

class QGraphicsScene;
class QGraphicsView;
class QPlainTextEdit;
class QComboBox;
class QCheckBox;
class QPushButton;

namespace core {
class TDM;
}

namespace printing::ui {

class DesignItem;

class TfrmReportDesigner : public QDialog {
    Q_OBJECT
public:
    TfrmReportDesigner(core::TDM& dm, DesignSession session, QWidget* parent = nullptr);
    bool save();

private:
    void buildScene();
    void addObject(ObjectType type);
    void removeSelected();
    void selectionChanged();
    void applyEdits();
    void syncToModel();
    DesignItem* selected() const;
    int bandAt(double y) const;

    core::TDM& m_dm;
    DesignSession m_session;
    QGraphicsScene* m_scene;
    QGraphicsView* m_view;
    QPlainTextEdit* m_text;
    QComboBox* m_align;
    QCheckBox* m_frame;
    QCheckBox* m_wrap;
    QPushButton* m_font;
    std::vector<double> m_bandTops;
    bool m_loading = false;
};

} // namespace printing::ui
