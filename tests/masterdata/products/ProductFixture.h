#pragma once
// What the product window tests share: a small picture in a given format
// and colour, and categories added by number, name and parent.

#include "masterdata/MasterFixture.h"

#include <QBuffer>
#include <QImage>

namespace producttest {

inline QByteArray picture(const char* format, Qt::GlobalColor colour = Qt::red)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

class ProductFixture : public mastertest::MasterFixture {
protected:
    int addType(const QString& no, const QString& name, int parent = 0)
    {
        db.conn().exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName, ParentID) VALUES (:n, :m, :p)"),
                       { { QStringLiteral("n"), no }, { QStringLiteral("m"), name }, { QStringLiteral("p"), parent } });
        return db.conn().scalar(QStringLiteral("SELECT MAX(TypeID) FROM ProductType")).toInt();
    }
};

} // namespace producttest
