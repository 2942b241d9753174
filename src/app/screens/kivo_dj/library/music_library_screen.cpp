/*
 * Builds the music library panel, shows the value of a MusicLibraryControllerReading in it and
 * sends presses back to that reading. Data runs one way: the reading emits changed(),
 * followReading() copies its value into the labels, the list and the status line, and the handlers
 * call the reading without keeping its results. The screen itself holds just what the reading does
 * not know, such as the armed deletion, the open search and menus, and the contents last put in
 * the list. The layout is worked out apart from the data, by updateLayout(), from the form and the
 * width.
 */
#include "screens/kivo_dj/library/music_library_screen.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/library/library_widgets.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

namespace {
constexpr const char* kTag = "music_library_screen";
// The key of a folder or playlist entry of the list.
constexpr int kGroupRole = Qt::UserRole + 1;
// The order here is the order of the entries in the sort menu.
constexpr MusicLibrarySort kSorts[] = {MusicLibrarySort::bpm, MusicLibrarySort::key, MusicLibrarySort::name,
                                       MusicLibrarySort::recent};
// The order here is the order of the source buttons. followReading() pairs sources_[i] with
// kSources[i], so buttons must be made from this array, one for each entry.
constexpr MusicLibrarySource kSources[] = {MusicLibrarySource::all,   MusicLibrarySource::folders,
                                           MusicLibrarySource::playlists, MusicLibrarySource::queue,
                                           MusicLibrarySource::history,   MusicLibrarySource::usbDrive};

// Gives the untranslated ending of a source button's object name, which therefore stays the same
// in each language.
QString sourceKey(MusicLibrarySource source) {
    switch (source) {
        case MusicLibrarySource::all: return QStringLiteral("all");
        case MusicLibrarySource::folders: return QStringLiteral("folders");
        case MusicLibrarySource::playlists: return QStringLiteral("playlists");
        case MusicLibrarySource::queue: return QStringLiteral("queue");
        case MusicLibrarySource::history: return QStringLiteral("history");
        case MusicLibrarySource::usbDrive: return QStringLiteral("usbDrive");
    }
    return {};
}
}  // namespace

QString musicLibrarySortName(const QWidget* widget, MusicLibrarySort sort) {
    switch (sort) {
        case MusicLibrarySort::bpm: return QStringLiteral("BPM");
        case MusicLibrarySort::key: return pickFor(widget, "Key", "Tonalidad", "Tom");
        case MusicLibrarySort::name: return pickFor(widget, "Name", "Nombre", "Nome");
        case MusicLibrarySort::recent: return pickFor(widget, "Recent", "Recientes", "Recentes");
    }
    return {};
}

// The USB drive leaves the switch and gets its name from the last line, which also serves as the
// fallback for a value outside the enum.
QString musicLibrarySourceName(const QWidget* widget, MusicLibrarySource source) {
    switch (source) {
        case MusicLibrarySource::all: return pickFor(widget, "All", "Todas", "Todas");
        case MusicLibrarySource::folders: return pickFor(widget, "Folders", "Carpetas", "Pastas");
        case MusicLibrarySource::playlists: return pickFor(widget, "Playlists", "Listas", "Listas");
        case MusicLibrarySource::queue: return pickFor(widget, "Queue", "Cola", "Fila");
        case MusicLibrarySource::history: return pickFor(widget, "History", "Historial", "Histórico");
        case MusicLibrarySource::usbDrive: break;
    }
    return pickFor(widget, "USB drive", "Memoria USB", "Pendrive");
}

