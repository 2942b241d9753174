/*
 * Lays out a row of controls by hand, from left to right, with the panic button held at the right
 * end and the logo centred in the room between. Changes of inputs, view, lock, size, font or
 * language lead to rebuild(), which lists the items, asks fitKivoTopBar() which show as text, as
 * an icon or inside a group, and then places them. Widgets are reused across rebuilds: kept()
 * compares a key and a signature, while the lock and panic controls are compared with the values
 * they were made for. This lets a press outlast a rebuild that changes nothing about the pressed
 * control.
 */
#include "screens/kivo_dj/top_bar/kivo_top_bar.h"

#include <QEvent>
#include <QMetaObject>
#include <algorithm>
#include <utility>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/recording/set_record_button.h"
#include "screens/kivo_dj/state/kivo_touch_lock.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/top_bar/kivo_brand_mark.h"
#include "screens/kivo_dj/top_bar/kivo_top_bar_item.h"
#include "screens/kivo_dj/widgets/kivo_output_chip.h"
#include "screens/kivo_dj/widgets/kivo_touch_lock_gate.h"

namespace quorvalen {

namespace {
constexpr int kGap = 7;
constexpr int kButton = 48;
// These two widths stand in when the fit gives no result; the items are then left out, but the
// lock and the panic button still get a place.
constexpr double kFallbackRail = 120;
constexpr double kFallbackPanic = 140;
const QColor kFill = QColor::fromRgba(0xFF111114);
const QColor kBorder = QColor::fromRgba(0xFF2A2A2E);
const QColor kIconColour = QColor::fromRgba(0xFFDEDEDE);
}  // namespace

QString kivoAlertCountPhrase(const QWidget* widget, int count) {
    if (count == 1) return pickFor(widget, "1 alert", "1 alerta", "1 alerta");
    // The words carry their own leading space. Zero takes the plural too.
    return QString::number(count) + pickFor(widget, " alerts", " alertas", " alertas");
}

KivoTopBar::KivoTopBar(KivoTouchLock& touchLock, Inputs inputs, QWidget* parent)
    : QWidget(parent), touchLock_(&touchLock), inputs_(std::move(inputs)), brandMark_(new KivoBrandMark(this)) {
    setObjectName(QStringLiteral("kivoDjTopBar"));
    connect(&touchLock, &KivoTouchLock::changed, this, &KivoTopBar::rebuild);
    setFixedHeight(barHeight());
    rebuild();
}

void KivoTopBar::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    // The kept items hold the old callbacks.
    dropKept();
    setFixedHeight(barHeight());
    rebuild();
}

void KivoTopBar::setView(const KivoTopBarView& view) {
    // An equal view costs no rebuild, which matters when views arrive often.
    if (view == inputs_.view) return;
    inputs_.view = view;
    rebuild();
}

int KivoTopBar::barHeight() const { return inputs_.stageForm == KivoStageForm::phone ? 48 : 56; }

QSize KivoTopBar::sizeHint() const { return QSize(1280, barHeight()); }

void KivoTopBar::resizeEvent(QResizeEvent*) { rebuild(); }

void KivoTopBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new language changes the words and a new font their widths, and the fit depends on both.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange) rebuild();
}

// Describes the limiter's item in its two forms. The factories hold copies of the part, the
// reduction and the callback, so they do not read the inputs again when called.
KivoTopBarItemFaces KivoTopBar::limiterFaces() const {
    KivoTopBarItemFaces faces;
    faces.label = pickFor(this, "Limiter working. Tap to see the sound state",
                          "Limitador actuando. Toca para ver el estado del sonido",
                          "Limitador agindo. Toque para ver o estado do som");
    faces.icon = LineIconKind::shield;
    const QString word = pickFor(this, "PROTECTING", "PROTEGIENDO", "PROTEGENDO");
    // The word's own width plus 48 for the rest of the face: a word 100 wide asks for 148.
    faces.textWidth = std::max(48, kivoOutputTextWidth(word, KivoTextStyles::heavy16(), this) + 48);
    const auto make = inputs_.parts.limiterFace;
    const double reduction = inputs_.view.limiterReduction;
    const auto onTap = inputs_.onLimiter;
    faces.textFace = [make, reduction, onTap](QWidget* parent) { return make(true, reduction, onTap, parent); };
    faces.iconFace = [make, reduction, onTap](QWidget* parent) { return make(false, reduction, onTap, parent); };
    return faces;
}

