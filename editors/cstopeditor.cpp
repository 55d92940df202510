#include "cstopeditor.h"
#include "ui_cstopeditor.h"

#include "cdrivetestwindow.h"
#include "cmapviewer.h"
#include "cplayer.h"
#include "cprojectdocument.h"
#include "cprojectmanager.h"
#include "csoundselector.h"
#include "cspeakbutton.h"
#include "cundostack.h"
#include "expanderwidget.h"
#include "fieldtext.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QGuiApplication>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const quint32 kPlayerRate = 8000;
const int kOtherSounds = 5;
// Coordinates are shown with this many significant digits.
const int kCoordinateDigits = 8;

// A coordinate is written with a point; a comma is taken for one too,
// whatever the locale, as many users write it so. Group separators are
// never taken: "37,6255" is a longitude of some 37 degrees, not 376255.
QString pointNotation(const QString &text)
{
    QString point = text.trimmed();
    point.replace(QLatin1Char(','), QLatin1Char('.'));
    return point;
}

// The number in a coordinate field, or `fallback` when the text is no
// number: an emptied or unfinished field never moves the stop.
double coordinate(const QString &text, double fallback)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(pointNotation(text), &ok);
    return ok && std::isfinite(value) ? value : fallback;
}

// Admits while typing only what is a coordinate or can still become one, so
// that the field never shows a number other than the one stored. What is
// not a number yet ("-", "1e") leaves the stored coordinate, and the field
// shows that again once it loses the focus.
// A number beyond `limit` either way is no coordinate on the earth, and is
// refused as well.
class cCoordinateValidator : public QValidator
{
public:
    cCoordinateValidator(double limit, QObject *parent)
        : QValidator(parent)
        , m_limit(limit)
    {
    }

    State validate(QString &input, int &) const override
    {
        static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
        static const QRegularExpression start(QStringLiteral("^[+-]?(\\d*\\.?\\d*|(\\d+\\.?\\d*|\\.\\d+)[eE][+-]?)$"));
        const QString text = pointNotation(input);
        if (number.match(text).hasMatch()) {
            const double value = coordinate(text, qQNaN());
            return std::isnan(value) || std::abs(value) > m_limit ? Invalid : Acceptable;
        }
        return start.match(text).hasMatch() ? Intermediate : Invalid;
    }

private:
    double m_limit;
};

// The width at which `edit` shows `text` whole.
int widthShowing(const QLineEdit *edit, const QString &text)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    // The line edit keeps two pixels on either side of its text, and one for the cursor.
    const QMargins margins = edit->textMargins() + edit->contentsMargins();
    const int width = edit->fontMetrics().horizontalAdvance(text) + 2 * 2 + 1 + margins.left() + margins.right();
    return edit->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, edit->sizeHint().height()), edit)
        .width();
}

// Where the page keeps the split between the stop list and the properties.
const QString kSettingsGroup = QStringLiteral("StopEditor");
const QString kSplitterKey = QStringLiteral("SplitterState");

// The widgets that Tab stops at within `widget`: itself, or for a widget made
// of others (a sound selector, the expander) the parts that take the focus,
// in the order in which it made them, which is the order they show in.
QList<QWidget *> tabStops(QWidget *widget)
{
    if (widget->focusPolicy() & Qt::TabFocus)
        return { widget };
    QList<QWidget *> stops;
    for (QWidget *part : widget->findChildren<QWidget *>()) {
        if ((part->focusPolicy() & Qt::TabFocus) && !part->focusProxy())
            stops << part;
    }
    return stops;
}

// The width at which `box` shows its largest value with its suffix whole,
// whichever language the suffix is in.
int widthShowing(const QSpinBox *box)
{
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.buttonSymbols = box->buttonSymbols();
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp
        | QStyle::SC_SpinBoxDown;
    option.frame = box->hasFrame();
    const QString widest = box->prefix() + QString::number(box->maximum()) + box->suffix();
    // The line edit inside keeps two pixels on either side of its text, and one for the cursor.
    const int text = box->fontMetrics().horizontalAdvance(widest) + 2 * 2 + 1;
    return box->style()
        ->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(text, box->sizeHint().height()), box)
        .width();
}

QString coordinateText(double value)
{
    return QString::number(value, 'g', kCoordinateDigits);
}

// The field shows fewer digits than the stop holds: while it shows the stored
// value, the stored value is kept whole.
double editedCoordinate(const QString &text, double stored)
{
    return text == coordinateText(stored) ? stored : coordinate(text, stored);
}

QUuid itemId(const QModelIndex &index)
{
    return index.data(Qt::UserRole).value<QUuid>();
}