MusicLibraryScreen::MusicLibraryScreen(MusicLibraryControllerReading* reading, KivoStageForm form,
                                       std::function<void()> openPhoneSource, QWidget* parent)
    : QWidget(parent), form_(form), openPhoneSource_(std::move(openPhoneSource)) {
    setObjectName(QStringLiteral("kivoLibraryScreen"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* libraryIcon = new LineIcon(LineIconKind::musicNote, 26, this);
    libraryIcon->setColor(QColor::fromRgba(kLibraryInk));
    header->addWidget(libraryIcon);
    titleBlock_ = new QWidget(this);
    auto* titles = new QVBoxLayout(titleBlock_);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(0);
    auto* title = new QLabel(text("Music", "Música", "Músicas"), titleBlock_);
    applyTextStyle(title, KivoTextStyles::bold18());
    toDeck_ = new QLabel(titleBlock_);
    applyTextStyle(toDeck_, KivoTextStyles::style(600, QColor::fromRgba(kLibraryGrey), 12));
    titles->addWidget(title);
    titles->addWidget(toDeck_);
    header->addWidget(titleBlock_);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("kivoLibrarySearch"));
    search_->setPlaceholderText(text("Search", "Buscar", "Buscar"));
    search_->setClearButtonEnabled(true);
    search_->setMinimumHeight(36);
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: #222228; color: white; border: 1px solid #3A3A40;"
                                          " border-radius: 8px; padding: 0 8px; font-size: 14px; }"));
    search_->hide();
    // This also fires when toggleSearch() clears the field, which is how closing the search takes
    // the query away.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& query) {
        if (reading_) reading_->setQuery(query);
    });
    header->addWidget(search_, 1);
    header->addStretch();
    importButton_ = libraryButton(QStringLiteral("kivoLibraryImport"), text("Import", "Importar", "Importar"),
                                  LineIconKind::plus, text("Import", "Importar", "Importar"), [this] { toggleImportMenu(); });
    // The dash only holds the place of the label until followReading() writes the current sort and
    // its direction there.
    sortButton_ = libraryButton(QStringLiteral("kivoLibrarySortButton"), {}, std::nullopt, QStringLiteral("-"),
                                [this] { toggleSortMenu(); });
    searchToggle_ = libraryButton(QStringLiteral("kivoLibrarySearchToggle"), text("Search", "Buscar", "Buscar"),
                                  LineIconKind::search, {}, [this] { toggleSearch(); });
    auto* close = libraryButton(QStringLiteral("kivoLibraryClose"), text("Close", "Cerrar", "Fechar"), LineIconKind::close,
                                {}, [this] { KivoPanelHost::of(this).close(); });
    for (KivoPressable* button : {importButton_, sortButton_, searchToggle_, close}) header->addWidget(button);
    column->addLayout(header);

    bodyLayout_ = new QBoxLayout(QBoxLayout::LeftToRight);
    bodyLayout_->setSpacing(12);
    sourcesLayout_ = new QBoxLayout(QBoxLayout::TopToBottom);
    sourcesLayout_->setSpacing(6);
    for (const MusicLibrarySource source : kSources) {
        auto* button = libraryButton(QStringLiteral("kivoLibrarySource-") + sourceKey(source), {}, std::nullopt,
                                     musicLibrarySourceName(this, source), [this, source] {
                                         if (reading_) reading_->setSource(source);
                                     });
        sources_.append(button);
        sourcesLayout_->addWidget(button);
    }
    sourcesLayout_->addStretch();
    bodyLayout_->addLayout(sourcesLayout_);

    auto* listColumn = new QVBoxLayout;
    tracks_ = new QTreeWidget(this);
    tracks_->setObjectName(QStringLiteral("kivoLibraryTracks"));
    tracks_->setRootIsDecorated(false);
    tracks_->setUniformRowHeights(true);
    tracks_->setHeaderLabels({text("Title", "Título", "Título"), text("Artist", "Artista", "Artista"), QStringLiteral("BPM"),
                              text("Key", "Tonalidad", "Tom"), text("Length", "Duración", "Duração")});
    tracks_->header()->setStretchLastSection(false);
    tracks_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tracks_->setStyleSheet(QStringLiteral(
        "QTreeWidget { background: #121216; color: white; border: 1px solid #2A2A30; border-radius: 8px; font-size: 13px; }"
        "QTreeWidget::item { height: 30px; } QTreeWidget::item:selected { background: #2C2C36; }"
        "QHeaderView::section { background: #17171B; color: #9A9AA4; border: none; padding: 4px 6px; }"));
    // Comes from the user's choice, since refreshRows() blocks the tree's signals while it fills
    // the list. Moving to another entry disarms a pending deletion, so a confirmation begun on one
    // track cannot carry over to the next. With no current item the index is -1, and that is what
    // select() receives.
    connect(tracks_, &QTreeWidget::currentItemChanged, this, [this] {
        if (!reading_) return;
        deleteArmed_.reset();
        reading_->select(tracks_->indexOfTopLevelItem(tracks_->currentItem()));
    });
    connect(tracks_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (!reading_) return;
        // One list shows both kinds of entry, and the role that holds a text tells them apart: a
        // group key opens the group, otherwise the path in Qt::UserRole is loaded. This relies on
        // refreshRows() emptying the other role.
        const QString group = item->data(0, kGroupRole).toString();
        if (!group.isEmpty()) reading_->openGroup(group);
        else reading_->loadTrack(item->data(0, Qt::UserRole).toString());
    });
    listColumn->addWidget(tracks_, 1);
    // Shares the column with the list at the same stretch; refreshRows() shows one of the two at a
    // time, so whichever is visible gets the room.
    empty_ = centredPlainLabel(this, "kivoLibraryEmpty");
    applyTextStyle(empty_, KivoTextStyles::style(600, QColor::fromRgba(kLibraryGrey), 13));
    listColumn->addWidget(empty_, 1);
    auto* footer = new QHBoxLayout;
    groupBack_ = libraryButton(QStringLiteral("kivoLibraryGroupBack"), {}, std::nullopt, text("‹ Back", "‹ Volver", "‹ Voltar"),
                               [this] {
                                   if (reading_) reading_->closeGroup();
                               });
    groupBack_->hide();
    footer->addWidget(groupBack_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("kivoLibraryStatus"));
    status_->setWordWrap(true);
    applyTextStyle(status_, KivoTextStyles::semibold12());
    footer->addWidget(status_, 1);
    // The row is looked up at the press and not when the button is made, so the track queued is
    // the one selected at that moment.
    enqueue_ = libraryButton(QStringLiteral("kivoLibraryEnqueue"), {}, std::nullopt,
                             text("Add to queue", "A la cola", "Pôr na fila"), [this] {
                                 if (const auto row = selectedRow(); row && reading_) reading_->enqueue(row->path);
                             });
    delete_ = libraryButton(QStringLiteral("kivoLibraryDelete"), {}, std::nullopt, text("Delete", "Eliminar", "Excluir"),
                            [this] { deleteSelected(); });
    footer->addWidget(enqueue_);
    footer->addWidget(delete_);
    listColumn->addLayout(footer);
    bodyLayout_->addLayout(listColumn, 1);
    column->addLayout(bodyLayout_, 1);

    auto* phone = libraryButton(QStringLiteral("kivoLibraryPhoneMusic"), {}, LineIconKind::phone,
                                text("On this phone", "Del celular", "Do celular"), [this] {
                                    closeMenus();
                                    if (openPhoneSource_) openPhoneSource_();
                                });
    // The callback may be empty. The entry then stays in the menu but is disabled, and its handler
    // tests the callback again before calling it.
    setLibraryButtonEnabled(phone, static_cast<bool>(openPhoneSource_));
    auto* files = libraryButton(QStringLiteral("kivoLibraryImportDevice"), {}, LineIconKind::document,
                                text("Files", "Archivos", "Arquivos"), [this] {
                                    closeMenus();
                                    // The handler cannot wait for the import, so the task is
                                    // detached. Its progress and its result come back through
                                    // changed().
                                    if (reading_) detach(reading_->importFromDevice(), kTag);
                                });
    auto* usb = libraryButton(QStringLiteral("kivoLibraryImportUsb"), {}, LineIconKind::usb,
                              text("USB drive", "Pendrive", "Pendrive"), [this] {
                                  closeMenus();
                                  if (reading_) detach(reading_->importFromUsb(), kTag);
                              });
    importMenu_ = menu(QStringLiteral("kivoLibraryImportMenu"), {phone, files, usb});
    QList<KivoPressable*> sorts;
    for (const MusicLibrarySort sort : kSorts)
        sorts.append(libraryButton(QStringLiteral("kivoLibrarySort-") + librarySortName(sort), {}, std::nullopt,
                                   musicLibrarySortName(this, sort), [this, sort] {
                                       closeMenus();
                                       if (reading_) reading_->setSort(sort);
                                   }));
    sortMenu_ = menu(QStringLiteral("kivoLibrarySortMenu"), sorts);

    // Must come after the widgets are made: followReading() writes into the labels, the buttons
    // and the list, and updateLayout() also reaches both menus.
    setReading(reading);
    updateLayout();
    // Waits for the event loop, because the screen is usually not shown yet while its constructor
    // runs. With this as the context, the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) setFocus();
    });
}

