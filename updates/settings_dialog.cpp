/*
 * Builds a modal two-tab dialog in code and moves settings between its controls and a
 * TUpdaterOptions. Edit ties it together: LoadOptions fills the controls, the dialog runs, and
 * StoreOptions writes back only after OK. The enabled state of dependent controls is derived from
 * the check box and radio buttons, by slots on toggled and by direct calls after construction and
 * loading. The controls must exist before the slots run, so the constructor builds both pages
 * first.
 */
#include "updates/settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

// The result is the larger of hint and design in each dimension separately: a hint of 420x300 with
// a design of 385x312 gives 420x312.
void FixDesignSize(QWidget* window, QSize design) {
    // Polishing applies the style and font, and activating the layout recalculates it; without
    // them sizeHint could be measured with stale metrics and captions be cut off.
    window->ensurePolished();
    if (QLayout* l = window->layout()) l->activate();
    window->setFixedSize(window->sizeHint().expandedTo(design));
}

TfSettins::TfSettins(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Настройки"));
    auto* pages = new QTabWidget(this);
    pages->addTab(buildUpdatesPage(), QStringLiteral("Обновления"));
    pages->addTab(buildConnectionPage(), QStringLiteral("Параметры подключения"));

    sBitBtn1 = new QPushButton(QStringLiteral("OK"));
    sBitBtn1->setDefault(true);
    sBitBtn2 = new QPushButton(QStringLiteral("Отмена"));
    connect(sBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(sBitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sBitBtn1);
    buttons->addWidget(sBitBtn2);
    auto* main = new QVBoxLayout(this);
    main->addWidget(pages);
    main->addLayout(buttons);

    // Comes after the layouts are filled, because the size is fixed from their hint; a control
    // added later would not enlarge the window.
    FixDesignSize(this, QSize(385, 312));

    connect(scbUpdateCheck, &QCheckBox::toggled, this, &TfSettins::scbUpdateCheckClick);
    connect(srbProxyNo, &QRadioButton::toggled, this, &TfSettins::srbProxyNoClick);
    connect(srbProxyAuto, &QRadioButton::toggled, this, &TfSettins::srbProxyAutoClick);
    connect(srbProxyManual, &QRadioButton::toggled, this, &TfSettins::srbProxyManualClick);
    // toggled fires only on a change, so the initial enabled states have to be set by hand.
    scbUpdateCheckClick();
    updateProxyEnabling();
}

QWidget* TfSettins::buildUpdatesPage() {
    auto* updates = new QWidget;
    auto* ul = new QVBoxLayout(updates);
    scbUpdateCheck = new QCheckBox(QStringLiteral("Не проверять автоматически наличие обновлений"));
    ul->addWidget(scbUpdateCheck);
    srgUpdateCheckAct = new QGroupBox(QStringLiteral("При обнаружении обновлений: "));
    auto* al = new QVBoxLayout(srgUpdateCheckAct);
    // The group is no widget and sits in no layout, so the dialog is its parent and deletes it.
    // The ids given below are the UpdateMode values that LoadOptions and StoreOptions use.
    updateActs = new QButtonGroup(this);
    const char* acts[] = {"Автоматически загружать и устанавливать обновления",
                          "Предоставлять выбор действия пользователю"};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(acts[i]));
        updateActs->addButton(b, i);
        al->addWidget(b);
    }
    ul->addWidget(srgUpdateCheckAct);
    srgUpdateCheckperiod = new QGroupBox(QStringLiteral("Периодичность"));
    auto* pl = new QVBoxLayout(srgUpdateCheckperiod);
    for (const char* p : {"Раз в месяц", "Раз в неделю", "Раз в день"}) pl->addWidget(new QRadioButton(QString::fromUtf8(p)));
    // A hidden widget takes no room in the layout, so this group does not add to the dialog's
    // size. Its buttons are not kept in members, and loading and storing pass them by.
    srgUpdateCheckperiod->hide();
    ul->addWidget(srgUpdateCheckperiod);
    ul->addStretch();
    return updates;
}

