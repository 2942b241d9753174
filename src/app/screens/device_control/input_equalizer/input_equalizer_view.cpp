/*
 * Builds the equalizer page and keeps it in step with the controller through one function,
 * rebuild(), which reads the controller's state and hands it to the header, presets, chart,
 * finding note and controls. The controller's changed signal, showing, resizing and language or
 * palette changes all lead there. Readings and writes go the other way, as detached coroutines
 * that hold the controller themselves and so can outlast the view. The view's own state is small:
 * the chosen band as a frequency, the gains of the first reading, and a generation number that
 * tells readings of an earlier controller apart.
 */
#include "screens/device_control/input_equalizer/input_equalizer_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/device_control/input_equalizer/equalizer_signs.h"
#include "screens/device_control/input_equalizer/gain_label.h"
#include "screens/device_control/input_equalizer/input_equalizer_chart.h"
#include "screens/device_control/input_equalizer/input_equalizer_controls.h"
#include "screens/device_control/input_equalizer/input_equalizer_presets_row.h"
#include "screens/device_control/input_equalizer/input_equalizer_texts.h"
#include "screens/device_control/input_equalizer/zero_all_button.h"
#include "screens/device_control/models/input_equalizer_layout.h"
#include "screens/device_control/models/processor_profile.h"
#include "screens/device_control/search/search_styles.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/system_view/system_view_format.h"
#include "services/haptic_feedback.h"
#include "theme/always_dark_theme.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace texts = input_equalizer_texts;