int stopIndex(const cBranch &branch, const QUuid &id)
{
    for (int i = 0; i < branch.stops.size(); ++i) {
        if (branch.stops.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace

cStopEditor::cStopEditor(cProjectManager *pm, QWidget *parent)
    : QWidget(parent)
    , m_pm(pm)
    , ui(std::make_unique<Ui::cStopEditor>())
{
    ui->setupUi(this);
    setAutoFillBackground(true);

    m_map = new cMapViewer(this);
    m_map->hide();
    m_directModel = new QStandardItemModel(this);
    m_reverseModel = new QStandardItemModel(this);
    m_player = new cPlayer(kPlayerRate, this);

    m_stopSound = new cSoundSelector(m_player, this);
    ui->baseSoundLayout->addWidget(m_stopSound);
    m_speak = new cSpeakButton(
        m_pm, m_player,
        [this]() {
            cSpeakButton::cPlace place;
            const cRoute *r = route();
            for (int i = 0; r && i < m_pm->project().routes.size(); ++i) {
                if (&m_pm->project().routes.at(i) == r)
                    place.route = i;
            }
            place.reverse = ui->isReverse->value() == 1;
            const cStop *stop = stopOf(ui->stopList->currentIndex());
            if (place.route >= 0 && stop)
                place.stop = stopIndex(place.reverse ? r->reverse : r->direct, stop->id);
            return place;
        },
        this);
    m_speak->setObjectName(QStringLiteral("speakBtn"));
    ui->baseSoundLayout->addWidget(m_speak);
    for (int i = 0; i < kOtherSounds; ++i) {
        m_otherSounds[i] = new cSoundSelector(m_player, this);
        ui->otherSoundsLayout->addWidget(m_otherSounds[i], i, 0);
    }

    m_contextMenu = new QMenu(ui->stopList);
    m_addAction = m_contextMenu->addAction(QString());
    m_deleteAction = m_contextMenu->addAction(QString());

    m_expander = new ExpanderWidget(ui->expanderWidget);
    m_expander->setObjectName(QStringLiteral("expander"));
    auto *expanderLayout = new QVBoxLayout(ui->expanderWidget);
    expanderLayout->setContentsMargins(0, 0, 0, 0);
    expanderLayout->addWidget(m_expander);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("internalExpanderWidget"));
    auto *expanderPageLayout = new QVBoxLayout(page);
    m_firstNameLabel = new QLabel(page);
    m_alternateFirstName = new QLineEdit(page);
    m_alternateFirstName->setObjectName(QStringLiteral("alternateFirstNameEdit"));
    m_lastNameLabel = new QLabel(page);
    m_alternateLastName = new QLineEdit(page);
    m_alternateLastName->setObjectName(QStringLiteral("alternateLastNameEdit"));
    // The labels wrap rather than hold the list's column wide.
    m_firstNameLabel->setWordWrap(true);
    m_lastNameLabel->setWordWrap(true);
    expanderPageLayout->addWidget(m_firstNameLabel);
    expanderPageLayout->addWidget(m_alternateFirstName);
    expanderPageLayout->addWidget(m_lastNameLabel);
    expanderPageLayout->addWidget(m_alternateLastName);
    expanderPageLayout->addStretch();
    m_expander->addPage(page);
    m_expander->setExpanded(false);
    m_driveTestButton = new QToolButton(this);
    m_driveTestButton->setObjectName(QStringLiteral("driveTestBtn"));
    // At the end of the branch's row: the drive test is of the branch shown,
    // and the list below keeps its width.
    ui->directionLayout->addWidget(m_driveTestButton);
    // No taller than the row, which the page's height at its default size
    // has no room to grow.
    m_driveTestButton->setAutoRaise(true);
    m_driveTestButton->setMaximumHeight(
        std::max(ui->directLabel->sizeHint().height(), ui->isReverse->sizeHint().height()));
    retranslate();

    ui->lonEdit->setValidator(new cCoordinateValidator(180, this));
    ui->latEdit->setValidator(new cCoordinateValidator(90, this));
    for (QLineEdit *edit : { ui->lonEdit, ui->latEdit }) {
        edit->installEventFilter(this);
        // Room for a longitude of three whole digits, shown as the field shows it.
        edit->setMinimumWidth(widthShowing(edit, coordinateText(-179.123456789)));
    }

    // The list side.
    connect(ui->addStopBtn, &QToolButton::clicked, this, &cStopEditor::addStop);
    connect(m_addAction, &QAction::triggered, this, &cStopEditor::addStop);
    connect(ui->deleteStopBtn, &QToolButton::clicked, this, &cStopEditor::delStop);
    connect(m_deleteAction, &QAction::triggered, this, &cStopEditor::delStop);
    connect(ui->upStopBtn, &QToolButton::clicked, this, &cStopEditor::upStop);
    connect(ui->downStopBtn, &QToolButton::clicked, this, &cStopEditor::downStop);
    connect(ui->isReverse, &QSlider::valueChanged, this, &cStopEditor::routeDirectionChanged);
    for (QStandardItemModel *model : { m_directModel, m_reverseModel })
        connect(model, &QStandardItemModel::itemChanged, this, &cStopEditor::itemChanged);
    connect(ui->stopList, &QListView::clicked, this, &cStopEditor::itemClicked);
    connect(ui->stopList, &QListView::activated, this, &cStopEditor::itemClicked);
    connect(ui->stopList, &QListView::customContextMenuRequested, this, &cStopEditor::stopListContextMenu);
    // Not while a name is being edited in place: the key then belongs to the editor.
    auto *deleteKey = new QShortcut(QKeySequence::Delete, ui->stopList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &cStopEditor::delStop);
    for (QLineEdit *edit : { m_alternateFirstName, m_alternateLastName })
        connect(edit, &QLineEdit::textEdited, this, &cStopEditor::branchEdited, Qt::QueuedConnection);

    // The properties side: most editors write back from the event loop, after
    // the change that the user made is complete.
    for (QLineEdit *edit : { ui->stopNameEdit, ui->stopFullNameEdit, ui->lonEdit, ui->latEdit, ui->otherTextEdit })
        connect(edit, &QLineEdit::textEdited, this, &cStopEditor::stopEdited, Qt::QueuedConnection);
    for (QSpinBox *box : { ui->radiusEdit, ui->courseEdit, ui->diffEdit })
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &cStopEditor::stopEdited, Qt::QueuedConnection);
    for (QCheckBox *box : { ui->isKeyStop, ui->courseEnabled })
        connect(box, &QCheckBox::clicked, this, &cStopEditor::stopEdited, Qt::QueuedConnection);
    connect(m_stopSound, &cSoundSelector::edited, this, &cStopEditor::stopEdited);
    for (cSoundSelector *sound : m_otherSounds)
        connect(sound, &cSoundSelector::edited, this, &cStopEditor::stopEdited);
    connect(ui->courseEnabled, &QCheckBox::clicked, this, &cStopEditor::courseEnable);
    connect(ui->mapBtn, &QToolButton::clicked, this, &cStopEditor::showMap);
    // The zone on the map follows the radius while the user changes it; a
    // stop shown in the editors sets the spin box without a signal.
    connect(ui->radiusEdit, QOverload<int>::of(&QSpinBox::valueChanged), m_map, &cMapViewer::setRadius);
    connect(m_map, &cMapViewer::ok, this, &cStopEditor::mapOk);
    connect(m_speak, &cSpeakButton::stopsSpoken, this, &cStopEditor::stopsSpoken);
    // Another project shows none of the stops that the map was opened for.
    connect(m_pm, &cProjectManager::projectCreated, m_map, &QWidget::hide);
    // The page, and with it the map window, follows every change of the
    // route shown: its own edits, those of other windows, undo and redo.
    cProjectDocument *document = m_pm->document();
    connect(document, &cProjectDocument::stopChanged, this, &cStopEditor::stopRecordChanged);
    connect(document, &cProjectDocument::branchChanged, this, &cStopEditor::branchRecordChanged);
    connect(document, &cProjectDocument::routeChanged, this, &cStopEditor::routeRecordChanged);
    // A spin box without a stop shows no number.
    for (QSpinBox *box : { ui->radiusEdit, ui->courseEdit, ui->diffEdit })
        box->findChild<QLineEdit *>()->installEventFilter(this);
    connect(m_driveTestButton, &QToolButton::clicked, this, &cStopEditor::showDriveTest);
    orderTabStops();
    restoreSplitter();

    routeDirectionChanged(0);
}

cStopEditor::~cStopEditor() = default;

void cStopEditor::retranslate()
{
    m_addAction->setText(tr("Add"));
    m_deleteAction->setText(tr("Delete"));
    m_expander->setExpanderTitle(tr("Extended branch settings"));
    m_firstNameLabel->setText(tr("Alternate first stop name:"));
    m_lastNameLabel->setText(tr("Alternate last stop name:"));
    m_speak->retranslate();
    m_driveTestButton->setText(tr("Drive test…"));
    m_driveTestButton->setToolTip(tr("Replay a recorded or simulated drive along this branch and see which stops "
                                     "the device would announce"));
    // The suffixes differ in length from one language to another.
    for (QSpinBox *box : { ui->radiusEdit, ui->courseEdit, ui->diffEdit })
        box->setMinimumWidth(widthShowing(box));
}

void cStopEditor::orderTabStops()
{
    // As the page reads: the branch, the list and what acts on it, then the
    // properties from top to bottom.
    QList<QWidget *> order { ui->isReverse, m_driveTestButton, ui->stopList, ui->addStopBtn, ui->deleteStopBtn,
        ui->upStopBtn, ui->downStopBtn, m_expander, ui->stopNameEdit, ui->stopFullNameEdit, ui->isKeyStop,
        ui->lonEdit, ui->latEdit, ui->mapBtn, ui->dbBtn, ui->radiusEdit, ui->courseEnabled, ui->courseEdit,
        ui->diffEdit, m_stopSound, m_speak };
    for (cSoundSelector *sound : m_otherSounds)
        order << sound;
    order << ui->otherTextEdit;
    QList<QWidget *> stops;
    for (QWidget *widget : order)
        stops << tabStops(widget);
    for (int i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}

void cStopEditor::restoreSplitter()
{
    // The list takes two parts of the width and the properties five, until
    // the user moves the split.
    ui->stopSplitter->setStretchFactor(0, 2);
    ui->stopSplitter->setStretchFactor(1, 5);
    QSettings settings;
    settings.beginGroup(kSettingsGroup);
    ui->stopSplitter->restoreState(settings.value(kSplitterKey).toByteArray());
    // Kept when a drag of the handle ends, not at every pixel of it: each
    // keeping writes the settings file. A split moved otherwise is kept at once.
    ui->stopSplitter->handle(1)->installEventFilter(this);
    connect(ui->stopSplitter, &QSplitter::splitterMoved, this, [this]() {
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
            keepSplit();
    });
}

void cStopEditor::keepSplit()
{
    QSettings settings;
    settings.beginGroup(kSettingsGroup);
    settings.setValue(kSplitterKey, ui->stopSplitter->saveState());
}

void cStopEditor::setUndoStack(cUndoStack *stack)
{
    m_undo = stack;
    m_speak->setUndoStack(stack);
}

cEditPlace cStopEditor::placeOf(const QUuid &stop) const
{
    cEditPlace place;
    place.route = m_currentRoute;
    place.occurrence = m_currentOccurrence;
    place.page = cEditPlace::StopsPage;
    place.branch = ui->isReverse->value();
    place.stop = stop;
    return place;
}

QUuid cStopEditor::currentStopId() const
{
    const QModelIndex current = ui->stopList->currentIndex();
    return current.isValid() ? itemId(current) : QUuid();
}

void cStopEditor::setProjectFileName(const QString &fileName)
{
    m_speak->setProjectFileName(fileName);
}

// The page shows the sounds already, as it follows the document.
void cStopEditor::stopsSpoken(const QList<QUuid> &stops)
{
    for (const QUuid &id : stops)
        emit stopChanged(id);
}

bool cStopEditor::isShownRoute(const QUuid &route, int occurrence) const
{
    return !m_currentRoute.isNull() && route == m_currentRoute && occurrence == m_currentOccurrence;
}

QStandardItemModel *cStopEditor::modelOf(int branch) const
{
    return branch == 1 ? m_reverseModel : branch == 0 ? m_directModel : nullptr;
}

void cStopEditor::stopRecordChanged(const QUuid &route, int occurrence, int branch, int index)
{
    QStandardItemModel *model = modelOf(branch);
    const cRoute *r = this->route();
    if (!isShownRoute(route, occurrence) || !model || !r || index >= model->rowCount())
        return;
    const cStop &stop = (branch == 1 ? r->reverse : r->direct).stops.at(index);
    QStandardItem *item = model->item(index);
    // A name changed elsewhere reaches itemChanged(), as a rename in the list does.
    if (item->text() != stop.name)
        item->setText(stop.name);
    if (model == shownModel() && index == ui->stopList->currentIndex().row())
        showStop(stop, true);
    followOnMap();
}

// Stops were added to the branch, taken from it or moved in it: the list
// takes the branch's order again, keeping the items of the stops that stay.
void cStopEditor::branchRecordChanged(const QUuid &route, int occurrence, int branch)
{
    QStandardItemModel *model = modelOf(branch);
    const cRoute *r = this->route();
    if (!isShownRoute(route, occurrence) || !model || !r)
        return;
    const QList<cStop> &stops = (branch == 1 ? r->reverse : r->direct).stops;
    QSet<QUuid> kept;
    for (const cStop &stop : stops)
        kept.insert(stop.id);
    // The rows of stops taken out go first, so that the list makes current
    // what it makes current when a row is deleted.
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        if (!kept.contains(itemId(model->index(row, 0))))
            model->removeRow(row);
    }
    for (int i = 0; i < stops.size(); ++i) {
        int row = i;
        while (row < model->rowCount() && itemId(model->index(row, 0)) != stops.at(i).id)
            ++row;
        if (row == model->rowCount())
            model->insertRow(i, newItem(stops.at(i)));
        else if (row != i)
            model->insertRow(i, model->takeRow(row));
    }
    if (model != shownModel())
        return;
    const QModelIndex current = ui->stopList->currentIndex();
    if (current.isValid())
        itemClicked(current);
    else
        clearEditors();
}

void cStopEditor::routeRecordChanged(const QUuid &route, int occurrence)
{
    if (!isShownRoute(route, occurrence))
        return;
    if (const cBranch *branch = shownBranch()) {
        showFieldText(m_alternateFirstName, branch->first);
        showFieldText(m_alternateLastName, branch->last);
    }
}

void cStopEditor::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        retranslate();
    }
}

