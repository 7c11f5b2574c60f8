// Database's calls on PERSONEL, and PersonnelWriter.
#include "personel.h"

#include "connection.h"
#include "talvor/database.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <array>

namespace talvor {

namespace {

// The row identity is read by position, because every statement passed here selects it first. The
// other columns are read by name, because a file's SELECT * returns them in whatever order its
// table has. The flag must match the statement that was run: without enrollment, PIZI and SIFRE
// are not in the result and stay unset in the record.
PersonelRecord fromQuery(const QSqlQuery &q, bool withEnrollment, const SecretStore &secrets)
{
    PersonelRecord r;
    r.rowId = q.value(0).toLongLong();
    r.krtNo = toText(q.value(QStringLiteral("KRTNO")));
    r.ad = toText(q.value(QStringLiteral("AD")));
    r.durum = toText(q.value(QStringLiteral("DURUM")));
    r.fNumber = toText(q.value(QStringLiteral("FNUMBER")));
    r.prvl = toText(q.value(QStringLiteral("PRVL")));
    if (!withEnrollment)
        return r;
    // A Null leaves the field unset, so it stays distinct from a stored empty text.
    const QVariant pizi = q.value(QStringLiteral("PIZI"));
    if (!pizi.isNull())
        r.pizi = pizi.toString();
    const QVariant sifre = q.value(QStringLiteral("SIFRE"));
    if (!sifre.isNull()) {
        // A password that cannot be revealed does not fail the read: the record is still returned,
        // with sifreUnreadable set.
        const RevealedValue secret = secrets.reveal(sifre.toString());
        r.sifreUnreadable = secret.damaged;
        r.sifre = secret.value;
    }
    return r;
}

// Shared by the inserts and by PersonnelWriter's update, so a password is protected on each of
// these paths. An unset one becomes Null.
QVariant protectedSifre(const PersonelRecord &r, const store::Connection &c)
{
    return r.sifre ? c.protectedValue(*r.sifre) : store::nullText();
}

// The insert's seven columns in order.
std::array<QVariant, 7> rowValues(const PersonelRecord &r, const store::Connection &c)
{
    // insertMany's seven arrays rely on this same order, so a change here has to be made in both
    // statements.
    return {r.krtNo,
            r.ad,
            r.durum,
            store::nullableText(r.pizi),
            protectedSifre(r, c),
            store::textOrNull(r.fNumber),
            store::textOrNull(r.prvl)};
}

// Values are added by position. Qt starts the positions over after each exec, so one prepared
// insert can be bound again for the next row.
void bindRow(QSqlQuery &q, const PersonelRecord &r, const store::Connection &c)
{
    for (const QVariant &v : rowValues(r, c))
        q.addBindValue(v);
}

// One element of a text array literal: Null where the driver would bind Null (a null text
// too), any other text quoted.
void appendElement(QString &array, const QVariant &v)
{
    // Only the unquoted word means Null in an array literal. A person named NULL is written in
    // quotes and stays text.
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull())) {
        array += QStringLiteral("NULL");
        return;
    }
    const QString text = v.toString();
    // Quotes keep commas, braces and empty text as part of the element.
    array += u'"';
    if (!text.contains(u'"') && !text.contains(u'\\')) {
        array += text; // the usual case: templates, numbers, names
    } else {
        // Quotes and backslashes each get a backslash in front: a"b\c is written as "a\"b\\c".
        for (const QChar ch : text) {
            if (ch == u'"' || ch == u'\\')
                array += u'\\';
            array += ch;
        }
    }
    array += u'"';
}

// The rows into PERSONEL, insertManyRows to a statement (the server's form), in order.
Result<> insertOnServer(const QSqlDatabase &db, const store::Connection &c, const QList<PersonelRecord> &rows)
{
    QSqlQuery q(db);
    if (!q.prepare(c.text(store::personel::insertMany)))
        return c.failure(q);
    // With 2500 rows the statement runs three times, for rows 0-999, 1000-1999 and 2000-2499. The
    // last, shorter batch needs no other statement, since only the arrays' length changes. An
    // empty list runs nothing. The batches are atomic only through the caller's transaction.
    for (qsizetype start = 0; start < rows.size(); start += store::personel::insertManyRows) {
        const qsizetype end = std::min<qsizetype>(start + store::personel::insertManyRows, rows.size());
        std::array<QString, 7> arrays;
        for (QString &a : arrays)
            a += u'{';
        for (qsizetype i = start; i < end; ++i) {
            const std::array<QVariant, 7> values = rowValues(rows.at(i), c);
            // Rows are turned into columns here. Element i - start of each array belongs to the
            // same row, so a Null must be appended too; leaving it out would shift the later
            // values onto other people's rows.
            for (std::size_t k = 0; k < arrays.size(); ++k) {
                if (i > start)
                    arrays[k] += u',';
                appendElement(arrays[k], values[k]);
            }
        }
        for (std::size_t k = 0; k < arrays.size(); ++k) {
            arrays[k] += u'}';
            // Binding by index replaces the previous batch's array.
            q.bindValue(int(k), arrays[k]);
        }
        if (!q.exec())
            return c.failure(q);
    }
    return Ok;
}

} // namespace