namespace {
// Works on a copy of the label's palette, so its other colour roles stay. The palette event goes
// to the label, not to the view, so recolouring from rebuild() does not come back through
// changeEvent().
void paintText(QWidget* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Plain text matters for the finding note, which shows a command and names from the controller: a
// "<" in them must not be read as markup.
QLabel* wrappedLabel(const QString& key) {
    auto* label = new QLabel;
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QString localeOf(const QWidget* widget) {
    const AppLocalizations* table = AppLocalizations::of(widget);
    return (table ? *table : currentL10n()).localeName();
}
}  // namespace

// Light for a confirmed write, heavy when it failed, went unconfirmed or changed something else,
// and no pulse when the gain was already there or the write was refused or superseded. It needs no
// view, so a write that ends after the page has closed is still felt.
void feel(InputEqualizerWrite result) {
    switch (result) {
        case InputEqualizerWrite::confirmed:
            HapticFeedback::impact(HapticImpact::light);
            break;
        case InputEqualizerWrite::notConfirmed:
        case InputEqualizerWrite::changedSomethingElse:
        case InputEqualizerWrite::changedOutsideEqualizer:
        case InputEqualizerWrite::failed:
            HapticFeedback::impact(HapticImpact::heavy);
            break;
        case InputEqualizerWrite::alreadyThere:
        case InputEqualizerWrite::refused:
        case InputEqualizerWrite::superseded:
            break;
    }
}

// Compares distances in Hz and keeps the earlier band on a tie. With bands 100, 200 and 400 and hz
// 300 the distances are 200, 100 and 100, so the result is index 1. Without a layout or bands it
// returns 0, which is then no valid index.
int nearestBandTo(const InputEqualizerLayout* bandLayout, int hz) {
    if (!bandLayout || bandLayout->bandsHz().empty()) return 0;
    const auto& bands = bandLayout->bandsHz();
    int best = 0;
    for (size_t i = 1; i < bands.size(); ++i)
        if (std::abs(bands[i] - hz) < std::abs(bands[size_t(best)] - hz)) best = int(i);
    return best;
}

InputEqualizerView::InputEqualizerView(Scheduler& scheduler, std::shared_ptr<DeviceControlController> controller,
                                       std::function<void()> onBack, InputEqualizerCustomStore& customStore,
                                       QWidget* parent)
    : QWidget(parent),
      scheduler_(scheduler),
      controller_(std::move(controller)),
      onBack_(std::move(onBack)),
      customStore_(customStore) {
    setObjectName("input_eq_view");

    // Header.
    auto* header = new QWidget;
    header->setFixedHeight(56);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(4, 0, 8, 0);
    headerRow->setSpacing(8);
    back_ = new QToolButton;
    back_->setObjectName("input_eq_back");
    back_->setAutoRaise(true);
    back_->setIconSize(QSize(24, 24));
    back_->setCursor(Qt::PointingHandCursor);
    connect(back_, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a view built without a way back ignores
        // the tap.
        if (onBack_) onBack_();
    });
    icon_ = new LineIcon(LineIconKind::equalizer, 22);
    title_ = new QLabel;
    title_->setObjectName("input_eq_title");
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(16);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    title_->setMinimumWidth(40);
    // Ignored keeps a long translation from widening the header: the title takes the space the
    // buttons leave, down to its minimum of 40.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    reread_ = new QToolButton;
    reread_->setObjectName("input_eq_reread");
    reread_->setAutoRaise(true);
    reread_->setIconSize(QSize(22, 22));
    reread_->setFixedSize(44, 44);
    reread_->setCursor(Qt::PointingHandCursor);
    rereading_ = new Turning(scheduler_, 20, reread_);
    rereading_->setObjectName("input_eq_rereading");
    // Placed by hand because the button has no layout: a sign of 20 in a button of 44 leaves (44 -
    // 20) / 2 = 12 on each side.
    rereading_->move(12, 12);
    connect(reread_, &QToolButton::clicked, this, [this] {
        // The lambda takes the controller as a parameter, not as a capture: parameters are copied
        // into the coroutine's frame, while captures would vanish with the temporary lambda at the
        // first suspension. The result is dropped, since rebuild() shows the controller's reading
        // state, and the opening gains are left as they are.
        detach(
            [](std::shared_ptr<DeviceControlController> controller) -> QCoro::Task<void> {
                auto reading = controller->readInputEqualizer();
                co_await std::move(reading);
            }(controller_),
            "input_eq");
    });
    zeroAll_ = new ZeroAllButton(scheduler_, controller_, [this] { zeroAll(); });
    headerRow->addWidget(back_);
    headerRow->addWidget(icon_);
    headerRow->addWidget(title_, 1);
    headerRow->addWidget(reread_);
    headerRow->addWidget(zeroAll_);

    // Body.
    presets_ = new InputEqualizerPresetsRow(scheduler_, controller_, customStore_);
    // The English formats are placeholders; rebuild() sets those of the page's language before it
    // hands the chart a curve.
    chart_ = new InputEqualizerChart(scheduler_, SystemViewFormat(QStringLiteral("en")), GainLabel(QStringLiteral("en")));
    plate_ = new InstrumentPlate(chart_);
    plate_->setMinimumHeight(220);

    noCurve_ = new QWidget;
    auto* noCurveColumn = new QVBoxLayout(noCurve_);
    noCurveColumn->addStretch(1);
    unreadable_ = new QWidget;
    unreadable_->setObjectName("input_eq_unreadable");
    auto* unreadableColumn = new QVBoxLayout(unreadable_);
    unreadableColumn->setSpacing(12);
    unreadableIcon_ = new LineIcon(LineIconKind::syncProblem, 40);
    unreadableText_ = wrappedLabel("input_eq_unreadable_text");
    unreadableText_->setAlignment(Qt::AlignCenter);
    readAgain_ = new QPushButton;
    readAgain_->setObjectName("input_eq_read_again");
    readAgain_->setMinimumSize(160, 56);
    readAgain_->setCursor(Qt::PointingHandCursor);
    // click() also works on a hidden button, which reread_ is while there are no gains. It does
    // nothing on a disabled one, so a tap during a reading that rebuild() has already shown starts
    // no second one.
    connect(readAgain_, &QPushButton::clicked, reread_, &QToolButton::click);
    unreadableColumn->addWidget(unreadableIcon_, 0, Qt::AlignCenter);
    unreadableColumn->addWidget(unreadableText_);
    unreadableColumn->addWidget(readAgain_, 0, Qt::AlignCenter);
    reading_ = new QWidget;
    reading_->setObjectName("input_eq_reading");
    auto* readingColumn = new QVBoxLayout(reading_);
    readingColumn->setSpacing(12);
    readingSign_ = new Turning(scheduler_, 36);
    readingText_ = wrappedLabel("input_eq_reading_text");
    readingText_->setAlignment(Qt::AlignCenter);
    readingColumn->addWidget(readingSign_, 0, Qt::AlignCenter);
    readingColumn->addWidget(readingText_);
    // Wide enough that the one-line texts do not wrap.
    for (QLabel* label : {unreadableText_, readingText_}) {
        QFont font = label->font();
        font.setPixelSize(15);
        label->setFont(font);
        label->setMinimumWidth(300);
    }
    noCurveColumn->addWidget(unreadable_, 0, Qt::AlignCenter);
    noCurveColumn->addWidget(reading_, 0, Qt::AlignCenter);
    noCurveColumn->addStretch(1);

    finding_ = new QWidget;
    finding_->setObjectName("input_eq_finding");
    // Has the plain QWidget draw the border that rebuild() gives it by style sheet.
    finding_->setAttribute(Qt::WA_StyledBackground);
    auto* findingRow = new QHBoxLayout(finding_);
    findingRow->setContentsMargins(12, 10, 12, 10);
    findingRow->setSpacing(10);
    findingIcon_ = new LineIcon(LineIconKind::warning, 24);
    auto* findingTexts = new QVBoxLayout;
    findingTexts->setSpacing(4);
    findingHeadline_ = wrappedLabel("input_eq_finding_headline");
    QFont headlineFont = findingHeadline_->font();
    headlineFont.setWeight(QFont::DemiBold);
    findingHeadline_->setFont(headlineFont);
    findingDetail_ = wrappedLabel("input_eq_finding_detail");
    findingTexts->addWidget(findingHeadline_);
    findingTexts->addWidget(findingDetail_);
    findingRow->addWidget(findingIcon_, 0, Qt::AlignTop);
    findingRow->addLayout(findingTexts, 1);

    controls_ = new InputEqualizerControls(scheduler_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(header);
    column->addWidget(presets_);
    column->addWidget(plate_, 1);
    // Shares the stretching place with the plate: rebuild() shows one of the two, so the rows
    // around them keep their places.
    column->addWidget(noCurve_, 1);
    column->addWidget(finding_);
    column->addWidget(controls_);
    listen();
    rebuild();
}

// Qt itself would drop the connection in ~QObject, after this class's members are gone; cutting it
// here keeps the lambda from running on them.
InputEqualizerView::~InputEqualizerView() { QObject::disconnect(watch_); }

// Drops the previous connection first, so after setController() the old controller no longer
// triggers rebuilds. On the first call watch_ is empty and disconnecting it does nothing.
void InputEqualizerView::listen() {
    QObject::disconnect(watch_);
    watch_ = connect(controller_.get(), &DeviceControlController::changed, this, [this] {
        // Changes are skipped while the view is hidden; showEvent() rebuilds from the controller's
        // current state and so makes up for them.
        if (shown_) rebuild();
    });
}

// Moves the page to another controller; handing in the same one changes nothing. The new
// controller has to be in place before listen(), the new pieces and rebuild(), which all use
// controller_. The chosen frequency is kept, so the nearest band of the new layout becomes the
// chosen one.
void InputEqualizerView::setController(std::shared_ptr<DeviceControlController> controller) {
    if (controller == controller_) return;
    controller_ = std::move(controller);
    openingGains_.reset();
    // Invalidates readings under way: one started with generation 0 finds 1 when it resumes and
    // drops its result, so the old device's gains cannot become the new one's opening gains.
    ++generation_;
    listen();
    // The pieces that hold the controller are built anew for it.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    auto* zeroButton = new ZeroAllButton(scheduler_, controller_, [this] { zeroAll(); });
    // The button lives in the header's layout, not in the view's column. replaceWidget() puts the
    // new one in its place but does not delete the old widget, hence the delete that follows.
    zeroAll_->parentWidget()->layout()->replaceWidget(zeroAll_, zeroButton);
    delete zeroAll_;
    zeroAll_ = zeroButton;
    auto* presets = new InputEqualizerPresetsRow(scheduler_, controller_, customStore_);
    layout->replaceWidget(presets_, presets);
    delete presets_;
    presets_ = presets;
    rebuild();
    // Before the first show there is nothing to do here, as showEvent() starts the reading then.
    if (started_) readOnce();
}

void InputEqualizerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shown_ = true;
    rebuild();
    // Later shows stop here: they redraw what the controller holds without a new reading.
    if (started_) return;
    started_ = true;
    // After the first frame has been drawn.
    QPointer<InputEqualizerView> self(this);
    // The shot can come after the view has been destroyed; the QPointer is null by then.
    scheduler_.singleShot(Millis(0), [self] {
        if (self && self->shown_) self->readOnce();
    });
}

void InputEqualizerView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    shown_ = false;
}

void InputEqualizerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width decides whether the wide form of the header button and the controls is used.
    rebuild();
}

void InputEqualizerView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Theme and language are looked up from the widget, so a new parent can change both, just as
    // the other two events do.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ParentChange)
        rebuild();
}

// Reads the gains for this visit and keeps the first successful result as the opening gains. The
// generation is passed by value, so the coroutine can compare the number it started with to the
// view's current one.
void InputEqualizerView::readOnce() {
    detach(
        [](QPointer<InputEqualizerView> self, std::shared_ptr<DeviceControlController> controller,
           int generation) -> QCoro::Task<void> {
            auto reading = controller->readInputEqualizer();
            const bool read = co_await std::move(reading);
            // After the wait the view may be gone or may hold another controller, so self is
            // tested before its generation is read. A failed reading ends here too and leaves
            // openingGains_ empty.
            if (!read || !self || self->generation_ != generation) co_return;
            // Kept even while the view is covered: it is the gain the visit opened with.
            if (!self->openingGains_) self->openingGains_ = controller->inputEqualizerGains();
            if (self->shown_) self->rebuild();
        }(QPointer<InputEqualizerView>(this), controller_, generation_),
        "input_eq");
}

// The layout the controller has adopted comes before the one in its profile; null means that
// neither is there. The pointer leads into data held elsewhere, so the methods here ask for it
// anew instead of keeping it.
const InputEqualizerLayout* InputEqualizerView::bandLayout() const {
    if (const auto& adopted = controller_->inputEqualizerSpec()) return &*adopted;
    const ProcessorProfile* profile = controller_->profile();
    return profile && profile->inputEqualizer ? &*profile->inputEqualizer : nullptr;
}

