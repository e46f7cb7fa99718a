/*
 * Decodes stored picture bytes, sizes the preview window and writes the picture to a file. The
 * format marker given at construction, not the bytes, picks the extension, the dialog filter and
 * the encoder, so N4Click, fileNameFor and save agree on the format.
 */
#include "framework/PicturePreview.h"

#include "db/Connection.h"

namespace framework {

int PictureFormatOf(const QByteArray& bytes)
{
    QImage bmp;
    // Whatever does not load as a bitmap gives 1, empty or unreadable bytes included.
    return bmp.loadFromData(bytes, "BMP") ? 0 : 1;
}

QImage DecodePicture(const QByteArray& bytes)
{
    QImage image;
    if (image.loadFromData(bytes, "BMP") || image.loadFromData(bytes, "JPEG"))
        return image;
    return {};
}

TfrmPicPreview::TfrmPicPreview(const QByteArray& bytes, int formatMarker)
    : m_image(DecodePicture(bytes)), m_format(formatMarker)
{
}

TfrmPicPreview::TfrmPicPreview(const QImage& image, int formatMarker) : m_image(image), m_format(formatMarker) {}

QSize TfrmPicPreview::windowSize(const QSize& screen) const
{
    // On a 1024 by 768 screen a picture 1200 wide and 500 high gives 964 by 531: only the width is
    // cut.
    int h = m_image.height() + 31;
    int w = m_image.width() + 12;
    if (h > screen.height() - 60)
        h = screen.height() - 60;
    if (w > screen.width() - 60)
        w = screen.width() - 60;
    return { w, h };
}

QString TfrmPicPreview::fileNameFor(const QString& chosen) const
{
    const QString ext = m_format == 1 ? QStringLiteral(".jpg") : QStringLiteral(".bmp");
    // The comparison ignores case: with marker 1, a.JPG stays as it is and a.png becomes
    // a.png.jpg.
    return chosen.toUpper().contains(ext.toUpper()) ? chosen : chosen + ext;
}

void TfrmPicPreview::save(const QString& path) const
{
    if (!m_image.save(path, m_format == 1 ? "JPEG" : "BMP"))
        throw db::DbError(QStringLiteral("图片不能保存到文件 %1。").arg(path));
}

QString TfrmPicPreview::N4Click(core::Prompter& prompter)
{
    if (m_image.isNull())
        return {};
    const QString filter =
        m_format == 1 ? QStringLiteral("JPEG图片 (*.jpg)") : QStringLiteral("位图 (*.bmp)");
    const QString chosen = prompter.saveFile(QStringLiteral("另存为..."), QString(), filter);
    if (chosen.isEmpty())
        return {};
    const QString path = fileNameFor(chosen);
    save(path);
    return path;
}

} // namespace framework