// Cut here, while the members still exist. Qt's own disconnect comes in the base class destructor,
// too late for a changed() that arrives after shown_ and the other members are gone.
MusicLibraryScreen::~MusicLibraryScreen() { disconnect(following_); }

QString MusicLibraryScreen::text(const char* en, const char* es, const char* pt) const { return pickFor(this, en, es, pt); }

// Makes a hidden frame that belongs to no layout, so placeMenus() has to size and position it. The
// key serves as object name and as style selector, which keeps the border and the background off
// the buttons inside. Adding the entries to the layout makes the frame their parent, so they are
// deleted with it.
QWidget* MusicLibraryScreen::menu(const QString& key, const QList<KivoPressable*>& entries) {
    auto* frame = new QWidget(this);
    frame->setObjectName(key);
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QStringLiteral("#%1 { background: #0F0F12; border: 1px solid #3A3A40; border-radius: 10px; }").arg(key));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    for (KivoPressable* entry : entries) layout->addWidget(entry);
    frame->hide();
    return frame;
}

// Forgets the armed deletion and the remembered list, which belonged to the old reading; without
// the second reset an equal list would not be written again. Null is allowed: the screen stops
// following, the last contents stay visible and the handlers do nothing with a reading.
void MusicLibraryScreen::setReading(MusicLibraryControllerReading* reading) {
    disconnect(following_);
    reading_ = reading;
    deleteArmed_.reset();
    shown_.reset();
    if (reading_) following_ = connect(reading_, &MusicLibraryControllerReading::changed, this, &MusicLibraryScreen::followReading);
    followReading();
}