// The choice is stored in Hz and turned into an index on demand, so it stays near the same
// frequency when the layout changes.
int InputEqualizerView::chosenBand() const { return nearestBandTo(bandLayout(), chosenHz_); }

// An index outside the layout leaves the choice as it was; the page is rebuilt either way.
void InputEqualizerView::choose(int band) {
    const InputEqualizerLayout* layout = bandLayout();
    if (layout && band >= 0 && band < layout->bandCount()) chosenHz_ = layout->bandsHz()[size_t(band)];
    rebuild();
}

// Maps each band in motion to its target in tenths. While everything is being zeroed, bands that
// are not yet at 0 count as heading there: gains of 30, 0 and -15 give {0: 0, 2: 0}.
std::map<int, int> InputEqualizerView::onTheWay() const {
    std::map<int, int> ways;
    if (controller_->isZeroingInputEqualizer() && controller_->inputEqualizerGains()) {
        const auto& gains = *controller_->inputEqualizerGains();
        for (size_t i = 0; i < gains.size(); ++i)
            if (gains[i] != 0) ways[int(i)] = 0;
    }
    // Comes second so that a target the controller names for a band replaces the assumed 0: with
    // {2: 10} the example becomes {0: 0, 2: 10}.
    for (const auto& [band, target] : controller_->inputEqualizerOnTheWay()) ways[band] = target;
    return ways;
}