// The visitor never stops the walk, so success means the full list. A read that fails midway
// returns the error and drops the rows gathered so far.
Result<QList<PersonelRecord>> Database::personnel()
{
    QList<PersonelRecord> rows;
    Result<> read = forEachPersonnel([&](const PersonelRecord &r) {
        rows.append(r);
        return true;
    });
    if (!read)
        return Failure(read.error());
    return rows;
}

// Rows come in insertion order, one at a time. A visitor that returns false ends the walk early,
// which still counts as success.
Result<> Database::forEachPersonnel(const std::function<bool(const PersonelRecord &)> &visit, bool withEnrollment)
{
    QSqlQuery q(connection());
    // Forward-only keeps Qt from caching rows already visited, which matters with templates in
    // them.
    q.setForwardOnly(true);
    if (!q.exec(store_->text(withEnrollment ? store::personel::all : store::personel::allWithoutEnrollment)))
        return store_->failure(q);
    while (q.next()) {
        if (!visit(fromQuery(q, withEnrollment, store_->secrets())))
            break;
    }
    // next() returns false both at the end and on an error; only lastError() tells them apart.
    if (q.lastError().isValid())
        return store_->failure(q);
    return Ok;
}

// Adds a row even when the card already has one, since PERSONEL has no unique key.
// PersonnelWriter::replace is the call that looks for an existing enrollment.
Result<> Database::insertPersonnel(const PersonelRecord &r)
{
    QSqlQuery q(connection());
    q.prepare(store_->text(store::personel::insert));
    bindRow(q, r, *store_);
    if (!q.exec())
        return store_->failure(q);
    return Ok;
}

Result<> Database::insertPersonnel(const QList<PersonelRecord> &rows)
{
    // One statement per row costs a disk sync each: tens of seconds for a full terminal.
    ScopedTransaction transaction(*this);
    if (!transaction.isActive())
        return transaction.begun();
    // unnest with array parameters is the server's syntax; a file takes the rows one by one
    // through a single prepared insert.
    if (store_->engine() == store::Engine::Postgres) {
        if (Result<> stored = insertOnServer(connection(), *store_, rows); !stored)
            return stored;
        return transaction.commit();
    }
    QSqlQuery q(connection());
    if (!q.prepare(store_->text(store::personel::insert)))
        return store_->failure(q);
    for (const PersonelRecord &r : rows) {
        bindRow(q, r, *store_);
        if (!q.exec())
            return store_->failure(q);
    }
    q.finish();
    return transaction.commit();
}

// Removes the card's rows for all backup numbers. A card with no rows is not an error.
Result<> Database::deletePersonnel(const QString &krtNo)
{
    QSqlQuery q(connection());
    q.prepare(store_->text(store::personel::removeCard));
    q.addBindValue(krtNo);
    if (!q.exec())
        return store_->failure(q);
    return Ok;
}

Result<> Database::updatePersonnel(const QString &oldKrtNo, const QString &krtNo, const QString &durum,
                                   const QString &ad)
{
    const QSqlDatabase db = connection();
    // The protection of legacy values and the change go in together or not at all.
    ScopedTransaction transaction(*this);
    if (!transaction.isActive())
        return transaction.begun();
    // These rows are being written: legacy plain values are protected now.
    QSqlQuery s(db);
    // This must run before updateCard: the rows are found by the old number, which they no longer
    // carry once it changes.
    s.prepare(store_->text(store::personel::passwordsOfCard));
    s.addBindValue(oldKrtNo);
    if (!s.exec())
        return store_->failure(s);
    QSqlQuery u(db);
    if (!u.prepare(store_->text(store::personel::setPassword)))
        return store_->failure(u);
    while (s.next()) {
        const QString stored = toText(s.value(1));
        // Protecting a value twice would wrap its protected form, and one reveal would no longer
        // give the password.
        if (stored.isEmpty() || SecretStore::isProtected(stored))
            continue;
        // The write happens while s is still reading, but it changes SIFRE alone and not KRTNO,
        // which s selects by.
        u.addBindValue(store_->secrets().protect(stored));
        u.addBindValue(s.value(0));
        if (!u.exec())
            return store_->failure(u);
    }
    s.finish();
    QSqlQuery q(db);
    q.prepare(store_->text(store::personel::updateCard));
    q.addBindValue(krtNo);
    q.addBindValue(durum);
    q.addBindValue(ad);
    // The last value is the WHERE: all rows of the old number get the same new number, status and
    // name.
    q.addBindValue(oldKrtNo);
    if (!q.exec())
        return store_->failure(q);
    return transaction.commit();
}