QWidget* TfSettins::buildConnectionPage() {
    auto* connection = new QWidget;
    auto* cl = new QVBoxLayout(connection);
    sGroupBox1 = new QGroupBox(QStringLiteral("Настройка прокси для доступа в Интернет"));
    auto* gl = new QGridLayout(sGroupBox1);
    srbProxyNo = new QRadioButton(QStringLiteral("Не использовать прокси"));
    srbProxyAuto = new QRadioButton(QStringLiteral("Использовать системные настроки прокси"));
    srbProxyManual = new QRadioButton(QStringLiteral("Указать настроки прокси вручную:"));
    gl->addWidget(srbProxyNo, 0, 0, 1, 4);
    gl->addWidget(srbProxyAuto, 1, 0, 1, 4);
    gl->addWidget(srbProxyManual, 2, 0, 1, 4);
    slProxyServer = new QLabel(QStringLiteral("Сервер:"));
    seProxyServer = new QLineEdit;
    slProxyPort = new QLabel(QStringLiteral("Порт:"));
    seProxyPort = new QLineEdit;
    gl->addWidget(slProxyServer, 3, 0);
    gl->addWidget(seProxyServer, 3, 1);
    gl->addWidget(slProxyPort, 3, 2);
    gl->addWidget(seProxyPort, 3, 3);
    scbProxyAuth = new QCheckBox(QStringLiteral("Аутентификация"));
    gl->addWidget(scbProxyAuth, 4, 0, 1, 4);
    slProxyLogin = new QLabel(QStringLiteral("Логин:"));
    seProxyLogin = new QLineEdit;
    slProxyPass = new QLabel(QStringLiteral("Пароль:"));
    seProxyPass = new QLineEdit;
    seProxyPass->setEchoMode(QLineEdit::Password);
    gl->addWidget(slProxyLogin, 5, 0);
    gl->addWidget(seProxyLogin, 5, 1);
    gl->addWidget(slProxyPass, 5, 2);
    gl->addWidget(seProxyPass, 5, 3);
    cl->addWidget(sGroupBox1);
    cl->addStretch();
    return connection;
}

// The check box is worded as a negation: checked means no automatic check, so the groups are
// enabled while it is clear.
void TfSettins::scbUpdateCheckClick() {
    const bool on = !scbUpdateCheck->isChecked();
    srgUpdateCheckperiod->setEnabled(on);
    srgUpdateCheckAct->setEnabled(on);
}

// Moving from one radio button to another toggles both, so this runs twice per change; it works
// from the current state alone, so repeating it does no harm. The login and password follow the
// manual choice, not scbProxyAuth.
void TfSettins::updateProxyEnabling() {
    const bool manual = srbProxyManual->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{slProxyServer, slProxyPort, slProxyLogin, slProxyPass,
                                                      seProxyServer, seProxyPort, seProxyLogin, seProxyPass,
                                                      scbProxyAuth})
        w->setEnabled(manual);
}

void TfSettins::LoadOptions(const TUpdaterOptions& o) {
    scbUpdateCheck->setChecked(!o.AutoCheckUpdate);
    // Only ids 0 and 1 have a button; a mode of 2 or more selects button 0 instead of
    // dereferencing a null button.
    updateActs->button(o.UpdateMode < 2 ? o.UpdateMode : 0)->setChecked(true);
    // Modes other than 0 and 3 show as the system proxy, which StoreOptions writes as 1; a loaded
    // 2 therefore becomes 1 after OK.
    if (o.ProxyMode == 0)
        srbProxyNo->setChecked(true);
    else if (o.ProxyMode == 3)
        srbProxyManual->setChecked(true);
    else
        srbProxyAuto->setChecked(true);
    seProxyServer->setText(o.ProxyServer);
    seProxyPort->setText(QString::number(o.ProxyPort));
    seProxyPass->setText(o.ProxyPassword);
    seProxyLogin->setText(o.ProxyLogin);
    scbProxyAuth->setChecked(o.ProxyAuth);
    scbUpdateCheckClick();
    updateProxyEnabling();
}

void TfSettins::StoreOptions(TUpdaterOptions& o) const {
    o.AutoCheckUpdate = !scbUpdateCheck->isChecked();
    // checkedId is -1 when no button is checked; the lower bound turns that into mode 0 rather
    // than 255 after the cast.
    o.UpdateMode = static_cast<uint8_t>(std::max(0, updateActs->checkedId()));
    if (srbProxyNo->isChecked())
        o.ProxyMode = 0;
    else if (srbProxyAuto->isChecked())
        o.ProxyMode = 1;
    else if (srbProxyManual->isChecked())
        o.ProxyMode = 3;
    o.ProxyServer = seProxyServer->text();
    // A port outside the TCP range would wrap in the HTTP layer.
    bool ok = false;
    const int port = seProxyPort->text().toInt(&ok);
    // Text that is no number, such as an empty field, and values out of range both give 8080:
    // 70000 becomes 8080, while 65535 is kept.
    o.ProxyPort = ok && port >= 1 && port <= 65535 ? port : 8080;
    o.ProxyPassword = seProxyPass->text();
    o.ProxyLogin = seProxyLogin->text();
    o.ProxyAuth = scbProxyAuth->isChecked();
}

// Loading on each call discards what an earlier, cancelled run left in the controls. On Cancel, o
// is not touched.
bool TfSettins::Edit(TUpdaterOptions& o) {
    LoadOptions(o);
    if (exec() != QDialog::Accepted) return false;
    StoreOptions(o);
    return true;
}