const cRoute *cStopEditor::route() const
{
    if (m_currentRoute.isNull())
        return nullptr;
    return findRoute(m_pm->project(), m_currentRoute, m_currentOccurrence);
}

const cBranch *cStopEditor::shownBranch() const
{
    const cRoute *r = route();
    if (!r)
        return nullptr;
    switch (ui->isReverse->value()) {
    case 0:
        return &r->direct;
    case 1:
        return &r->reverse;
    default:
        return nullptr;
    }
}

QStandardItemModel *cStopEditor::shownModel() const
{
    switch (ui->isReverse->value()) {
    case 0:
        return m_directModel;
    case 1:
        return m_reverseModel;
    default:
        return nullptr;
    }
}

// The stop of a list item, looked up in the branch of the item's own model.
const cStop *cStopEditor::stopOf(const QModelIndex &index) const
{
    const cRoute *r = route();
    if (!r || !index.isValid())
        return nullptr;
    const cBranch *branch = nullptr;
    if (index.model() == m_directModel)
        branch = &r->direct;
    else if (index.model() == m_reverseModel)
        branch = &r->reverse;
    return branch ? findStop(*branch, itemId(index)) : nullptr;
}

QStandardItem *cStopEditor::newItem(const cStop &stop) const
{
    auto *item = new QStandardItem(stop.name);
    item->setData(QVariant::fromValue(stop.id), Qt::UserRole);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    return item;
}