KivoTopBarItemFaces KivoTopBar::alertFaces(const QString& key, const QString& label, const QString& text,
                                           LineIconKind icon, const QColor& accent, bool recording) const {
    KivoTopBarItemFaces faces;
    faces.label = label;
    faces.icon = icon;
    faces.textWidth = KivoTopBarItem::textWidthFor(text, this);
    KivoTopBarItem::Options options{.label = label, .icon = icon, .text = text, .onTap = inputs_.onAlerts,
                                    .accent = accent, .recording = recording, .key = key};
    // The order matters: this factory copies the options while they still have the text form, and
    // the change of form below then affects only the icon's copy.
    faces.textFace = [options](QWidget* parent) { return new KivoTopBarItem(options, parent); };
    options.form = KivoTopBarItem::Form::icon;
    faces.iconFace = [options](QWidget* parent) { return new KivoTopBarItem(options, parent); };
    return faces;
}

QList<KivoTopBar::Item> KivoTopBar::alertItems(RecordingAlert recording) const {
    QList<Item> items;
    const KivoTopBarView& view = inputs_.view;
    // The key comes from the position in the list, so it has to be taken before the append. A
    // running recording is alert 1 after a stop message and alert 0 without one; the signature in
    // kept() tells apart two alerts that share a key over time.
    const auto nextKey = [&] { return QStringLiteral("kivoTopBarAlert-%1").arg(items.size()); };
    if (view.recordingStop != KivoRecordingStop::none) {
        const QString text = view.recordingStop == KivoRecordingStop::writeFailed
                                 ? pickFor(this, "Recording stopped: the file could not be written",
                                           "Grabación detenida: no se pudo escribir el archivo",
                                           "Gravação parada: o arquivo não pôde ser gravado")
                                 : pickFor(this, "Recording stopped: out of space",
                                           "Grabación detenida: se acabó el espacio", "Gravação parada: o espaço acabou");
        const QString key = nextKey();
        items.append({KivoTopBarItemRole::alert, key,
                      alertFaces(key, text, text, LineIconKind::warning, KivoTopBarItem::amber(), false)});
    }
    // Left out when the recording already shows on the module's button, which rebuild() decides.
    if (view.recordingElapsed && recording == RecordingAlert::shown) {
        const QString time = setRecordingTimeText(*view.recordingElapsed);
        QString label = pickFor(this, "Recording the set: ", "Grabando el set: ", "Gravando o set: ") + time;
        QString text = time;
        // The room left joins both texts, but the spoken one gets a full stop between the parts
        // and the visible one a dot.
        if (view.roomLeft) {
            const QString room = setRecordingTimeText(*view.roomLeft);
            const QString phrase = pickFor(this, "%1 more fits", "Caben %1 más", "Cabem mais %1").arg(room);
            label += QStringLiteral(". ") + phrase;
            text += QStringLiteral(" · ") + phrase;
        }
        const QString key = nextKey();
        items.append({KivoTopBarItemRole::alert, key,
                      alertFaces(key, label, text, LineIconKind::recordDot, KivoTextStyles::light(), true)});
    }
    return items;
}

// The list order is the order on the bar, and the fit returns its forms by the same index, so the
// two have to stay parallel.
QList<KivoTopBar::Item> KivoTopBar::items(RecordingAlert recording) const {
    QList<Item> items{{KivoTopBarItemRole::output, QStringLiteral("kivoTopBarOutput"), inputs_.outputFaces}};
    if (inputs_.view.limiterLit)
        items.append({KivoTopBarItemRole::limiter, QStringLiteral("kivoTopBarLimiter"), limiterFaces()});
    if (inputs_.moduleFaces)
        items.append({KivoTopBarItemRole::recordModule, QStringLiteral("kivoTopBarModule"), *inputs_.moduleFaces});
    items.append(alertItems(recording));
    return items;
}

