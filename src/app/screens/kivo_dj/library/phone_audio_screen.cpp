/*
 * Lets the user pick tracks from the phone's audio and hands them to an import action. State lives
 * in a few flags, tracks_ and chosen_; each change ends in refresh(), which derives the visible
 * page, button states and row texts from them. load() asks for permission and then lists,
 * settings() opens the system settings, and import() runs the action and leaves through back_.
 * These are coroutines that may resume after the screen is gone, so they hold a QPointer to it and
 * test that before touching members.
 */
#include "screens/kivo_dj/library/phone_audio_screen.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/library/library_widgets.h"
#include "screens/kivo_dj/library/usb_storage.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "utils/minutes_and_seconds.h"
#include "widgets/plain_text_label.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {
constexpr const char* kPhoneAudioTag = "phone_audio_screen";

// The check box of a track row, drawn to be seen on the dark desk.
QIcon choiceBox(bool checked) {
    // 44 pixels at ratio 2 make 22 logical units, the icon size set on the list. The 18 unit frame
    // starts at 2 and ends at 20, which leaves room on each side for the outline.
    QPixmap box(44, 44);
    box.setDevicePixelRatio(2);
    box.fill(Qt::transparent);
    QPainter painter(&box);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(2, 2, 18, 18);
    if (checked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(KivoPalette::deckB());
        painter.drawRoundedRect(frame, 4, 4);
        paintLineIcon(painter, LineIconKind::check, frame.adjusted(2, 2, -2, -2), Qt::white);
    } else {
        painter.setPen(QPen(QColor::fromRgba(0xFF8A8A92), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, 4, 4);
    }
    return QIcon(box);
}
}  // namespace

// Builds the header and the four pages of the stack (spinner, message, empty, list) before the
// first refresh(), which reads nearly all of these widgets.
PhoneAudioScreen::PhoneAudioScreen(PhoneAudio& phone, Scheduler& scheduler, std::function<void()> back,
                                   ImportAction importTracks, QWidget* parent)
    : QWidget(parent), phone_(phone), back_(std::move(back)), importTracks_(std::move(importTracks)) {
    setObjectName(QStringLiteral("kivoLibraryPhoneScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    backButton_ = libraryButton(QStringLiteral("kivoLibraryPhoneBack"), text("Music", "Música", "Músicas"),
                                LineIconKind::arrowBack, {}, [this] {
                                    if (back_) back_();
                                });
    backButton_->setToolTip(text("Music", "Música", "Músicas"));
    header->addWidget(backButton_);
    auto* title = new QLabel(text("On this phone", "Del celular", "Do celular"), this);
    applyTextStyle(title, KivoTextStyles::bold16());
    header->addWidget(title, 1);
    // The "-" is a starting text; refresh() replaces it with the word for import and the number of
    // chosen tracks.
    importButton_ = libraryButton(QStringLiteral("kivoLibraryPhoneImport"), QString(), std::nullopt, QStringLiteral("-"),
                                  [this] { detach(import(), kPhoneAudioTag); });
    header->addWidget(importButton_);
    column->addLayout(header);

    body_ = new QStackedWidget(this);
    auto* ring = new ProgressRing(scheduler, 40);
    // Made without a parent: the stack takes ownership of each page in addWidget().
    spinner_ = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinner_);
    spinnerLayout->addWidget(ring, 0, Qt::AlignCenter);
    body_->addWidget(spinner_);

    messagePage_ = new QWidget;
    auto* messageLayout = new QVBoxLayout(messagePage_);
    messageLayout->addStretch();
    message_ = centredPlainLabel(messagePage_, "kivoLibraryPhoneMessage");
    applyTextStyle(message_, KivoTextStyles::semibold12());
    messageLayout->addWidget(message_);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    openSettings_ = libraryButton(QStringLiteral("kivoLibraryPhoneSettings"), {}, std::nullopt,
                                  text("Open Settings", "Abrir Ajustes", "Abrir Configurações"),
                                  [this] { detach(settings(), kPhoneAudioTag); });
    // Runs the whole of load() again, permission request included, so it also serves after access
    // was granted in the settings.
    tryAgain_ = libraryButton(QStringLiteral("kivoLibraryPhoneRetry"), {}, std::nullopt,
                              text("Try again", "Intentar de nuevo", "Tentar novamente"), [this] { detach(load(), kPhoneAudioTag); });
    actions->addWidget(openSettings_);
    actions->addWidget(tryAgain_);
    actions->addStretch();
    messageLayout->addLayout(actions);
    messageLayout->addStretch();
    body_->addWidget(messagePage_);

    empty_ = centredPlainLabel(nullptr, "kivoLibraryPhoneEmpty");
    empty_->setText(text("No audio found on this phone.", "No se encontró música en el celular.",
                         "Nenhuma música encontrada no celular."));
    applyTextStyle(empty_, KivoTextStyles::semibold12());
    body_->addWidget(empty_);

    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("kivoLibraryPhoneList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSpacing(4);
    QPalette colours = list_->palette();
    colours.setColor(QPalette::Base, QColor::fromRgba(0xFF0A0A0C));
    colours.setColor(QPalette::Window, QColor::fromRgba(0xFF17171B));
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::Button, QColor::fromRgba(0xFF26262C));
    colours.setColor(QPalette::Mid, QColor::fromRgba(0xFF8A8A92));
    colours.setColor(QPalette::Dark, QColor::fromRgba(0xFF8A8A92));
    list_->setPalette(colours);
    list_->setIconSize(QSize(22, 22));
    // A tap flips membership in chosen_, and the drawn box only follows in refresh(). The list's
    // own selection plays no part.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString location = item->data(Qt::UserRole).toString();
        setChosen(location, !chosen_.contains(location));
    });
    body_->addWidget(list_);
    column->addWidget(body_, 1);

    // Shows the spinner at once, since loading_ starts as true.
    refresh();
    // Started last because a QCoro task runs at once up to its first suspension, and load() calls
    // refresh() in that stretch.
    detach(load(), kPhoneAudioTag);
}