void cStopEditor::clear(bool clearRoute)
{
    if (clearRoute) {
        m_currentRoute = QUuid();
        m_currentOccurrence = 0;
        // An empty page shows nothing of the route it showed before.
        m_alternateFirstName->clear();
        m_alternateLastName->clear();
    }
    clearEditors();
    ui->isReverse->setValue(0);
    m_directModel->clear();
    m_reverseModel->clear();
}

void cStopEditor::clear()
{
    m_map->hide();
    clear(true);
}

void cStopEditor::routeSelected(const QUuid &id, int occurrence)
{
    clear(true);
    const cRoute *r = id.isNull() ? nullptr : findRoute(m_pm->project(), id, occurrence);
    // An emptied page has nothing for the map either.
    if (!r) {
        m_map->hide();
        return;
    }
    m_currentRoute = id;
    m_currentOccurrence = occurrence;
    for (const cStop &stop : r->direct.stops)
        m_directModel->appendRow(newItem(stop));
    for (const cStop &stop : r->reverse.stops)
        m_reverseModel->appendRow(newItem(stop));
    routeDirectionChanged(ui->isReverse->value());
}

void cStopEditor::showBranchStop(bool reverse, const QUuid &stopId)
{
    ui->isReverse->setValue(reverse ? 1 : 0);
    QStandardItemModel *model = shownModel();
    if (!model || stopId.isNull())
        return;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (itemId(index) == stopId) {
            ui->stopList->setCurrentIndex(index);
            ui->stopList->scrollTo(index);
            return;
        }
    }
}

