#pragma once
// One terminal row for tests, built up from a network terminal on 127.0.0.1:4370 with
// number 1, password 0 and listed; each test changes only what it is about. Gives the
// ten columns to store (CihazFields) or the row as read back (CihazRecord).
#include "talvor/records.h"

#include <QString>

#include <cstdint>

namespace testsupport {

class TerminalRow {
public:
    explicit TerminalRow(const QString &name = QString())
    {
        f_.cihazNo = QStringLiteral("1");
        f_.cihazAd = name;
        f_.bagTur = talvor::bagTurNetwork();
        f_.ip = QStringLiteral("127.0.0.1");
        f_.port = QStringLiteral("4370");
        f_.sifre = QStringLiteral("0");
        f_.goster = QStringLiteral("1");
    }

    TerminalRow &number(int32_t n) { return number(QString::number(n)); }
    TerminalRow &number(const QString &text) { return set(f_.cihazNo, text); }
    TerminalRow &ip(const QString &address) { return set(f_.ip, address); }
    TerminalRow &port(uint16_t p) { return port(QString::number(p)); }
    TerminalRow &port(const QString &text) { return set(f_.port, text); }
    TerminalRow &password(int32_t p) { return password(QString::number(p)); }
    TerminalRow &password(const QString &text) { return set(f_.sifre, text); }
    TerminalRow &com(const QString &comNo) { return set(f_.comNo, comNo); }
    TerminalRow &baud(const QString &baudRate) { return set(f_.baudRate, baudRate); }
    TerminalRow &file(const QString &path) { return set(f_.veriYolu, path); }
    TerminalRow &goster(const QString &text) { return set(f_.goster, text); }
    TerminalRow &hidden() { return goster(QStringLiteral("0")); }
    // A serial terminal: no address, port or password.
    TerminalRow &serial(const QString &comNo, const QString &baudRate)
    {
        f_.bagTur = talvor::bagTurSerial();
        f_.ip.clear();
        f_.port.clear();
        f_.sifre.clear();
        return com(comNo).baud(baudRate);
    }

    talvor::CihazFields fields() const { return f_; }
    operator talvor::CihazFields() const { return f_; }

    // The row as the database reads it back (no ID).
    talvor::CihazRecord record() const
    {
        talvor::CihazRecord r;
        r.cihazNo = talvor::toInt32(f_.cihazNo);
        r.cihazNoText = f_.cihazNo;
        r.cihazAd = f_.cihazAd;
        r.bagTur = f_.bagTur;
        r.comNo = f_.comNo;
        r.baudRate = f_.baudRate;
        r.ip = f_.ip;
        r.port = talvor::toInt32(f_.port);
        r.portText = f_.port;
        r.sifre = talvor::toInt32(f_.sifre);
        r.sifreText = f_.sifre;
        r.veriYolu = f_.veriYolu;
        r.goster = f_.goster;
        return r;
    }

private:
    TerminalRow &set(QString &field, const QString &value)
    {
        field = value;
        return *this;
    }
    talvor::CihazFields f_;
};

} // namespace testsupport
