// The setup and cleanup tests of a ctest run's shared pool of PostgreSQL test
// schemas (fixtures/SchemaPool.h): "setup" installs the template from this
// build, "cleanup" drops every schema of the build folder's key.
#include "fixtures/SchemaPool.h"

#include <QApplication>
#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    try {
        if (what == QLatin1String("setup"))
            testsupport::schemapool::setUpShared();
        else if (what == QLatin1String("cleanup"))
            testsupport::schemapool::cleanUpShared();
        else {
            std::fprintf(stderr, "usage: %s setup | cleanup (ERP_TEST_POOL: the build folder's key)\n", argv[0]);
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(what), e.what());
        return 1;
    }
    return 0;
}