QWidget* KivoTopBar::kept(const QString& key, const QString& signature, const std::function<QWidget*()>& make) {
    // Marks the key as in use in this round, even when the widget is reused; rebuild() deletes the
    // entries that were not marked.
    placed_.insert(key);
    Kept& entry = kept_[key];
    // With the same signature the old widget stays and make() is not called. The signature
    // therefore has to hold whatever changes the look of the widget, or the change will not show.
    if (entry.gate && entry.signature == signature) return entry.gate;
    delete entry.gate;
    entry = {signature, new KivoTouchLockGate(*touchLock_, make(), this)};
    return entry.gate;
}

void KivoTopBar::dropKept() {
    // Deletes the widgets at once, so the next rebuild() makes them all with the current
    // callbacks.
    for (Kept& entry : kept_) delete entry.gate;
    kept_.clear();
}

QWidget* KivoTopBar::squareButton(const QString& key, LineIconKind icon, const QString& label,
                                  std::function<void()> onTap) {
    auto* image = new LineIcon(icon, 24);
    image->setColor(kIconColour);
    return new KivoPressable({.label = label, .fill = kFill, .border = kBorder, .onTap = std::move(onTap), .key = key},
                             image);
}

// Makes the one button that stands for the grouped items. Its label joins their labels after the
// count, and its icon is that of the first grouped alert, or of the first grouped item when no
// alert is among them.
QWidget* KivoTopBar::groupButton(const QList<Item>& items, const KivoTopBarFit& fit, RecordingAlert recording) {
    QStringList labels;
    std::optional<LineIconKind> alertIcon;
    std::optional<LineIconKind> firstIcon;
    for (int i = 0; i < items.size(); ++i) {
        if (fit.forms[i] != KivoTopBarItemForm::grouped) continue;
        labels.append(items[i].faces.label);
        if (!firstIcon) firstIcon = items[i].faces.icon;
        if (!alertIcon && items[i].role == KivoTopBarItemRole::alert) alertIcon = items[i].faces.icon;
    }
    const QString label = kivoAlertCountPhrase(this, int(labels.size())) + QStringLiteral(": ") +
                          labels.join(QStringLiteral(". "));
    // The recording mark is left off when the module's own button already shows the recording.
    return new KivoTopBarItem({.label = label,
                               .icon = alertIcon.value_or(firstIcon.value_or(LineIconKind::warning)),
                               .form = KivoTopBarItem::Form::icon,
                               .onTap = inputs_.onAlerts,
                               .accent = KivoTopBarItem::amber(),
                               .recording = inputs_.view.recordingElapsed && recording != RecordingAlert::onTheButton,
                               .count = int(labels.size()),
                               .key = QStringLiteral("kivoTopBarAlertGroup")});
}

// The control may be the one whose tap led here, so it goes once the event is over.
static void retire(QWidget* control) {
    if (!control) return;
    control->hide();
    // The old control lives on until the event loop deletes it, so its name is cleared now to keep
    // a search by name from finding it beside its successor.
    control->setObjectName(QString());
    control->deleteLater();
}

QWidget* KivoTopBar::lockControl(double railLength, int size) {
    const std::pair<double, int> wanted{railLength, size};
    // The control is made for one length and size, so a change of either calls for a new one.
    if (!lockControl_ || lockControlFor_ != wanted) {
        // A rail being dragged stays until it is let go, and the bar refits then; a change of the lock
        // itself (the held padlock locking) still brings the other control at once.
        if (lockControl_ && lockHeld_ && touchLock_->locked() == lockControlLocked_) {
            lockRefitPending_ = true;
            return lockControl_;
        }
        retire(lockControl_);
        lockControl_ = inputs_.parts.lockControl(*touchLock_, railLength, size, this);
        lockControlFor_ = wanted;
        lockControlLocked_ = touchLock_->locked();
        lockHeld_ = false;
        lockRefitPending_ = false;
        if (lockControl_) {
            // A press goes to the child under the pointer, so the children are watched as well as
            // the control itself.
            lockControl_->installEventFilter(this);
            for (QWidget* child : lockControl_->findChildren<QWidget*>()) child->installEventFilter(this);
        }
    }
    return lockControl_;
}

