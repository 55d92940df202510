#include "crouteeditor.h"
#include "ui_crouteeditor.h"

#include "cplayer.h"
#include "cprojectdocument.h"
#include "cprojectmanager.h"
#include "csoundselector.h"
#include "fieldtext.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

struct RouteType
{
    const char *text;
    const char *data;
};

const RouteType kRouteTypes[] = {
    { QT_TRANSLATE_NOOP("cRouteEditor", "Bidirectional"), "bidir" },
    { QT_TRANSLATE_NOOP("cRouteEditor", "Ring"), "round" },
    { QT_TRANSLATE_NOOP("cRouteEditor", "Line"), "line" },
};

const quint32 kPlayerRate = 8000;

} // namespace

cRouteEditor::cRouteEditor(cProjectManager *pm, QWidget *parent)
    : QWidget(parent)
    , m_pm(pm)
    , ui(std::make_unique<Ui::cRouteEditor>())
{
    ui->setupUi(this);
    setAutoFillBackground(true);
    for (const RouteType &type : kRouteTypes)
        ui->typeSelector->addItem(QString(), QString::fromLatin1(type.data));
    translateTypes();

    // Only signals of user actions are connected, so filling the page from a
    // route never writes back into it.
    for (QLineEdit *edit : { ui->nameEdit, ui->shortNameEdit, ui->currentEdit, ui->nextEdit, ui->lastEdit })
        connect(edit, &QLineEdit::textEdited, this, &cRouteEditor::routeEdited);
    // The text fields keep three quarters of the width a line edit asks for,
    // a dozen letters; a window too narrow for the page scrolls it.
    for (QLineEdit *edit : { ui->nameEdit, ui->currentEdit, ui->nextEdit, ui->lastEdit })
        edit->setMinimumWidth(edit->sizeHint().width() * 3 / 4);
    connect(ui->playSound, &QCheckBox::released, this, &cRouteEditor::routeEdited);
    connect(ui->showText, &QCheckBox::released, this, &cRouteEditor::routeEdited);
    connect(ui->typeSelector, QOverload<int>::of(&QComboBox::activated), this, &cRouteEditor::routeEdited);

    m_player = new cPlayer(kPlayerRate, this);
    m_currentSound = new cSoundSelector(m_player, this);
    m_nextSound = new cSoundSelector(m_player, this);
    m_lastSound = new cSoundSelector(m_player, this);
    int row = 0;
    for (cSoundSelector *sound : { m_currentSound, m_nextSound, m_lastSound }) {
        ui->soundLayout->addWidget(sound, row++, 2);
        connect(sound, &cSoundSelector::edited, this, &cRouteEditor::routeEdited);
    }

    connect(m_pm->document(), &cProjectDocument::routeChanged, this, &cRouteEditor::routeRecordChanged);

    // Tab moves through the page as it is read: the top rows, then the
    // sounds' column, then the texts' column.
    QList<QWidget *> order { ui->nameEdit, ui->shortNameEdit, ui->typeSelector, ui->playSound, ui->showText };
    for (cSoundSelector *sound : { m_currentSound, m_nextSound, m_lastSound })
        order << sound->tabOrder();
    order << ui->currentEdit << ui->nextEdit << ui->lastEdit;
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    clear();
}

cRouteEditor::~cRouteEditor() = default;

int cRouteEditor::wholeWidth() const
{
    // Nested layouts keep the sizes they had before the sound selectors and
    // the texts came, until they are laid out again.
    ui->routeContents->layout()->invalidate();
    ui->routeContents->layout()->activate();
    const QMargins margins = layout()->contentsMargins();
    return ui->routeContents->minimumSizeHint().width() + margins.left() + margins.right();
}

void cRouteEditor::routeSelected(const QUuid &id, int occurrence)
{
    if (id.isNull()) {
        clear();
        return;
    }
    const cRoute *route = findRoute(m_pm->document()->project(), id, occurrence);
    if (!route)
        return;
    m_currentRoute = id;
    m_currentOccurrence = occurrence;
    showRoute(*route);
}