void cStopEditor::routeRenamed(const QString &oldName, const QString &newName)
{
    if (m_currentRoute == QUuid(oldName))
        m_currentRoute = QUuid(newName);
}

void cStopEditor::routeDirectionChanged(int val)
{
    QStandardItemModel *model = nullptr;
    QPersistentModelIndex remembered;
    if (val == 0) {
        qDebug() << "direction changed to direct";
        model = m_directModel;
        remembered = m_directCurrent;
    } else if (val == 1) {
        qDebug() << "direction changed to reverse";
        model = m_reverseModel;
        remembered = m_reverseCurrent;
    }
    if (model) {
        QItemSelectionModel *previous = ui->stopList->selectionModel();
        if (ui->stopList->model() != model) {
            ui->stopList->setModel(model);
            // The view makes a selection model for every model it is given
            // and keeps the old ones; they would pile up with each switch.
            if (previous && previous != ui->stopList->selectionModel() && previous->parent() == ui->stopList)
                previous->deleteLater();
        }
        ui->stopList->setCurrentIndex(remembered);
    }

    const QModelIndex current = ui->stopList->currentIndex();
    if (current.isValid())
        itemClicked(current);
    else
        clearEditors();

    if (const cBranch *branch = shownBranch()) {
        showFieldText(m_alternateFirstName, branch->first);
        showFieldText(m_alternateLastName, branch->last);
    }

    QItemSelectionModel *selection = ui->stopList->selectionModel();
    if (!selection) {
        qWarning() << "No selection model";
        return;
    }
    if (selection != m_connectedSelection) {
        connect(selection, &QItemSelectionModel::currentChanged, this, &cStopEditor::currentChanged);
        m_connectedSelection = selection;
    }
}

void cStopEditor::currentChanged(const QModelIndex &curr, const QModelIndex &prev)
{
    Q_UNUSED(prev)
    qDebug() << "currentChanged!!!";
    itemClicked(curr);
}

void cStopEditor::itemClicked(const QModelIndex &index)
{
    QStandardItemModel *model = shownModel();
    if (!index.isValid() || index.model() != model)
        return;
    if (model == m_directModel)
        m_directCurrent = index;
    else
        m_reverseCurrent = index;

    if (const cStop *stop = stopOf(index)) {
        qDebug() << "Clicked stop:" << stop->id;
        showStop(*stop);
        ui->upStopBtn->setEnabled(index.row() > 0);
        ui->downStopBtn->setEnabled(index.row() < model->rowCount() - 1);
    } else {
        clearEditors();
    }
    followOnMap();
}

void cStopEditor::setStopShown(bool shown)
{
    m_stopShown = shown;
    for (QWidget *editor : std::initializer_list<QWidget *> { ui->stopNameEdit, ui->stopFullNameEdit, ui->isKeyStop,
             ui->lonEdit, ui->latEdit, ui->mapBtn, ui->radiusEdit, ui->courseEnabled, m_stopSound, ui->otherTextEdit,
             ui->upStopBtn, ui->downStopBtn })
        editor->setEnabled(shown);
    for (cSoundSelector *sound : m_otherSounds)
        sound->setEnabled(shown);
    for (QSpinBox *box : { ui->radiusEdit, ui->courseEdit, ui->diffEdit })
        box->findChild<QLineEdit *>()->update();
}