void InputEqualizerView::write(int band, int tenths) {
    detach(
        [](std::shared_ptr<DeviceControlController> controller, int band, int tenths) -> QCoro::Task<void> {
            // The page counts in whole tenths and the controller takes a decimal gain, so -35
            // becomes -3.5. Dividing by an integer 10 would cut it to -3.
            auto writing = controller->setInputEqualizerGain(band, tenths / 10.0);
            feel(co_await std::move(writing));
        }(controller_, band, tenths),
        "input_eq");
}

// Runs when the header button calls back. It asks no question itself, and like write() its
// coroutine touches the controller and not the view.
void InputEqualizerView::zeroAll() {
    detach(
        [](std::shared_ptr<DeviceControlController> controller) -> QCoro::Task<void> {
            auto zeroing = controller->zeroInputEqualizer();
            feel(co_await std::move(zeroing));
        }(controller_),
        "input_eq");
}

// Fills the note from the controller's finding: a headline with the outcome, then a line with the
// command sent, each changed band and anything changed outside the equalizer. Without a finding or
// a layout to name the bands by, the note is hidden.
void InputEqualizerView::showFinding() {
    const auto& finding = controller_->inputEqualizerFinding();
    const InputEqualizerLayout* layout = bandLayout();
    if (!finding || !layout) return finding_->hide();
    const SystemViewFormat format(localeOf(this));
    const GainLabel gains(localeOf(this));
    auto frequencyOf = [&](int band) {
        // A band the layout does not know is named by its bare index, so it still appears in the
        // note.
        return band >= 0 && band < layout->bandCount() ? format.frequency(layout->bandsHz()[size_t(band)])
                                                       : QString::number(band);
    };
    QStringList bands;
    QStringList details{texts::sent(this, finding->command)};
    for (const auto& [band, change] : finding->changes) {
        bands << frequencyOf(band);
        details << texts::changed(this, frequencyOf(band), gains.withUnit(change.before), gains.withUnit(change.after));
    }
    if (!finding->changedOutside.isEmpty()) details << texts::outside(this, finding->changedOutside.join(", "));
    QString headline;
    // A change outside the equalizer takes the headline even when bands moved as well; those bands
    // are then named in the detail line.
    if (!finding->changedOutside.isEmpty()) headline = texts::stoppedOutside(this);
    else if (finding->givenBack == true) headline = texts::stoppedMoved(this, bands.join(", ")) + texts::givenBack(this);
    else if (finding->givenBack == false)
        headline = texts::stoppedMoved(this, bands.join(", ")) + texts::notGivenBack(this);
    else headline = texts::stoppedMoved(this, bands.join(", "));
    findingHeadline_->setText(headline);
    findingDetail_->setText(details.join(QString::fromUtf8(" · ")));
    finding_->show();
}