// Follows whether the lock control is being pressed, which lockControl() reads before replacing
// it. The events are only observed and still reach their widget.
bool KivoTopBar::eventFilter(QObject* watched, QEvent* event) {
    const bool onLock = lockControl_ && (watched == lockControl_ || lockControl_->isAncestorOf(qobject_cast<QWidget*>(watched)));
    if (onLock) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin: lockHeld_ = true; break;
        case QEvent::MouseButtonRelease:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            lockHeld_ = false;
            // Clears the mark and asks for one rebuild. It is queued because the rebuild may
            // replace the control that is still handling this release.
            if (std::exchange(lockRefitPending_, false))
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* KivoTopBar::panicButton() {
    // Made again only when its form changes, so other rebuilds leave a press on it undisturbed.
    if (!panic_ || panicFor_ != inputs_.view.panicForm) {
        retire(panic_);
        panic_ = inputs_.parts.panicButton(inputs_.view.panicForm, inputs_.onPanic, inputs_.onReturnFromPanic, this);
        panic_->setObjectName(QStringLiteral("kivoDjPanic"));
        panicFor_ = inputs_.view.panicForm;
    }
    return panic_;
}

void KivoTopBar::rebuild() {
    if (!touchLock_) return;
    placed_.clear();

    const int h = barHeight();
    const double width = this->width();
    const bool locked = touchLock_->locked();
    const bool phone = inputs_.stageForm == KivoStageForm::phone;
    // The module's button can stand in for the recording alert only if it is on the bar and there
    // is no room left to report, since that text appears only in the alert.
    RecordingAlert recording = inputs_.moduleFaces && inputs_.view.recordingElapsed && !inputs_.view.roomLeft
                                   ? RecordingAlert::onTheButton
                                   : RecordingAlert::shown;
    // Gives no value when the items cannot be fitted into the width.
    const auto fitOf = [&](const QList<Item>& items) -> std::optional<KivoTopBarFit> {
        QList<KivoTopBarItemMeasure> measures;
        for (const Item& item : items) measures.append({item.role, item.faces.textWidth});
        auto result = fitKivoTopBar(bool(inputs_.onHome), locked, measures, KivoBrandMark::minRoom, phone ? 140 : 200,
                                    width);
        if (auto* fit = std::get_if<KivoTopBarFit>(&result)) return *fit;
        return std::nullopt;
    };
    QList<Item> items = this->items(recording);
    std::optional<KivoTopBarFit> fit = fitOf(items);
    if (fit && recording == RecordingAlert::onTheButton) {
        const auto module = std::find_if(items.begin(), items.end(),
                                         [](const Item& i) { return i.role == KivoTopBarItemRole::recordModule; });
        // If the module's button itself went into the group, the recording would show nowhere on
        // its own, so the alert returns and the fit is done again with the longer list. This
        // happens at most once, as the state is no longer onTheButton.
        if (fit->forms[int(module - items.begin())] == KivoTopBarItemForm::grouped) {
            recording = RecordingAlert::shown;
            items = this->items(recording);
            fit = fitOf(items);
        }
    }
    fit_ = fit;
    recordingAlert_ = recording;

    int x = 0;
    // Centres the box in the bar's height and moves x past it and the gap. With a home button at 0
    // the menu button starts at 55 and the lock at 110; a box of 48 in a bar of 56 sits 4 down.
    const auto place = [&](QWidget* widget, int w, int boxHeight) {
        widget->setGeometry(x, (h - boxHeight) / 2, w, boxHeight);
        widget->show();
        x += w + kGap;
    };
    if (inputs_.onHome) {
        const QString label = pickFor(this, "Back to the home screen: the music that plays keeps playing",
                                      "Volver a la pantalla de inicio: la música que suena continúa",
                                      "Voltar à tela inicial: a música que toca continua");
        place(kept(QStringLiteral("kivoTopBarHome"), label,
                   [&] {
                       return squareButton(QStringLiteral("kivoTopBarHome"), LineIconKind::home, label, [this] {
                           if (inputs_.onHome) inputs_.onHome();
                       });
                   }),
              kButton, kButton);
    }
    const QString menuLabel = pickFor(this, "Kivo menu", "Menú de la kivo", "Menu da kivo");
    place(kept(QStringLiteral("kivoTopBarMenu"), menuLabel,
               [&] {
                   return squareButton(QStringLiteral("kivoTopBarMenu"), LineIconKind::menu, menuLabel, [this] {
                       if (inputs_.onMenu) inputs_.onMenu();
                   });
               }),
          kButton, kButton);
    const double rail = fit ? fit->railLength : kFallbackRail;
    const int lockSize = h >= 56 ? 52 : 48;
    // While locked the control takes the length of the rail, otherwise a square of 48.
    place(lockControl(rail, lockSize), locked ? int(rail) : kButton, locked ? lockSize : kButton);
    if (fit) {
        for (int i = 0; i < items.size(); ++i) {
            const KivoTopBarItemForm form = fit->forms[i];
            if (form == KivoTopBarItemForm::grouped) continue;
            const bool text = form == KivoTopBarItemForm::text;
            const Item& item = items[i];
            // The text width is part of the signature, so a font change that alters it gives a new
            // face even when the words stay the same.
            QString signature = QStringLiteral("%1|%2|%3").arg(int(form)).arg(item.faces.textWidth).arg(item.faces.label);
            const bool limiter = item.role == KivoTopBarItemRole::limiter;
            const auto& setReduction = inputs_.parts.setLimiterReduction;
            // Without a setter the face cannot be updated in place, so the reduction joins the
            // signature and each new value makes a new face.
            if (limiter && !setReduction) signature += QString::number(inputs_.view.limiterReduction);
            QWidget* gate = kept(item.key, signature, [&] {
                QWidget* face = text ? item.faces.textFace(this) : item.faces.iconFace(this);
                // The name is what the findChild() below looks for inside the gate.
                face->setObjectName(item.key);
                return face;
            });
            // A kept face takes the new reduction, so a press on it survives the limiter's frames.
            if (limiter && setReduction)
                if (QWidget* face = gate->findChild<QWidget*>(item.key)) setReduction(face, inputs_.view.limiterReduction);
            // Rounded up so that a fraction of a pixel does not cut the last letter.
            place(gate, text ? int(std::ceil(item.faces.textWidth)) : kButton, kButton);
        }
        if (fit->groupedCount() > 0) {
            // A new button is built on each round because its label, count and recording mark form
            // the signature to compare.
            auto* group = static_cast<KivoTopBarItem*>(groupButton(items, *fit, recording));
            const QString signature = QStringLiteral("%1|%2|%3")
                                          .arg(group->accessibleName())
                                          .arg(group->options().count.value_or(0))
                                          .arg(group->options().recording);
            place(kept(group->objectName(), signature, [group] { return group; }), kButton, kButton);
            // If the signature was unchanged, kept() returned the earlier button's gate and the
            // new one was not taken in, so it is deleted here. A button that was taken in has the
            // gate as its parent.
            if (group->parentWidget() != kept_[group->objectName()].gate) delete group;
        }
    }
    // Removes the widgets whose items are gone or have moved into the group since the last round.
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (placed_.contains(it.key())) {
            ++it;
            continue;
        }
        delete it->gate;
        it = kept_.erase(it);
    }
    const int panicWidth = int(fit ? fit->panicWidth : kFallbackPanic);
    // Here x already includes the gap after the last item. With a bar of 1280, x at 400 and a
    // panic width of 200 the room is 680; a negative room counts as 0, which hides the logo.
    const int room = std::max(0, int(width) - x - panicWidth);
    brandMark_->fit(h, room);
    // Has to follow fit(), which sets the size used for centring. In that room of 680 a logo 254
    // wide starts at 613.
    brandMark_->move(x + (room - brandMark_->width()) / 2, (h - brandMark_->height()) / 2);
    QWidget* panic = panicButton();
    // Placed from the right edge and not from x, so it keeps its place whatever the items take up.
    panic->setGeometry(int(width) - panicWidth, 0, panicWidth, h);
    panic->show();
}

}  // namespace quorvalen