QString PhoneAudioScreen::text(const char* en, const char* es, const char* pt) const { return pickFor(this, en, es, pt); }

QString PhoneAudioScreen::durationText(std::chrono::milliseconds duration) {
    return minutesAndSeconds(duration);
}

void PhoneAudioScreen::setChosen(const QString& location, bool chosen) {
    // Setting the present state again is a no-op, which spares rewriting each row.
    if (chosen == chosen_.contains(location)) return;
    if (chosen)
        chosen_.insert(location);
    else
        chosen_.remove(location);
    refresh();
}

// Sets exactly one of the two flags, so a refused permission gets the text that points to the
// settings and any other code the general one.
void PhoneAudioScreen::showError(const PlatformCallError& error) {
    permissionDenied_ = error.code() == QLatin1String("permission_denied");
    failed_ = !permissionDenied_;
}

// Asks for permission first and lists only when it is granted. tracks_ and chosen_ change only
// after a complete listing; on refusal or failure the earlier ones stay, hidden behind the message
// page.
QCoro::Task<void> PhoneAudioScreen::load() {
    // The screen may be destroyed during either await; self is then null and the coroutine must
    // end without using a member.
    QPointer<PhoneAudioScreen> self(this);
    loading_ = true;
    permissionDenied_ = false;
    failed_ = false;
    settingsFailed_ = false;
    refresh();
    std::exception_ptr passOn;
    try {
        auto asking = phone_.requestPermission();
        const bool allowed = co_await std::move(asking);
        if (!self) co_return;
        if (!allowed) {
            permissionDenied_ = true;
        } else {
            auto listing = phone_.list();
            QList<PhoneAudioTrack> tracks = co_await std::move(listing);
            if (!self) co_return;
            tracks_ = std::move(tracks);
            // The choices belong to the old listing, whose locations need not occur in the new
            // one.
            chosen_.clear();
        }
    } catch (const PlatformCallError& error) {
        if (self) showError(error);
    } catch (...) {
        // A malformed reply is not an empty listing.
        if (self) failed_ = true;
        // Kept for later so that the spinner is taken down before the exception leaves the
        // coroutine. A PlatformCallError is fully handled by its message and is not passed on.
        passOn = std::current_exception();
    }
    if (self) {
        loading_ = false;
        refresh();
    }
    if (passOn) std::rethrow_exception(passOn);
}

// Only settingsFailed_ changes here. After a successful opening permissionDenied_ still holds, so
// the message page stays until the user tries again.
QCoro::Task<void> PhoneAudioScreen::settings() {
    QPointer<PhoneAudioScreen> self(this);
    try {
        auto opening = phone_.openSettings();
        const bool opened = co_await std::move(opening);
        if (!self) co_return;
        settingsFailed_ = !opened;
    } catch (const PlatformCallError&) {
        if (self) settingsFailed_ = true;
    }
    if (self) refresh();
}