// Takes the selection from the reading and not from the tree's current item, so the buttons act on
// what the controller holds as selected. The row is returned as a copy and stays valid when the
// reading replaces its value.
std::optional<MusicLibraryRow> MusicLibraryScreen::selectedRow() const {
    if (!reading_) return std::nullopt;
    for (const MusicLibraryRow& row : reading_->value().rows)
        if (row.selected) return row;
    return std::nullopt;
}

void MusicLibraryScreen::followReading() {
    if (!reading_) return;
    const MusicLibraryScreenView& view = reading_->value();
    toDeck_->setText(text("To deck", "Al deck", "Para o deck") + (view.deck == DeckId::a ? QStringLiteral(" A") : QStringLiteral(" B")));
    if (QLabel* words = libraryButtonText(sortButton_))
        words->setText(musicLibrarySortName(this, view.sort) + (view.ascending ? QStringLiteral(" ↑") : QStringLiteral(" ↓")));
    sortButton_->setAccessibleName(libraryButtonText(sortButton_)->text());
    for (int i = 0; i < sources_.size(); ++i) {
        const bool current = kSources[i] == view.source;
        sources_[i]->setToggled(current);
        if (QLabel* words = libraryButtonText(sources_[i]))
            words->setStyleSheet(QStringLiteral("color: %1;").arg(current ? KivoPalette::deck(view.deck).name() : QStringLiteral("#FFFFFF")));
    }
    refreshRows(view);
    refreshStatus(view);
    // The frame drawn by paintEvent() has the colour of the deck, so a new deck needs a repaint
    // even when no row has changed.
    update();
}