void cRouteEditor::showRoute(const cRoute &route)
{
    showFieldText(ui->nameEdit, route.name);
    showFieldText(ui->shortNameEdit, route.short_name);
    // A type that is none of the known ones shows no item and is kept until
    // the user picks one.
    ui->typeSelector->setCurrentIndex(ui->typeSelector->findData(route.type));
    ui->playSound->setChecked(route.play_sound);
    ui->showText->setChecked(route.display_text);
    showFieldText(ui->currentEdit, route.base_text.current);
    showFieldText(ui->nextEdit, route.base_text.next);
    showFieldText(ui->lastEdit, route.base_text.last);
    m_currentSound->setSoundFile(route.base_sound.current);
    m_nextSound->setSoundFile(route.base_sound.next);
    m_lastSound->setSoundFile(route.base_sound.last);
}

// The route shown changed, by this page or by another, an undo or a redo.
void cRouteEditor::routeRecordChanged(const QUuid &id, int occurrence)
{
    if (m_currentRoute.isNull() || id != m_currentRoute || occurrence != m_currentOccurrence)
        return;
    if (const cRoute *route = findRoute(m_pm->document()->project(), id, occurrence))
        showRoute(*route);
}

void cRouteEditor::routeChangedSlot(const QUuid &id, int occurrence)
{
    if (id.isNull() || id != m_currentRoute || occurrence != m_currentOccurrence)
        return;
    // The notice comes back from every key typed into the name.
    if (const cRoute *route = findRoute(m_pm->document()->project(), id, occurrence))
        showFieldText(ui->nameEdit, route->name);
}

void cRouteEditor::clear()
{
    m_currentRoute = QUuid();
    m_currentOccurrence = 0;
    ui->typeSelector->setCurrentIndex(0);
    for (cSoundSelector *sound : { m_currentSound, m_nextSound, m_lastSound })
        sound->clearSoundFile();
    for (QLineEdit *edit : { ui->nameEdit, ui->shortNameEdit, ui->currentEdit, ui->nextEdit, ui->lastEdit })
        edit->clear();
    ui->playSound->setChecked(false);
    ui->showText->setChecked(false);
}

// Writes every field of the page, whichever one the user changed.
void cRouteEditor::routeEdited()
{
    // An empty page must not match a route that lacks an identifier.
    if (m_currentRoute.isNull())
        return;
    const cProject &project = m_pm->document()->project();
    const int index = routeIndex(project, m_currentRoute, m_currentOccurrence);
    if (index < 0)
        return;
    cRoute route = project.routes.at(index);
    route.name = ui->nameEdit->text();
    route.short_name = ui->shortNameEdit->text();
    if (ui->typeSelector->currentIndex() >= 0)
        route.type = ui->typeSelector->currentData().toString();
    route.play_sound = ui->playSound->isChecked();
    route.display_text = ui->showText->isChecked();
    route.base_text.current = ui->currentEdit->text();
    route.base_text.next = ui->nextEdit->text();
    route.base_text.last = ui->lastEdit->text();
    route.base_sound.current = m_currentSound->soundFile();
    route.base_sound.next = m_nextSound->soundFile();
    route.base_sound.last = m_lastSound->soundFile();
    cEditNote note;
    note.text = editText(sender());
    note.shownBefore.route = m_currentRoute;
    note.shownBefore.occurrence = m_currentOccurrence;
    note.shownBefore.page = cEditPlace::RoutePage;
    note.shownAfter = note.shownBefore;
    // Typing into one text field makes one edit of it.
    const auto *edit = qobject_cast<const QLineEdit *>(sender());
    note.field = edit ? edit->objectName() : QString();
    m_pm->document()->setRoute(m_currentRoute, m_currentOccurrence, route, note);
    emit routeChanged(m_currentRoute, m_currentOccurrence);
}

QString cRouteEditor::editText(const QObject *widget) const
{
    if (widget == ui->nameEdit)
        return tr("changing the route name");
    if (widget == ui->shortNameEdit)
        return tr("changing the short name");
    if (widget == ui->typeSelector)
        return tr("changing the route type");
    if (widget == ui->playSound)
        return tr("changing whether sounds play");
    if (widget == ui->showText)
        return tr("changing whether texts show");
    if (widget == ui->currentEdit || widget == ui->nextEdit || widget == ui->lastEdit)
        return tr("changing a base text");
    return tr("changing a base sound");
}

void cRouteEditor::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        translateTypes();
    }
}

void cRouteEditor::translateTypes()
{
    for (int i = 0; i < ui->typeSelector->count(); ++i)
        ui->typeSelector->setItemText(i, tr(kRouteTypes[i].text));
}
