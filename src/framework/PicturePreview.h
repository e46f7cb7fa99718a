#pragma once
// TfrmPicPreview (Preview): a product, material or process-sheet picture at
// full size, with "另存为..." writing it in its own format. Pictures are the
// stored bytes of the chosen file; the format marker is 0 for a bitmap and 1
// for a JPEG, as the picture boxes of the calling windows keep it.

#include "core/Prompter.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace framework {

// The stored bytes tried as a bitmap first, then as a JPEG: 0 or 1.
int PictureFormatOf(const QByteArray& bytes);
// The picture of stored bytes, bitmap first, then JPEG; null when neither.
QImage DecodePicture(const QByteArray& bytes);

class TfrmPicPreview : public core::DialogForm {
public:
    TfrmPicPreview(const QByteArray& bytes, int formatMarker);
    TfrmPicPreview(const QImage& image, int formatMarker);

    QString dialogKind() const override { return QStringLiteral("PicPreview"); }
    QString caption() const override { return QStringLiteral("图片预览"); }

    const QImage& image() const { return m_image; }
    int formatMarker() const { return m_format; }

    // The window size: the picture plus its frame, cut to the screen less 60.
    QSize windowSize(const QSize& screen) const;
    // "另存为...": asks for a file, adds the format's extension unless the
    // name has it, writes the picture in its format. The path written, or
    // empty when cancelled or there is no picture. Throws on a write failure.
    QString N4Click(core::Prompter& prompter);
    // The file name the save uses for a chosen name.
    QString fileNameFor(const QString& chosen) const;
    void save(const QString& path) const;

private:
    QImage m_image;
    int m_format;
};

} // namespace framework
