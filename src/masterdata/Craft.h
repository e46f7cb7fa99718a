#pragma once
// TfrmCraft (工艺指导书, 614): process instruction sheets - per article and
// last the production steps with their requirements (page "工艺信息") and
// any number of pictures (page "图片", one tab per picture).
//
// Pictures are the chosen files' bytes, held with the sheet's other edits
// until 保存, which writes pictures, lines and sheet in one transaction (a
// failure leaves all three as they were and keeps the edits); 取消 drops
// them. Deleting a sheet deletes its pictures in the delete's transaction;
// declining the question keeps everything. Pictures are read only for a
// sheet with a key.

#include "framework/Base2_Page.h"

#include <QByteArray>
#include <QStringList>

namespace masterdata {

class TfrmCraft : public framework::TfrmBase2_Page {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 614;
    explicit TfrmCraft(core::TDM& dm, QObject* parent = nullptr);

    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void DataSource2DataChange() override;
    void setPage(int page) override;   // RzPageControl1Change
    void bbAddListClick() override;
    void Add_2Click() override;
    void bbSaveClick() override;
    void bbCancelClick() override;
    void bbAlldelClick() override;

    // ---- pictures (page 1) -----------------------------------------------------------
    // The current sheet's pictures, read once while closed.
    void LoadPictures();
    int pictureCount() const;
    int currentPicture() const;              // 0-based, -1 when none
    QStringList pictureTabs() const;         // "图片1", "图片2", ...
    void TabSet1Change(int index);
    // The shown picture's bytes as stored, and whether they are a JPEG (else a bitmap).
    QByteArray pictureBytes() const;
    bool pictureIsJpeg() const;
    // The picture menu is offered while the sheet may be changed.
    bool pictureMenuEnabled() const;
    // 删除图片 and 图片另存为, the tabs and the picture box: only with pictures.
    bool hasPictures() const { return pictureCount() > 0; }

    // 添加图片 (Ctrl+O): a chosen file; AddPicture with its bytes.
    void bbAddPicClick();
    // Appends a picture (pending until 保存); false when the bytes are no picture.
    bool AddPicture(const QByteArray& bytes);
    // 删除图片 (Ctrl+Alt+D): the current picture, pending until 保存.
    void bbDelPicClick();
    // 图片另存为 (Ctrl+Alt+S): the shown picture in its own format.
    void bbPicSaveAsClick();
    // Double click: the picture at full size (when at least 5 pixels high).
    void Image1DblClick();

Q_SIGNALS:
    void picturesChanged();

protected:
    void writeBill() override;

private:
    bool sheetRefusal();
};

} // namespace masterdata