// Sets the whole page from the controller's present state, so any event can call it without saying
// what changed. Texts and visibility come first, then the colours, and last the inputs that need a
// curve.
void InputEqualizerView::rebuild() {
    const DeviceControlController& c = *controller_;
    const InputEqualizerLayout* layout = bandLayout();
    const auto& gains = c.inputEqualizerGains();
    const bool finding = c.inputEqualizerFinding().has_value();
    const bool editable = !c.isClosed() && gains && !finding;
    // Bands can be written when the controller is open, the gains are known, no finding is held
    // and no zeroing is running.
    const bool bandEditable = editable && !c.isZeroingInputEqualizer();
    const bool reading = c.inputEqualizerReading() == InputEqualizerReading::reading;
    const bool wide = width() >= kWide;
    const QString locale = localeOf(this);

    back_->setToolTip(texts::back(this));
    back_->setAccessibleName(texts::back(this));
    title_->setText(texts::title(this));
    reread_->setVisible(gains.has_value());
    reread_->setEnabled(!reading);
    rereading_->setVisible(reading);
    reread_->setToolTip(texts::reread(this));
    reread_->setAccessibleName(texts::reread(this));
    zeroAll_->setVisible(gains && !finding);
    zeroAll_->setShowLabel(wide);
    zeroAll_->refresh();

    // A gains list of another length than the layout is never drawn against it.
    const bool curve = layout && gains && int(gains->size()) == layout->bandCount();
    presets_->setVisible(curve && !finding);
    plate_->setVisible(curve);
    controls_->setVisible(curve);
    noCurve_->setVisible(!curve);
    // A missing layout counts as unreadable, even during a reading. In that case the text is shown
    // without the button to read again.
    const bool unreadable = !layout || c.inputEqualizerReading() == InputEqualizerReading::unreadable;
    unreadable_->setVisible(!curve && unreadable);
    reading_->setVisible(!curve && !unreadable);
    readAgain_->setVisible(layout != nullptr);
    unreadableText_->setText(texts::couldNotRead(this));
    readAgain_->setText(texts::readAgain(this));
    readingText_->setText(texts::reading(this));
    if (finding && layout) showFinding();
    else finding_->hide();

    // The constructor's call can come before the view has a parent with a theme. Colours are
    // skipped then and set by a later rebuild, after the parent changes or the view is shown.
    if (findThemeData(this)) {
        const QuorvalenTheme& theme = QuorvalenTheme::of(this);
        back_->setIcon(lineIcon(LineIconKind::arrowBack, theme.textPrimary, 24));
        icon_->setColor(theme.accent);
        paintText(title_, theme.textPrimary);
        // The icon is taken away during a reading because the turning sign is drawn in the same
        // spot.
        reread_->setIcon(reading ? QIcon() : lineIcon(LineIconKind::download, theme.textPrimary, 22));
        rereading_->setColor(theme.processorAccent);
        unreadableIcon_->setColor(theme.warning);
        stylePrimaryButton(readAgain_, theme);
        readAgain_->setIcon(lineIcon(LineIconKind::sync, theme.onButtonFill, 20));
        paintText(unreadableText_, theme.textPrimary);
        readingSign_->setColor(theme.processorAccent);
        paintText(readingText_, theme.textSecondary);
        findingIcon_->setColor(theme.warning);
        paintText(findingHeadline_, theme.textPrimary);
        paintText(findingDetail_, theme.textSecondary);
        // The selector limits the border to the note itself, so its labels get none. It has to
        // match the object name set in the constructor.
        finding_->setStyleSheet(QStringLiteral("#input_eq_finding { border: 1px solid %1; border-radius: 10px; }")
                                    .arg(theme.warning.name()));
    }
    // Everything below dereferences the layout and the gains, and both are known to exist once
    // this is passed.
    if (!curve) return;

    const int band = chosenBand();
    presets_->setInputs(*layout, *gains);
    chart_->setFormats(SystemViewFormat(locale), GainLabel(locale));
    InputEqualizerChartInputs in;
    in.bandLayout = layout;
    in.gains = *gains;
    in.onTheWay = onTheWay();
    for (const auto& [b, asked] : c.inputEqualizerNotConfirmed()) in.notConfirmed.insert(b);
    if (finding)
        for (const auto& [b, change] : c.inputEqualizerFinding()->changes) in.strayBands.insert(b);
    in.chosenBand = band;
    in.onChoose = [this](int b) { choose(b); };
    // Without onCommit the chart gets no way to write, while onChoose above is set regardless, so
    // a band can still be picked when its gain is locked.
    if (bandEditable) in.onCommit = [this](int b, int tenths) { write(b, tenths); };
    chart_->setInputs(std::move(in));

    ControlsInputs controls;
    controls.wide = wide;
    controls.controller = controller_.get();
    controls.bandCount = layout->bandCount();
    controls.gains = *gains;
    controls.band = band;
    // Gains of another length belong to another set of bands, so the same index would mean a
    // different frequency; openingGain is then left unset.
    if (openingGains_ && openingGains_->size() == gains->size()) controls.openingGain = (*openingGains_)[size_t(band)];
    controls.bandText = SystemViewFormat(locale).frequency(layout->bandsHz()[size_t(band)]);
    controls.gainLabel = GainLabel(locale);
    controls.bandEditable = bandEditable;
    controls.findingHeld = finding;
    controls.onChoose = [this](int b) { choose(b); };
    // Looks the band up at the moment of the call, so the write goes to the band chosen then.
    controls.onSet = [this](int tenths) { write(chosenBand(), tenths); };
    controls_->setInputs(std::move(controls));
}

}  // namespace quorvalen
