/*
 * Runs the dialog in which terminal records are listed, edited, deleted and tested for a
 * connection. reload() reads the records into rows_ and fills model_ in the same order, so a grid
 * row number is also an index into rows_. Selecting a row copies its record into the fields
 * through showRow(). Edits travel back only when adding or changing, by way of validate(),
 * fields() and a db_ call, and each successful write is followed by reload() and makeCurrent().
 * While reloading_ is set, selection signals from the grid are ignored.
 */
#include "talvor/ui/tanimla.h"

#include "nestrel/nestrel.h"
#include "talvor/connection.h"
#include "talvor/database.h"
#include "talvor/ui/filechooser.h"
#include "talvor/ui/olecolor.h"
#include "talvor/ui/prompter.h"
#include "talvor/ui/styledbutton.h"
#include "talvor/ui/windowfactory.h"
#include "talvor/ui/windowstyle.h"
#include "vordek/vordekwidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>

namespace talvor::ui {

namespace {

// Pixels. The layout keeps a margin of 12: the list ends at 334 + 274 = 608 = 620 - 12, and the
// bottom buttons end at 274 + 36 = 310 = 322 - 12.
constexpr int windowWidth = 620;
constexpr int windowHeight = 322;
constexpr int fieldLeft = 118;
constexpr int rowHeight = 22;

// The same two strings fill Combo1, are compared in connectionTypeChanged() and validate(), and
// are stored as bagTur. A different spelling in one place would leave a type that matches neither
// branch.
const QString networkType = bagTurNetwork();
const QString serialType = bagTurSerial();

bool allDigits(const QString &text) { return isDigits(text); }

// A number these boxes accept: decimal digits that fit the 32-bit value the terminal
// operations take.
bool isNumber(const QString &text) { return allDigits(text) && toInt32(text).has_value(); }

// The box empties itself as soon as its text is not a number.
void makeNumbersOnly(QLineEdit *box)
{
    // clear() emits textChanged again with an empty text, and the isEmpty() test stops the
    // recursion there. One wrong character costs the whole entry: 12a becomes empty, not 12. A
    // long run of digits such as 99999999999 stays in the box and is refused later by isNumber().
    QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString &text) {
        if (!text.isEmpty() && !allDigits(text))
            box->clear();
    });
}

// Selects the item with exactly this text; one that is not in the list leaves nothing
// selected, so validation asks for a choice instead of storing a value the row never had.
void selectItem(QComboBox *combo, const QString &text)
{
    // findText() gives -1 for an unknown text, and setCurrentIndex(-1) clears the selection. An
    // empty text skips this, so the previous choice stays.
    if (!text.isEmpty())
        combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

QString numberText(const std::optional<int32_t> &value) { return value ? QString::number(*value) : QString(); }

} // namespace