// A constructor cannot return a Result, so a failed start is kept in begun_ and commit() reports
// it.
PersonnelWriter::PersonnelWriter(Database &db)
    : connection_(db.store()),
      transaction_(connection_),
      find_(connection_.database()),
      update_(connection_.database()),
      insert_(connection_.database()),
      prune_(connection_.database())
{
    if (!transaction_.isActive()) {
        begun_ = transaction_.begun();
        return;
    }
    // Without it every replacement would scan the whole table.
    QSqlQuery index(connection_.database());
    // Created inside the transaction, so a rollback takes a newly made index away as well.
    if (!index.exec(connection_.text(store::personel::enrollmentIndex))) {
        begun_ = connection_.failure(index);
        return;
    }
    const bool ok = find_.prepare(connection_.text(store::personel::findEnrollment))
                    && update_.prepare(connection_.text(store::personel::replaceEnrollment))
                    && insert_.prepare(connection_.text(store::personel::insert))
                    && prune_.prepare(connection_.text(store::personel::pruneEnrollment));
    if (!ok)
        begun_ = Failure(
            QStringLiteral("Veritabanı işlemi hazırlanamadı: %1").arg(connection_.database().lastError().text()));
}

PersonnelWriter::~PersonnelWriter() = default;

// Keeps the reason in writes_. From then on replace() refuses every record, and commit() rolls
// back and returns this first failure.
Result<> PersonnelWriter::fail(const QSqlQuery &query)
{
    writes_ = connection_.failure(query);
    return writes_;
}

// Updates the oldest row with the same card and backup number, so its identity and place in the
// list stay, and inserts when there is none. If rows 4, 9 and 12 match, row 4 is updated and 9 and
// 12 are deleted.
Result<> PersonnelWriter::replace(const PersonelRecord &r)
{
    if (!isActive() || !writes_)
        return Failure(QStringLiteral("Personel kayıtları yazılamıyor: veritabanı işlemi açık değil."));
    // The same value is bound in the search, the update and the prune, so all three mean the same
    // backup number.
    const QVariant fNumber = store::textOrNull(r.fNumber);
    find_.addBindValue(r.krtNo);
    find_.addBindValue(fNumber);
    if (!find_.exec())
        return fail(find_);
    std::optional<qint64> keep;
    QString storedName;
    if (find_.next()) {
        keep = find_.value(0).toLongLong();
        storedName = toText(find_.value(1));
    }
    // Only asks whether a second match exists, so the usual single match costs no delete. It has
    // to be read before finish() drops the result.
    const bool more = keep && find_.next();
    find_.finish();
    if (!keep) {
        bindRow(insert_, r, connection_);
        if (!insert_.exec())
            return fail(insert_);
        return Ok;
    }
    // A terminal that knows no name for the user must not erase the one given on the PC.
    update_.addBindValue(r.ad.isEmpty() ? storedName : r.ad);
    update_.addBindValue(r.durum);
    update_.addBindValue(store::nullableText(r.pizi));
    // Unlike the name, the password is not carried over: a record without one sets the stored one
    // to Null.
    update_.addBindValue(protectedSifre(r, connection_));
    update_.addBindValue(fNumber);
    update_.addBindValue(store::textOrNull(r.prvl));
    update_.addBindValue(*keep);
    if (!update_.exec())
        return fail(update_);
    if (more) {
        prune_.addBindValue(r.krtNo);
        prune_.addBindValue(fNumber);
        prune_.addBindValue(*keep);
        if (!prune_.exec())
            return fail(prune_);
    }
    return Ok;
}

Result<> PersonnelWriter::commit()
{
    if (!isActive() || !writes_) {
        // Replacements that succeeded before the failure are undone too.
        transaction_.rollback();
        // Why the writes stopped, which is why nothing is kept.
        if (!writes_)
            return writes_;
        if (!begun_)
            return begun_;
        return Failure(QStringLiteral("Personel kayıtları yazılamadı."));
    }
    // The statements are released first, so none is still open on the transaction when it commits.
    find_.finish();
    update_.finish();
    insert_.finish();
    prune_.finish();
    return transaction_.commit();
}

} // namespace talvor