// Brings the list in line with the view, as groups while a folder or playlist source has none
// open, and as tracks otherwise. Items are reused: going from 40 entries to 12 deletes the last 28
// and writes the other 12 anew, so each column and both data roles must be set for each item, or
// something of the old entry would remain.
void MusicLibraryScreen::refreshRows(const MusicLibraryScreenView& view) {
    const bool grouped = view.source == MusicLibrarySource::folders || view.source == MusicLibrarySource::playlists;
    Shown shown{view.rows, view.groups, grouped && !view.group};
    // Set before the early return, because the comparison below covers the entries and not which
    // group is open.
    groupBack_->setVisible(grouped && view.group.has_value());
    // The analysis reports often; a list that did not change is left as it is.
    if (shown_ && *shown_ == shown) return;
    shown_ = shown;
    // Removing items and setting the current one would emit currentItemChanged. Its handler would
    // disarm the deletion and call select() on the controller in the middle of this update.
    const QSignalBlocker blocker(tracks_);
    const int count = shown.showsGroups ? int(view.groups.size()) : int(view.rows.size());
    while (tracks_->topLevelItemCount() > count) delete tracks_->takeTopLevelItem(tracks_->topLevelItemCount() - 1);
    while (tracks_->topLevelItemCount() < count) new QTreeWidgetItem(tracks_);
    if (shown.showsGroups) {
        for (int i = 0; i < count; ++i) {
            const LibraryGroup& group = view.groups[i];
            QTreeWidgetItem* item = tracks_->topLevelItem(i);
            // An empty path marks the item as no track, in case it showed one before.
            item->setData(0, Qt::UserRole, QString());
            item->setData(0, kGroupRole, group.key);
            item->setText(0, group.name);
            item->setText(1, (group.tracks == 1 ? text("%1 track", "%1 pista", "%1 música") : text("%1 tracks", "%1 pistas", "%1 músicas"))
                                 .arg(group.tracks));
            // Clears BPM, key and length, which a group does not have.
            for (int column = 2; column < 5; ++column) item->setText(column, QString());
        }
        tracks_->setCurrentItem(nullptr);
    } else {
        for (int i = 0; i < count; ++i) {
            const MusicLibraryRow& row = view.rows[i];
            QTreeWidgetItem* item = tracks_->topLevelItem(i);
            item->setData(0, Qt::UserRole, row.path);
            item->setData(0, kGroupRole, QString());
            item->setText(0, row.title);
            item->setText(1, row.artist);
            item->setText(2, row.bpm);
            item->setText(3, row.key);
            item->setText(4, row.length);
            if (row.selected) tracks_->setCurrentItem(item);
        }
        // Without this the tree would keep highlighting an item that the reading no longer counts
        // as selected.
        if (!selectedRow()) tracks_->setCurrentItem(nullptr);
    }
    if (shown.showsGroups && view.source == MusicLibrarySource::folders)
        empty_->setText(text("No folders yet: import files to see the folders they came from.",
                             "Aún no hay carpetas: importa archivos para ver de qué carpetas vienen.",
                             "Ainda não há pastas: importe arquivos para ver de que pastas vieram."));
    else if (shown.showsGroups)
        empty_->setText(text("No playlists yet: the M3U playlists of an imported USB drive show here.",
                             "Aún no hay listas: aquí aparecen las listas M3U de una memoria USB importada.",
                             "Ainda não há listas: aqui aparecem as listas M3U de um pendrive importado."));
    else
        empty_->setText(text("No music yet. Import some to begin.", "Aún no hay música. Importa para empezar.",
                             "Ainda não há músicas. Importe para começar."));
    const bool none = count == 0;
    tracks_->setVisible(!none);
    empty_->setVisible(none);
}

// Writes the buttons' state and one status line. Later assignments win, so the order is the
// priority: the analysis comes first, a running import replaces it, and the load outcome of the
// selected track replaces both. With 42 percent done and 3 waiting the English line is "Analysing
// tracks… 42% (3 more)"; with nothing to tell it is empty.
void MusicLibraryScreen::refreshStatus(const MusicLibraryScreenView& view) {
    const std::optional<MusicLibraryRow> selected = selectedRow();
    setLibraryButtonEnabled(enqueue_, selected.has_value());
    setLibraryButtonEnabled(delete_, selected.has_value());
    // The question appears only while the armed path is the selected one, so an arming left over
    // from another track does not show.
    if (QLabel* words = libraryButtonText(delete_))
        words->setText(deleteArmed_ && selected && *deleteArmed_ == selected->path
                           ? text("Tap again to delete", "Toca de nuevo para eliminar", "Toque de novo para excluir")
                           : text("Delete", "Eliminar", "Excluir"));
    QString status;
    if (view.analysis) {
        status = text("Analysing tracks… %1%", "Analizando pistas… %1%", "Analisando músicas… %1%").arg(view.analysis->percent);
        if (view.analysis->waiting > 0)
            status += QLatin1Char(' ') + text("(%1 more)", "(%1 más)", "(mais %1)").arg(view.analysis->waiting);
    }
    if (view.importsRunning > 0) status = text("Importing…", "Importando…", "Importando…");
    if (selected && selected->load) {
        switch (*selected->load) {
            case LoadOutcome::loaded: status = text("Loaded onto the deck", "Cargada en el deck", "Carregada no deck"); break;
            case LoadOutcome::busy:
                status = text("The deck is playing: stop it to load", "El deck está sonando: detenlo para cargar",
                              "O deck está tocando: pare-o para carregar");
                break;
            case LoadOutcome::noTrack:
                status = text("The track is no longer in the library", "La pista ya no está en la biblioteca",
                              "A música não está mais na biblioteca");
                break;
            case LoadOutcome::cannotLoad:
                status = text("This desk cannot load tracks onto the deck", "Esta mesa no puede cargar pistas en el deck",
                              "Esta mesa não consegue carregar músicas no deck");
                break;
        }
    }
    status_->setText(status);
}

