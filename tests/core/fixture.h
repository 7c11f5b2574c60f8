#pragma once
// The store's suites: the shared temporary database and one complete terminal row.
#include "../support/databasetest.h"
#include "../support/terminalrow.h"

namespace talvor::test {

class DbFixture : public testsupport::DatabaseTest {
protected:
    static CihazFields device(const QString &name, const QString &goster = QStringLiteral("1"))
    {
        return testsupport::TerminalRow(name)
            .com(QStringLiteral("Com1"))
            .baud(QStringLiteral("9600"))
            .file(QStringLiteral("/tmp/log.txt"))
            .goster(goster);
    }
};

} // namespace talvor::test