void cStopEditor::followOnMap()
{
    if (!m_map->isVisible())
        return;
    const cStop *stop = stopOf(ui->stopList->currentIndex());
    // The stop shown stays where the user may have placed it anew on the
    // map; its name and its branch around it may have changed.
    if (stop && stop->id == m_mapStop) {
        m_map->setStopName(stop->name);
        showBranchOnMap(*stop);
        return;
    }
    showStopOnMap(stop);
}

void cStopEditor::showStop(const cStop &stop, bool changed)
{
    setStopShown(true);
    // Showing a stop is no edit: the spin boxes, which report every change
    // of value, must not write the stop back (nor mark the project changed).
    const QSignalBlocker radiusBlocker(ui->radiusEdit);
    const QSignalBlocker courseBlocker(ui->courseEdit);
    const QSignalBlocker diffBlocker(ui->diffEdit);

    showFieldText(ui->stopNameEdit, stop.name);
    showFieldText(ui->stopFullNameEdit, stop.full_name);
    ui->isKeyStop->setChecked(stop.is_key_stop);
    // A coordinate being typed ("37.", "-") is left while it stands for the
    // stored one.
    for (QLineEdit *edit : { ui->lonEdit, ui->latEdit }) {
        const double stored = edit == ui->lonEdit ? stop.lon : stop.lat;
        if (!changed || editedCoordinate(edit->text(), stored) != stored)
            showFieldText(edit, coordinateText(stored));
    }
    ui->radiusEdit->setValue(stop.radius);
    ui->courseEnabled->setChecked(stop.has_course);
    courseEnable(stop.has_course);
    ui->courseEdit->setValue(stop.course_value);
    ui->diffEdit->setValue(stop.course_diff);
    m_stopSound->setSoundFile(stop.sound);
    for (int i = 0; i < kOtherSounds; ++i) {
        if (i < stop.other_sounds.size())
            m_otherSounds[i]->setSoundFile(stop.other_sounds.at(i));
        else
            m_otherSounds[i]->clearSoundFile();
    }
    showFieldText(ui->otherTextEdit, stop.other_text);
}

void cStopEditor::clearEditors()
{
    m_stopSound->clearSoundFile();
    for (cSoundSelector *sound : m_otherSounds)
        sound->clearSoundFile();
    for (QLineEdit *edit : { ui->stopNameEdit, ui->stopFullNameEdit, ui->lonEdit, ui->latEdit, ui->otherTextEdit })
        edit->clear();
    ui->courseEnabled->setChecked(false);
    courseEnable(false);
    ui->isKeyStop->setChecked(false);
    setStopShown(false);
    followOnMap();
}