// Deletes at the second press. The first one finds deleteArmed_ empty or holding another path,
// stores the selected path and returns; the second finds the same path and starts the removal.
void MusicLibraryScreen::deleteSelected() {
    const std::optional<MusicLibraryRow> selected = selectedRow();
    if (!selected || !reading_) return;
    if (deleteArmed_ != selected->path) {
        deleteArmed_ = selected->path;
        // Arming changes nothing in the reading, so no signal will come and the new button text
        // has to be written from here.
        refreshStatus(reading_->value());
        return;
    }
    // Disarmed before the removal starts, so the next press has to arm again, whatever becomes of
    // this one.
    deleteArmed_.reset();
    detach(reading_->removeTrack(selected->path), kTag);
}

// Closing clears the field, and through textChanged the query with it, so a hidden search cannot
// go on filtering the list. The focus comes last because updateLayout() is what makes the field
// visible.
void MusicLibraryScreen::toggleSearch() {
    searchOpen_ = !searchOpen_;
    if (!searchOpen_) search_->clear();
    updateLayout();
    if (searchOpen_) search_->setFocus();
}

void MusicLibraryScreen::toggleImportMenu() {
    // Read before closeMenus(), which hides both menus; read afterwards it would always ask to
    // show. This way a press on the button of an open menu closes it, and a press on the other
    // button switches menus.
    const bool show = !importMenu_->isVisible();
    closeMenus();
    importMenu_->setVisible(show);
    placeMenus();
}

void MusicLibraryScreen::toggleSortMenu() {
    const bool show = !sortMenu_->isVisible();
    closeMenus();
    sortMenu_->setVisible(show);
    placeMenus();
}

void MusicLibraryScreen::closeMenus() {
    importMenu_->hide();
    sortMenu_->hide();
}

// Puts each open menu 4 pixels below its button and keeps it 8 pixels from the sides. On a screen
// 360 wide with a menu 180 wide, x may go from 8 to 172, so a button at 240 gets its menu at 172.
void MusicLibraryScreen::placeMenus() {
    for (const auto& [menuWidget, anchor] : {std::pair<QWidget*, QWidget*>{importMenu_, importButton_}, {sortMenu_, sortButton_}}) {
        if (!menuWidget->isVisible()) continue;
        // The size has to be settled first, since the limit for x depends on the menu's width.
        menuWidget->adjustSize();
        const QPoint below = anchor->mapTo(this, QPoint(0, anchor->height() + 4));
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // does not allow: a menu 350 wide on a screen 360 wide would give 2, and 8 is used
        // instead.
        const int x = std::clamp(below.x(), 8, std::max(8, width() - menuWidget->width() - 8));
        menuWidget->move(x, below.y());
        // Siblings overlap here, so the menu is lifted above the list and the buttons it covers.
        menuWidget->raise();
    }
}

// Applies the form, the width and the open search to the widgets; call it after a change to any of
// them. The phone form is compact at each width, other forms only below kWideFrom. Compact puts
// the sources in a row above the list and hides the title block and the key and length columns.
// The menus are placed again at the end because their buttons may have moved.
void MusicLibraryScreen::updateLayout() {
    compact_ = form_ == KivoStageForm::phone || width() < kWideFrom;
    titleBlock_->setVisible(!compact_);
    search_->setVisible(searchOpen_);
    searchToggle_->setToggled(searchOpen_);
    bodyLayout_->setDirection(compact_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    sourcesLayout_->setDirection(compact_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    tracks_->setColumnHidden(3, compact_);
    tracks_->setColumnHidden(4, compact_);
    placeMenus();
}

void MusicLibraryScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateLayout();
}

void MusicLibraryScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The pen is 2 wide and centred on the path, so moving the path in by 1 keeps the whole line
    // inside the widget.
    frame.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    painter.fillPath(frame, QColor::fromRgba(0xFF0B0B0E));
    // Without a reading the frame takes the colour of deck A, the same default that the view has.
    const DeckId deck = reading_ ? reading_->value().deck : DeckId::a;
    painter.strokePath(frame, QPen(KivoPalette::deck(deck), 2));
}

}  // namespace quorvalen