// While loading_ is set, refresh() disables the back button and hides the import button, so
// neither can be pressed during the import.
QCoro::Task<void> PhoneAudioScreen::import() {
    QPointer<PhoneAudioScreen> self(this);
    loading_ = true;
    refresh();
    QList<PhoneAudioTrack> picked;
    // Walks tracks_ instead of chosen_, because a QSet has no fixed order; the import thus follows
    // the order on screen.
    for (const PhoneAudioTrack& track : tracks_)
        if (chosen_.contains(track.location)) picked.append(track);
    std::exception_ptr passOn;
    try {
        auto importing = importTracks_(picked);
        co_await std::move(importing);
        // back_ may destroy this screen, which is why self is tested once more below before
        // loading_ is written.
        if (self && back_) back_();
    } catch (const PlatformCallError& error) {
        if (self) showError(error);
    } catch (const std::exception&) {
        if (self) failed_ = true;
    } catch (...) {
        passOn = std::current_exception();
    }
    if (self) {
        loading_ = false;
        refresh();
    }
    if (passOn) std::rethrow_exception(passOn);
}

// Brings the widgets in line with the state and can be called at any time after construction. The
// first page that applies wins: spinner, then message, then empty notice, then list.
void PhoneAudioScreen::refresh() {
    backButton_->setPressableEnabled(!loading_);
    const bool error = permissionDenied_ || failed_ || settingsFailed_;
    importButton_->setVisible(!loading_ && !error);
    const QString count = QString::number(chosen_.size());
    if (QLabel* words = libraryButtonText(importButton_))
        words->setText(text("Import (", "Importar (", "Importar (") + count + QLatin1Char(')'));
    importButton_->setAccessibleName(libraryButtonText(importButton_)->text());
    // An import needs at least one chosen track; with none the button stays visible, reading
    // "Import (0)", but disabled.
    setLibraryButtonEnabled(importButton_, !chosen_.isEmpty());

    if (loading_) {
        body_->setCurrentWidget(spinner_);
        return;
    }
    if (error) {
        // Tested before permissionDenied_, since the settings are opened from the refused state
        // and both flags are then set; the newer problem is the one to tell.
        if (settingsFailed_)
            message_->setText(text("Could not open Settings. Try again.", "No se pudo abrir Ajustes. Inténtalo de nuevo.",
                                   "Não foi possível abrir as Configurações. Tente novamente."));
        else if (permissionDenied_)
            message_->setText(text("Access to audio on this phone was not allowed. Allow access in Settings to list and "
                                   "import your music.",
                                   "No se permitió el acceso a la música del celular. Autoriza el acceso en Ajustes para "
                                   "ver e importar tu música.",
                                   "O acesso às músicas do celular não foi permitido. Autorize o acesso nas Configurações "
                                   "para listar e importar suas músicas."));
        else
            message_->setText(text("Could not access audio on this phone. Try again.",
                                   "No se pudo acceder a la música del celular. Inténtalo de nuevo.",
                                   "Não foi possível acessar as músicas do celular. Tente novamente."));
        // Follows the permission flag alone, so the button remains for another attempt after the
        // settings failed to open.
        openSettings_->setVisible(permissionDenied_);
        body_->setCurrentWidget(messagePage_);
        return;
    }
    if (tracks_.isEmpty()) {
        body_->setCurrentWidget(empty_);
        return;
    }
    // Keeps the list from sending change signals while its items are rewritten; the block ends
    // with the function.
    const QSignalBlocker blocker(list_);
    // Items are made anew only when their number changes. A tap arrives here from itemClicked, and
    // reusing the items keeps the tapped one alive and the scroll position in place.
    if (list_->count() != tracks_.size()) {
        list_->clear();
        for (const PhoneAudioTrack& track : tracks_) {
            auto* item = new QListWidgetItem(list_);
            item->setData(Qt::UserRole, track.location);
            // Leaves out the selectable and checkable flags: an enabled item still reports clicks,
            // but the list draws no selection or check box of its own.
            item->setFlags(Qt::ItemIsEnabled);
        }
    }
    for (int i = 0; i < tracks_.size(); ++i) {
        const PhoneAudioTrack& track = tracks_[i];
        QListWidgetItem* item = list_->item(i);
        // Written again even for reused items, because a new listing of the same length can hold
        // other tracks.
        item->setData(Qt::UserRole, track.location);
        item->setText(track.title + QLatin1Char('\n') +
                      track.artist.value_or(text("Unknown artist", "Artista desconocido", "Artista desconhecido")) +
                      QStringLiteral("  ·  ") + durationText(track.duration));
        const bool chosen = chosen_.contains(track.location);
        item->setIcon(choiceBox(chosen));
        // The box is only a picture, so the state is also given as text for screen readers.
        item->setData(Qt::AccessibleDescriptionRole, chosen ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    }
    body_->setCurrentWidget(list_);
}

}  // namespace quorvalen