// CustomizeWindowHint switches off the default title bar buttons, so only the hints named here
// apply: title, system menu and close.
TANIMLA::TANIMLA(Database &db, Prompter &prompter, FileChooser &files, WindowFactory &windows, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      db_(db),
      prompter_(prompter),
      files_(files),
      windows_(windows)
{
    setUpFixedWindow(*this, QStringLiteral("TANIMLA"), QStringLiteral("Cihaz Numaraları"), windowWidth, windowHeight,
                     oleLightBlue);

    // Has to come before the selections and the reload below, which use the controls and model_
    // created here.
    buildControls();

    centreOnScreen(*this);

    // Load.
    Combo1->setCurrentIndex(Combo1->findText(networkType));
    Combo2->setCurrentIndex(0);
    Combo3->setCurrentIndex(0);
    // The read only fills the list; makeCurrent() then puts the first record into the fields. With
    // no records it returns early and the fields keep their initial state.
    reload(false);
    makeCurrent(0);
}

TANIMLA::~TANIMLA() = default;

void TANIMLA::buildControls()
{
    // The helpers take the member pointer by reference, so one call both creates the control and
    // stores it. The object name equals the member name, which lets findChild() locate the
    // control.
    auto label = [this](QLabel *&member, const char *name, const QString &text, QWidget *parent, int x, int y, int w) {
        member = new QLabel(text, parent);
        member->setObjectName(QString::fromLatin1(name));
        member->setGeometry(x, y, w, rowHeight);
    };
    auto lineEdit = [](QLineEdit *&member, const char *name, QWidget *parent, int x, int y, int w) {
        member = new QLineEdit(parent);
        member->setObjectName(QString::fromLatin1(name));
        member->setGeometry(x, y, w, rowHeight);
    };
    auto combo = [](QComboBox *&member, const char *name, const QStringList &items, QWidget *parent, int x, int y,
                    int w) {
        member = new QComboBox(parent);
        member->setObjectName(QString::fromLatin1(name));
        member->addItems(items);
        member->setEditable(false);
        member->setGeometry(x, y, w, rowHeight);
    };

    // Fields, in a column on the left.
    label(Label1, "Label1", QStringLiteral("Cihaz No"), this, 12, 12, 100);
    lineEdit(Text1, "Text1", this, fieldLeft, 12, 200);
    label(Label2, "Label2", QStringLiteral("Cihaz Adı"), this, 12, 42, 100);
    lineEdit(Text2, "Text2", this, fieldLeft, 42, 200);
    label(Label3, "Label3", QStringLiteral("Bağlantı Türü"), this, 12, 72, 100);
    combo(Combo1, "Combo1", {networkType, serialType}, this, fieldLeft, 72, 200);

    // The two frames share one place; the connection type shows one of them.
    const QRect framePlace(12, 104, 306, 112);
    Frame1 = new QGroupBox(QStringLiteral("Network Bağlantı"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(framePlace);
    label(Label4, "Label4", QStringLiteral("IP Adresi"), Frame1, 10, 22, 90);
    IPAdRES = new nestrel::Nestrel(Frame1);
    IPAdRES->setObjectName(QStringLiteral("IPAdRES"));
    IPAdRES->move(106, 22);
    label(Label5, "Label5", QStringLiteral("Port No"), Frame1, 10, 50, 90);
    lineEdit(Text3, "Text3", Frame1, 106, 50, 120);
    label(Label6, "Label6", QStringLiteral("Parola"), Frame1, 10, 78, 90);
    lineEdit(Text4, "Text4", Frame1, 106, 78, 120);
    Text4->setEchoMode(QLineEdit::Password);

    Frame2 = new QGroupBox(QStringLiteral("Seri Bağlantı"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(framePlace);
    label(Label7, "Label7", QStringLiteral("Com Port"), Frame2, 10, 22, 90);
    combo(Combo2, "Combo2", comPortItems(), Frame2, 106, 22, 120);
    label(Label8, "Label8", QStringLiteral("BaudRate"), Frame2, 10, 50, 90);
    combo(Combo3, "Combo3", baudRateItems(), Frame2, 106, 50, 120);
    // addItems() has already selected the network type, and the signal that swaps the frames is
    // connected only further down. The starting state therefore has to be set by hand.
    Frame2->setVisible(false);

    for (QLineEdit *box : {Text1, Text3, Text4})
        makeNumbersOnly(box);

    // The list on the right: one column, no header, the terminal names.
    DataGrid1Caption = listCaption(this, QStringLiteral("Cihaz Listesi"));
    DataGrid1Caption->setGeometry(334, 12, 274, 20);

    // Owned by the dialog and kept for its whole life; reload() empties and refills it instead of
    // making a new one.
    model_ = new QStandardItemModel(0, 1, this);
    DataGrid1 = recordList(this, model_, QStringLiteral("Cihaz Listesi"));
    DataGrid1->horizontalHeader()->setVisible(false);
    DataGrid1->verticalHeader()->setFixedWidth(18);
    DataGrid1->setGeometry(334, 32, 274, 160);
    DataGrid1->setContextMenuPolicy(Qt::CustomContextMenu);

    Check1 = new QCheckBox(QStringLiteral("Listede Göster"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(334, 196, 274, rowHeight);

    // The path row across the window.
    label(Label9, "Label9", QStringLiteral("Veri Aktarım Yolu"), this, 12, 232, 104);
    lineEdit(Text5, "Text5", this, fieldLeft, 232, 400);

    auto button = [this](StyledButton *&member, int number, const QString &caption, const QRect &place) {
        member = commandButton(this, QStringLiteral("Button%1").arg(number), caption);
        // Enter in a field must not run a command.
        member->setAutoDefault(false);
        member->setGeometry(place);
    };
    button(Button1, 1, QStringLiteral("Seç"), QRect(524, 230, 84, 26));
    const QString captions[] = {QStringLiteral("Kaydet"), QStringLiteral("Değiştir"), QStringLiteral("Sil"),
                                QStringLiteral("Bağlantı Test"), QStringLiteral("Çıkış")};
    // Holds the addresses of the members, because the buttons do not exist until button() assigns
    // them. For i = 0 this makes Button2 at x = 12, and for i = 4 Button6 at x = 12 + 4 * 120 =
    // 492. The captions must stay in the same order.
    StyledButton **bottom[] = {&Button2, &Button3, &Button4, &Button5, &Button6};
    for (int i = 0; i < 5; ++i)
        button(*bottom[i], i + 2, captions[i], QRect(12 + i * 120, 274, 112, 36));

    Menu1 = new QMenu(QStringLiteral("İşlemler"), this);
    Menu1->setObjectName(QStringLiteral("Menu1"));
    Menu1Item1 = Menu1->addAction(QStringLiteral("Yetki Ve Tarih Saat Ayarları"));
    Menu1Item1->setObjectName(QStringLiteral("Menu1Item1"));
    Menu1Item2 = Menu1->addAction(QStringLiteral("Zil Ayarları"));
    Menu1Item2->setObjectName(QStringLiteral("Menu1Item2"));
    Menu1Item3 = Menu1->addAction(QStringLiteral("Personel İşlemleri"));
    Menu1Item3->setObjectName(QStringLiteral("Menu1Item3"));

    vordek_1 = new vordek::VordekWidget(this);
    vordek_1->setObjectName(QStringLiteral("vordek_1"));
    vordek_1->setVisible(false);

    // Both frames are part of one chain, since Tab passes over controls that are hidden. The
    // address box is entered at its part 0 and left from its part 3.
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Combo1);
    setTabOrder(Combo1, IPAdRES->field(0));
    setTabOrder(IPAdRES->field(3), Text3);
    setTabOrder(Text3, Text4);
    setTabOrder(Text4, Combo2);
    setTabOrder(Combo2, Combo3);
    setTabOrder(Combo3, DataGrid1);
    setTabOrder(DataGrid1, Check1);
    setTabOrder(Check1, Text5);
    setTabOrder(Text5, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Button5);
    setTabOrder(Button5, Button6);

    connect(Combo1, &QComboBox::currentIndexChanged, this, &TANIMLA::connectionTypeChanged);
    // The selection model exists only once the view has a model. Giving the view another model
    // would replace it and silently lose this connection.
    connect(DataGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TANIMLA::currentRowChanged);
    // A scroll area reports this position in the coordinates of its viewport, so the mapping must
    // go through viewport() and not through the grid itself.
    connect(DataGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { Menu1->popup(DataGrid1->viewport()->mapToGlobal(pos)); });
    connect(Button1, &QPushButton::clicked, this, &TANIMLA::choosePath);
    connect(Button2, &QPushButton::clicked, this, &TANIMLA::addDevice);
    connect(Button3, &QPushButton::clicked, this, &TANIMLA::changeDevice);
    connect(Button4, &QPushButton::clicked, this, &TANIMLA::deleteDevice);
    connect(Button5, &QPushButton::clicked, this, &TANIMLA::testConnection);
    connect(Button6, &QPushButton::clicked, this, &QWidget::close);
    connect(Menu1Item1, &QAction::triggered, this, &TANIMLA::openDeviceSettings);
    connect(Menu1Item2, &QAction::triggered, this, &TANIMLA::openWeeklyBell);
    connect(Menu1Item3, &QAction::triggered, this, &TANIMLA::openPersonnel);
}

// Shows the frame that belongs to the chosen type. With nothing selected the index is -1 and the
// text empty, so neither branch runs and the frame last shown stays visible.
void TANIMLA::connectionTypeChanged(int index)
{
    const QString type = Combo1->itemText(index);
    if (type == networkType) {
        Frame1->setVisible(true);
        Frame2->setVisible(false);
    } else if (type == serialType) {
        Frame2->setVisible(true);
        Frame1->setVisible(false);
    }
}

// Gives an index into rows_, or -1 when there are no records. Callers must test for -1 before
// using rows_.at().
int TANIMLA::currentRow() const
{
    if (rows_.isEmpty())
        return -1;
    const QModelIndex current = DataGrid1->currentIndex();
    // When the grid has no current cell, or one past the end of rows_, the first record counts as
    // current. Commands therefore have a target whenever the list is not empty.
    return current.isValid() && current.row() < rows_.size() ? current.row() : 0;
}

// Re-runs the list query: table order, or name order after a delete.
void TANIMLA::reload(bool byName)
{
    // Emptying the model changes the current row. Without the flag, showRow() would run while
    // rows_ already holds the new records and the grid still the old ones, and overwrite the
    // fields.
    reloading_ = true;
    const Result<QList<CihazRecord>> read = db_.allDevices(byName);
    // A failed read gives an empty list here, so the grid is cleared and currentRow() returns -1
    // until a later read succeeds.
    rows_ = read.valueOr({});
    // An unreadable table must not pass for an empty one.
    const QString readError = read.errorMessage();
    model_->setRowCount(0);
    for (const CihazRecord &r : rows_) {
        // appendRow() hands the item over to the model, which deletes it when the rows are
        // removed. Names cannot be edited in the grid, only through Text2.
        auto *item = new QStandardItem(r.cihazAd);
        item->setEditable(false);
        model_->appendRow(item);
        // The row selector stays blank: a running number beside the name would read as
        // the terminal's number.
        model_->setVerticalHeaderItem(model_->rowCount() - 1, new QStandardItem(QString()));
    }
    reloading_ = false;
    // Reported last because a message box runs its own event loop. By then rows_ and model_ agree
    // again and selection signals are handled normally.
    if (!readError.isEmpty())
        prompter_.message(this, QMessageBox::Critical, QStringLiteral("Hata"),
                          QStringLiteral("Cihaz Listesi Veritabanından Okunamadı.\n%1").arg(readError));
}

// Selects a row and loads its record. A row outside rows_ is ignored, which covers makeCurrent(0)
// on an empty list and leaves the fields as they were.
void TANIMLA::makeCurrent(int row)
{
    if (row < 0 || row >= rows_.size())
        return;
    // setCurrentIndex() signals only if the row really changes. Muting it and calling showRow()
    // directly loads the fields exactly once in both cases.
    reloading_ = true;
    DataGrid1->setCurrentIndex(model_->index(row, 0));
    reloading_ = false;
    showRow();
}

void TANIMLA::currentRowChanged()
{
    if (!reloading_)
        showRow();
}

// Copies the current record into the fields, overwriting edits that were not stored. Without
// records it changes nothing.
void TANIMLA::showRow()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const CihazRecord &r = rows_.at(row);
    Text1->setText(numberText(r.cihazNo));
    Text2->setText(r.cihazAd);
    // Empty columns keep what the lists and the address box show.
    selectItem(Combo1, r.bagTur);
    selectItem(Combo2, r.comNo);
    selectItem(Combo3, r.baudRate);
    if (!r.ip.isEmpty())
        IPAdRES->setText(r.ip);
    // A missing number gives an empty box, not 0, so it can be told apart from a stored zero.
    Text3->setText(numberText(r.port));
    Text4->setText(numberText(r.sifre));
    Text5->setText(r.veriYolu);
    // Only the exact text 1 ticks the box; an empty column or another value clears it.
    Check1->setChecked(r.goster == QStringLiteral("1"));

    if (r.sifreUnreadable && !reportedUnreadable_.contains(r.id)) {
        // Marked before the box opens, so another showRow() during its event loop does not raise a
        // second one. Each record is reported once in the life of the window.
        reportedUnreadable_.insert(r.id);
        prompter_.message(this, QMessageBox::Warning, QStringLiteral("Hata"),
                          r.cihazAd
                              + QStringLiteral(" Adıyla Kayıtlı Cihazın Parolası Okunamadı. Parolayı Yeniden "
                                               "Girip Değiştir İle Kaydediniz."));
    }
}

// The address box part to correct, or null when the box holds a usable address. An
// empty part would read as 0 and an untouched box as 0.0.0.0, this machine.
QWidget *TANIMLA::badAddressPart() const
{
    // The whole address can pass while a part is still blank, so the parts are checked one by one
    // before null is returned.
    if (isIPv4Address(IPAdRES->Text())) {
        for (int i = 0; i < nestrel::Nestrel::FieldCount; ++i) {
            if (IPAdRES->field(i)->text().isEmpty())
                return IPAdRES->field(i);
        }
        return nullptr;
    }
    for (int i = 0; i < nestrel::Nestrel::FieldCount; ++i) {
        const QString part = IPAdRES->field(i)->text();
        if (part.isEmpty() || part.toInt() > 255)
            return IPAdRES->field(i);
    }
    // Each part looks fine by itself, yet the address as a whole was refused. Null would tell
    // validate() that it is usable, so the first part is returned.
    return IPAdRES->field(0);
}

// Returns the first refusal found, with the message and the control that gets the focus, or
// nullopt when the fields may be stored. The connection checks follow the chosen type, so values
// in the hidden frame are not examined.
std::optional<TANIMLA::Refusal> TANIMLA::validate() const
{
    if (!isNumber(Text1->text()))
        return Refusal{QStringLiteral("Lütfen Cihaz Numarasını Doğru Giriniz....."), Text1};
    // The log reads hand out no record for a number outside 1..255.
    if (!isTerminalNumber(*toInt32(Text1->text())))
        return Refusal{QStringLiteral("Lütfen 1 İle 255 Arasında Bir Cihaz Numarası Giriniz....."), Text1};
    if (Text2->text().isEmpty())
        return Refusal{QStringLiteral("Lütfen Cihaz Adını Giriniz....."), Text2};
    if (!isSingleLineName(Text2->text()))
        return Refusal{QStringLiteral("Lütfen Cihaz Adını Sekme Ve Satır Sonu Olmadan Giriniz....."), Text2};
    const QString type = Combo1->currentIndex() < 0 ? QString() : Combo1->currentText();
    if (type == serialType) {
        if (Combo2->currentIndex() < 0)
            return Refusal{QStringLiteral("Lütfen Com Port Seçiniz....."), Combo2};
        if (Combo3->currentIndex() < 0)
            return Refusal{QStringLiteral("Lütfen Baudrate Seçiniz....."), Combo3};
    }
    if (type.isEmpty())
        return Refusal{QStringLiteral("Lütfen Cihaz Bağlantı Türünü Seçiniz...."), Combo1};
    if (type == networkType) {
        if (QWidget *part = badAddressPart())
            return Refusal{QStringLiteral("Lütfen IP Adresini Doğru Giriniz....."), part};
        if (!isNumber(Text3->text()))
            return Refusal{QStringLiteral("Lütfen İnternet Bağlantı Portunu Giriniz...."), Text3};
        // 70000 is a number that fits 32 bits, so it gets past isNumber() and needs this range
        // test.
        if (!isPortNumber(*toInt32(Text3->text())))
            return Refusal{QStringLiteral("Lütfen 1 İle 65535 Arasında Bir İnternet Bağlantı Portu Giriniz...."),
                           Text3};
        if (!isNumber(Text4->text()))
            return Refusal{QStringLiteral("Lütfen İnternet Bağlantı Şifresini Giriniz...."), Text4};
    }
    // The focus goes to the button that opens the file chooser, not to the empty box.
    if (Text5->text().isEmpty())
        return Refusal{QStringLiteral("Lütfen Veri Yolunu Belirtiniz....."), Button1};
    return std::nullopt;
}

// The ten columns as the fields hold them, the hidden frame's values included. Empty
// number boxes are stored as Null.
CihazFields TANIMLA::fields() const
{
    auto itemText = [](const QComboBox *combo) { return combo->currentIndex() < 0 ? QString() : combo->currentText(); };
    CihazFields f;
    f.cihazNo = Text1->text();
    f.cihazAd = Text2->text();
    f.bagTur = itemText(Combo1);
    f.comNo = itemText(Combo2);
    f.baudRate = itemText(Combo3);
    f.ip = IPAdRES->Text();
    f.port = Text3->text();
    f.sifre = Text4->text();
    f.veriYolu = Text5->text();
    // Must match showRow(), which compares this column with the text 1.
    f.goster = Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return f;
}

// Shared by insert, update and delete, and also by the name check in changeDevice(). The callers
// return right after it without reloading, so what the user typed stays in the fields.
void TANIMLA::storeFailed(const Error &error)
{
    prompter_.message(this, QMessageBox::Critical, QStringLiteral("Hata"),
                      QStringLiteral("Cihaz Kaydı Veritabanına Yazılamadı.\n%1").arg(error.message));
}

void TANIMLA::choosePath()
{
    const QString path = files_.openFileName(this, QStringLiteral("Veri Aktarım Yolu"),
                                             QStringLiteral("Veri Aktarım Dosyası (*.txt)"), Text5->text());
    // Cancelling the chooser gives an empty path, and the present one is then kept.
    if (!path.isEmpty())
        Text5->setText(path);
}

void TANIMLA::addDevice()
{
    // Nothing is written after a refusal. The focus moves once the box is closed, straight to the
    // control that needs correcting.
    if (const auto refusal = validate()) {
        prompter_.message(this, QMessageBox::Critical, QStringLiteral("Uyarı"), refusal->message);
        refusal->focus->setFocus();
        return;
    }
    if (const Result<int64_t> id = db_.insertDevice(fields()); !id) {
        storeFailed(id.error());
        return;
    }
    // The list returns to table order and its first record becomes current, which need not be the
    // one just added.
    reload(false);
    makeCurrent(0);
}

void TANIMLA::changeDevice()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // Taken before the write because reload() replaces rows_. The id is used to find the record
    // again afterwards, and the old name goes into the clash query.
    const qint64 id = rows_.at(row).id;
    const QString oldName = rows_.at(row).cihazAd;
    if (const auto refusal = validate()) {
        prompter_.message(this, QMessageBox::Critical, QStringLiteral("Uyarı"), refusal->message);
        refusal->focus->setFocus();
        return;
    }
    const QString newName = Text2->text();
    const Result<QList<CihazRecord>> clashes = db_.nameClashes(newName, oldName);
    // A failed query must not count as "no clash", so the change stops here.
    if (!clashes) {
        storeFailed(clashes.error());
        return;
    }
    if (!clashes->isEmpty()) {
        prompter_.message(this, QMessageBox::Critical, QStringLiteral("Hata"),
                          newName
                              + QStringLiteral(" İsmiyle Kayıtlı Başka Bir Cihaz VAr Lütfen Farklı Bir Cihaz "
                                               "Adı Giriniz."));
        return;
    }
    if (const Result<> updated = db_.updateDevice(id, fields()); !updated) {
        storeFailed(updated.error());
        return;
    }
    reload(false);
    // The record's position may differ after the reload, so it is looked up by id. If it is no
    // longer there, the first row is used.
    int current = 0;
    for (int i = 0; i < rows_.size(); ++i) {
        if (rows_.at(i).id == id) {
            current = i;
            break;
        }
    }
    makeCurrent(current);
}

void TANIMLA::deleteDevice()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const QMessageBox::StandardButton answer =
        prompter_.message(this, QMessageBox::Information, QStringLiteral("Uyarı"),
                          QStringLiteral("Seçili Olan Cihaz Kaydını Silmek İstediğinizden Eminmisiniz?"),
                          QMessageBox::Yes | QMessageBox::No);
    // Dismissing the question does not give Yes, so it leaves the record alone.
    if (answer != QMessageBox::Yes)
        return;
    if (const Result<> deleted = db_.deleteDevice(rows_.at(row).id); !deleted) {
        storeFailed(deleted.error());
        return;
    }
    // Name order lasts until the next add or change, which reads the list in table order again.
    reload(true);
    makeCurrent(0);
}

// Opens and closes the stored row's link at once, through the window's own instance.
bool TANIMLA::connectionTest() { return BAGLANTITEST(rows_, currentRow(), vordek_1->control()); }

// The test is given rows_, not the fields, so an address that was typed but not yet stored has no
// effect on the result.
void TANIMLA::testConnection()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const QString name = rows_.at(row).cihazAd;
    if (connectionTest())
        prompter_.message(this, QMessageBox::Information, QStringLiteral("Bilgi"),
                          name + QStringLiteral(" Adıyla Kayıtlı Cihaza Bağlantı Sağlandı."));
    else
        prompter_.message(this, QMessageBox::Critical, QStringLiteral("Bilgi"),
                          name + QStringLiteral(" Adıyla Kayıtlı Cihaza Bağlantı Sağlanamadı."));
}

void TANIMLA::openDeviceSettings()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // The record is identified by its stored name, even if Text2 has been edited since.
    windows_.openDeviceSettings(this, rows_.at(row).cihazAd);
}

void TANIMLA::openWeeklyBell()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // The terminal has to answer before the bell window opens; the other two menu commands open
    // theirs without a test.
    if (!connectionTest()) {
        prompter_.message(this, QMessageBox::Critical, QStringLiteral("Bilgi"),
                          rows_.at(row).cihazAd + QStringLiteral(" Adıyla Kayıtlı Cihaza Bağlantı Sağlanamadı."));
        return;
    }
    // Calling an opener that was never set would throw, so without one the command ends quietly
    // after the test.
    if (weeklyBellOpener_)
        weeklyBellOpener_(this);
}

void TANIMLA::openPersonnel()
{
    // A record must exist, but which one is current is not passed on.
    if (currentRow() < 0)
        return;
    windows_.openPersonnel(this);
}

void TANIMLA::keyPressEvent(QKeyEvent *event)
{
    // QDialog closes itself on Escape. Accepting the key here prevents that and keeps it from
    // reaching the parent, while other keys get their normal handling.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace talvor::ui