bool cStopEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched == ui->stopSplitter->handle(1))
        keepSplit();
    // The spin boxes keep a value whatever is shown; without a stop it is
    // not painted.
    if (!m_stopShown && event->type() == QEvent::Paint) {
        for (QSpinBox *box : { ui->radiusEdit, ui->courseEdit, ui->diffEdit })
            if (watched == box->findChild<QLineEdit *>())
                return true;
    }
    // A coordinate field left with text that is no number (a lone sign, an
    // emptied field) shows again the coordinate that the stop kept.
    if (event->type() == QEvent::FocusOut && (watched == ui->lonEdit || watched == ui->latEdit)) {
        if (const cStop *stop = stopOf(ui->stopList->currentIndex())) {
            auto *edit = static_cast<QLineEdit *>(watched);
            if (std::isnan(coordinate(edit->text(), qQNaN())))
                edit->setText(coordinateText(edit == ui->lonEdit ? stop->lon : stop->lat));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void cStopEditor::courseEnable(bool en)
{
    ui->courseEdit->setEnabled(en);
    ui->diffEdit->setEnabled(en);
}

void cStopEditor::itemChanged(QStandardItem *item)
{
    if (!item || !route())
        return;
    const cStop *found = stopOf(item->index());
    if (!found)
        return;
    cStop stop = *found;
    stop.name = item->text();
    const QUuid id = stop.id;
    cEditNote note;
    note.text = tr("renaming the stop");
    note.shownBefore = placeOf(id);
    note.shownBefore.branch = item->model() == m_reverseModel ? 1 : 0;
    note.shownAfter = note.shownBefore;
    // A rename written by stopEdited has changed the stop already, and is
    // recorded there.
    const cBranch &branch = note.shownBefore.branch == 1 ? route()->reverse : route()->direct;
    m_pm->document()->setStop(
        m_currentRoute, m_currentOccurrence, note.shownBefore.branch, stopIndex(branch, id), stop, note);
    // Only the stop shown is refilled; the editors belong to it alone.
    if (item->index() == ui->stopList->currentIndex())
        itemClicked(item->index());
    emit stopChanged(id);
}

void cStopEditor::addStop()
{
    QStandardItemModel *model = shownModel();
    if (!model)
        return;
    QStringList taken;
    for (int row = 0; row < model->rowCount(); ++row)
        taken << model->item(row)->text();
    const QString candidate = newRecordName(tr("New stop"), taken);

    const cBranch *branch = shownBranch();
    if (!branch)
        return;
    cStop stop;
    stop.name = candidate;
    stop.id = QUuid::createUuid();
    if (m_map) {
        const QPointF position = m_map->position();
        stop.lon = position.x();
        stop.lat = position.y();
    }
    cEditNote note;
    note.text = tr("adding a stop");
    note.shownBefore = placeOf(currentStopId());
    note.shownAfter = placeOf(stop.id);
    // The list gets the stop's item as the branch gets the stop.
    if (!m_pm->document()->insertStop(
            m_currentRoute, m_currentOccurrence, ui->isReverse->value(), branch->stops.size(), stop, note))
        return;

    const QModelIndex index = model->index(model->rowCount() - 1, 0);
    ui->stopList->setCurrentIndex(index);
    itemClicked(index);
    qDebug() << "Stop added:" << stop.id;
    emit stopChanged(stop.id);
}

void cStopEditor::delStop()
{
    QStandardItemModel *model = shownModel();
    const cBranch *branch = shownBranch();
    const QModelIndex current = ui->stopList->currentIndex();
    if (!branch || !current.isValid())
        return;
    const QUuid id = itemId(current);
    const int i = stopIndex(*branch, id);
    if (i < 0)
        return;
    qDebug() << "Deleting stop:" << id;
    // The history shows the stop that the list makes current in its place:
    // the next one, or the one before when it was the last.
    const int row = current.row();
    const int neighbour = row + 1 < model->rowCount() ? row + 1 : row - 1;
    cEditNote note;
    note.text = tr("deleting the stop");
    note.shownBefore = placeOf(id);
    note.shownAfter = placeOf(neighbour >= 0 ? itemId(model->index(neighbour, 0)) : QUuid());
    // The list loses the row as the branch loses the stop.
    if (!m_pm->document()->removeStop(m_currentRoute, m_currentOccurrence, ui->isReverse->value(), i, note))
        return;
    if (model->rowCount() == 0)
        clearEditors();
    else
        itemClicked(ui->stopList->currentIndex());
    emit stopChanged(id);
}

void cStopEditor::upStop()
{
    moveStop(-1);
}

void cStopEditor::downStop()
{
    moveStop(1);
}

void cStopEditor::moveStop(int delta)
{
    QStandardItemModel *model = shownModel();
    const cBranch *branch = shownBranch();
    const QModelIndex current = ui->stopList->currentIndex();
    if (!branch || !current.isValid())
        return;
    const int row = current.row();
    if (row + delta < 0 || row + delta >= model->rowCount())
        return;
    const QUuid id = itemId(current);
    const int i = stopIndex(*branch, id);
    if (i < 0 || i + delta < 0 || i + delta >= branch->stops.size())
        return;
    cEditNote note;
    note.text = tr("moving the stop");
    note.shownBefore = placeOf(id);
    note.shownAfter = note.shownBefore;
    // The list moves the row as the branch moves the stop.
    if (!m_pm->document()->moveStop(m_currentRoute, m_currentOccurrence, ui->isReverse->value(), i, i + delta, note))
        return;
    const QModelIndex moved = model->index(row + delta, 0);
    ui->stopList->setCurrentIndex(moved);
    itemClicked(moved);
    emit stopChanged(id);
}

// The menu acts on the stop under the pointer, which becomes the current
// one; on empty space there is only something to add.
void cStopEditor::stopListContextMenu(const QPoint &p)
{
    if (!shownModel())
        return;
    const QModelIndex under = ui->stopList->indexAt(p);
    if (under.isValid())
        ui->stopList->setCurrentIndex(under);
    m_deleteAction->setVisible(under.isValid());
    m_contextMenu->popup(ui->stopList->viewport()->mapToGlobal(p));
}

void cStopEditor::branchEdited()
{
    if (!shownBranch())
        return;
    cRoute fields = *route();
    cBranch &branch = ui->isReverse->value() == 1 ? fields.reverse : fields.direct;
    branch.first = m_alternateFirstName->text();
    branch.last = m_alternateLastName->text();
    qDebug() << "Branch edited";
    cEditNote note;
    note.text = tr("changing an alternate stop name");
    note.shownBefore = placeOf(currentStopId());
    note.shownAfter = note.shownBefore;
    const QObject *edit = sender();
    note.field = edit ? edit->objectName() : QString();
    m_pm->document()->setRoute(m_currentRoute, m_currentOccurrence, fields, note);
    emit branchChanged();
}

void cStopEditor::stopEdited()
{
    const QModelIndex current = ui->stopList->currentIndex();
    if (!route())
        return;
    const cStop *found = stopOf(current);
    if (!found)
        return;
    // Every field is read before the list item is renamed below: the rename
    // refills the editors from the stop, which would drop edits not yet
    // written.
    cStop stop = *found;
    stop.name = ui->stopNameEdit->text();
    stop.full_name = ui->stopFullNameEdit->text();
    stop.is_key_stop = ui->isKeyStop->isChecked();
    stop.lon = editedCoordinate(ui->lonEdit->text(), stop.lon);
    stop.lat = editedCoordinate(ui->latEdit->text(), stop.lat);
    stop.radius = ui->radiusEdit->value();
    stop.has_course = ui->courseEnabled->isChecked();
    stop.course_value = ui->courseEdit->value();
    stop.course_diff = ui->diffEdit->value();
    stop.sound = m_stopSound->soundFile();
    stop.other_sounds.clear();
    for (cSoundSelector *sound : m_otherSounds)
        stop.other_sounds << sound->soundFile();
    stop.other_text = ui->otherTextEdit->text();
    const QUuid id = stop.id;
    const QString name = stop.name;

    // Typing into one field, or changing one spin box, makes one edit of it.
    const QObject *widget = sender();
    const bool typed = qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
    cEditNote note;
    note.text = editText(widget);
    note.shownBefore = placeOf(id);
    note.shownAfter = note.shownBefore;
    note.field = typed ? widget->objectName() : QString();
    const int branch = current.model() == m_reverseModel ? 1 : 0;
    m_pm->document()->setStop(m_currentRoute, m_currentOccurrence, branch,
        stopIndex(branch == 1 ? route()->reverse : route()->direct, id), stop, note);
    shownModel()->setData(current, name, Qt::EditRole);
    emit stopChanged(id);
    qDebug() << "Stop edited: " << id << name;
}

QString cStopEditor::editText(const QObject *widget) const
{
    if (widget == ui->stopNameEdit)
        return tr("renaming the stop");
    if (widget == ui->stopFullNameEdit)
        return tr("changing the full name");
    if (widget == ui->isKeyStop)
        return tr("changing whether the stop is important");
    if (widget == ui->lonEdit || widget == ui->latEdit)
        return tr("moving the stop's centre");
    if (widget == ui->radiusEdit)
        return tr("changing the radius");
    if (widget == ui->courseEnabled || widget == ui->courseEdit || widget == ui->diffEdit)
        return tr("changing the course");
    if (widget == ui->otherTextEdit)
        return tr("changing the additional text");
    if (widget == m_map)
        return tr("placing the stop from the map");
    return tr("changing the stop's sounds");
}

void cStopEditor::showMap()
{
    m_map->show();
    showStopOnMap(stopOf(ui->stopList->currentIndex()));
    m_map->raise();
    m_map->activateWindow();
}

void cStopEditor::showStopOnMap(const cStop *stop)
{
    m_mapStop = stop ? stop->id : QUuid();
    m_map->setStopName(stop ? stop->name : QString());
    m_map->clearCourse();
    if (!stop) {
        m_map->clearBranch();
        return;
    }
    // The fields, not the stop: they may hold what is not written back yet.
    if (!ui->lonEdit->text().isEmpty() && !ui->latEdit->text().isEmpty()) {
        const double lon = coordinate(ui->lonEdit->text(), qQNaN());
        const double lat = coordinate(ui->latEdit->text(), qQNaN());
        if (!std::isnan(lon) && !std::isnan(lat))
            m_map->setPosition(QPointF(lon, lat), true);
    }
    if (ui->courseEnabled->isChecked())
        m_map->setCourseValues(ui->courseEdit->value(), ui->diffEdit->value());
    showBranchOnMap(*stop);
}

void cStopEditor::showBranchOnMap(const cStop &stop)
{
    // The stop among the other stops of its branch, with the radius shown
    // here, which may not be written back yet.
    QList<cMapStop> stops;
    int current = -1;
    if (const cBranch *branch = shownBranch()) {
        for (const cStop &other : branch->stops) {
            const bool shown = other.id == stop.id;
            if (shown)
                current = stops.size();
            stops << cMapStop { other.name, QPointF(other.lon, other.lat),
                shown ? ui->radiusEdit->value() : other.radius };
        }
    }
    m_map->setBranch(stops, current);
}

void cStopEditor::mapOk()
{
    // The map hands its marker only to the stop it showed.
    if (m_mapStop.isNull() || currentStopId() != m_mapStop)
        return;
    const QPointF position = m_map->position();
    ui->lonEdit->setText(coordinateText(position.x()));
    ui->latEdit->setText(coordinateText(position.y()));
    int value = 0;
    int tolerance = 0;
    if (m_map->courseValues(&value, &tolerance)) {
        // Written once below, with the position.
        const QSignalBlocker courseBlocker(ui->courseEdit);
        const QSignalBlocker diffBlocker(ui->diffEdit);
        ui->courseEdit->setValue(value);
        ui->diffEdit->setValue(tolerance);
        m_map->clearCourse();
    }
    stopEdited();
}

void cStopEditor::showDriveTest()
{
    if (!m_driveTest) {
        m_driveTest = new cDriveTestWindow(m_pm, this);
        auto *window = m_driveTest;
        connect(window, &cDriveTestWindow::stopActivated, this,
            [this](const QUuid &route, int occurrence, bool reverse, const QUuid &stop) {
                if (route == m_currentRoute && occurrence == m_currentOccurrence)
                    showBranchStop(reverse, stop);
            });
    }
    m_driveTest->setBranch(m_currentRoute, m_currentOccurrence, ui->isReverse->value() == 1);
    m_driveTest->show();
    m_driveTest->raise();
    m_driveTest->activateWindow();
}
