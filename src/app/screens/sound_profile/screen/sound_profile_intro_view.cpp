/*
 * Builds the opening page of the sound profile test once, then fills and colours it again as its
 * inputs change. The constructor creates the widgets without their visible text or theme colours;
 * setProps stores the data and callbacks, and render writes both from the stored props and the
 * current theme. Resizes and palette changes go through that same render, but not before setProps
 * has been called once. Presses on the buttons travel the other way, out through callbacks in the
 * props, so the chosen genre is held by the owner of the view and comes back with the next
 * setProps.
 */
#include "screens/sound_profile/screen/sound_profile_intro_view.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "l10n/app_localizations.h"
#include "rta_app.h"
#include "screens/sound_profile/screen/sound_profile_texts.h"
#include "screens/sound_profile/widgets/centred_scroll_column.h"
#include "screens/sound_profile/widgets/neon_curve_hero.h"
#include "screens/sound_profile/widgets/neon_panel.h"
#include "screens/sound_profile/widgets/sound_profile_neon.h"
#include "theme/always_dark_theme.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/brand_images.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

// The height follows from these two: 200 / (540 / 119) is 44.07, which the constructor below
// rounds to 44.
constexpr int kWordmarkWidth = 200;
constexpr double kWordmarkAspect = 540.0 / 119.0;

// A short name for the function that writes a colour as style sheet text; the style sheets below
// take their colours through it.
const auto rgba = &ProfileNeon::css;

// Makes a label whose text wraps to the width its layout gives it. Callers choose the horizontal
// alignment alone, because vertical centring is added here to whatever they pass. Text and style
// come later, from render.
QLabel* wrappedLabel(const char* name, QWidget* parent, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

}  // namespace

// The brand's neon wordmark for the current brightness, at most 200 wide.
class SoundProfileIntroView::Wordmark : public QWidget {
public:
    explicit Wordmark(QWidget* parent) : QWidget(parent) {
        setObjectName("sound_profile_intro_wordmark");
        setFixedSize(kWordmarkWidth, int(std::lround(kWordmarkWidth / kWordmarkAspect)));
    }

protected:
    // Picks the image while painting, so a theme change needs no more than an update() from
    // render. Without theme data there is no key to ask for, and nothing is drawn.
    void paintEvent(QPaintEvent*) override {
        if (!findThemeData(this)) return;
        const QString key = BrandImages::of(this).wordmark;
        // The image is loaded when the key differs from the last one, not on each paint. A switch
        // of brightness that gives another key replaces the stored image.
        if (key != key_) {
            key_ = key;
            image_ = BrandImages::load(this, key);
        }
        if (image_.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is stretched to the whole widget, so its proportions hold because the fixed
        // size was derived from kWordmarkAspect.
        painter.drawImage(QRectF(rect()), image_);
    }

private:
    QString key_;
    QImage image_;
};

// The three points of how the test works, each behind a lit round badge with its icon.
class SoundProfileIntroView::HowItWorks : public QWidget {
public:
    struct Item {
        QColor color;
        LineIconKind icon;
        QString text;
    };

    explicit HowItWorks(QWidget* parent) : QWidget(parent) {
        setObjectName("sound_profile_intro_points");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 4, 0, 4);
        column->setSpacing(10);
        // The count here must match the size of badges_ and texts_, and of the array that show
        // takes. Another point means changing all of them.
        for (int i = 0; i < 3; ++i) {
            auto* row = new QHBoxLayout;
            row->setSpacing(12);
            badges_[i] = new Badge(this);
            texts_[i] = wrappedLabel("sound_profile_intro_point", this);
            row->addWidget(badges_[i], 0, Qt::AlignVCenter);
            // The stretch of 1 gives the text all the width left by the badge, which has a fixed
            // size, so long translations wrap beside it and not under it.
            row->addWidget(texts_[i], 1);
            column->addLayout(row);
        }
    }
    // Refills the existing rows in place, so it can run on each render without creating widgets.
    // The first item goes to the top row, and the colour of an item reaches its badge only; the
    // three texts share textColor.
    void show(const std::array<Item, 3>& items, const QColor& textColor) {
        for (size_t i = 0; i < items.size(); ++i) {
            badges_[i]->set(items[i].color, items[i].icon);
            texts_[i]->setText(items[i].text);
            TextStyle style = AppTypography::bodySmall(textColor);
            style.weight = 400;
            applyTextStyle(texts_[i], style);
        }
    }

private:
    // A circle 34 across in the colour, glowing, with the icon inside.
    class Badge : public QWidget {
    public:
        // Starts with the ear as a placeholder; set gives the real icon and colour. Until then
        // color_ is an invalid QColor.
        explicit Badge(QWidget* parent) : QWidget(parent), icon_(new LineIcon(LineIconKind::ear, 18, this)) {
            setFixedSize(34, 34);
            // Centres the icon by hand, as there is no layout here: (34 - 18) / 2 = 8. A change to
            // either size needs a new offset.
            icon_->move(8, 8);
            auto* glow = new QGraphicsDropShadowEffect(this);
            glow->setOffset(0, 0);
            glow->setBlurRadius(12);
            // The widget takes ownership of the effect, so no member is kept for it and set finds
            // it again through graphicsEffect().
            setGraphicsEffect(glow);
        }
        void set(const QColor& color, LineIconKind icon) {
            color_ = color;
            icon_->setKind(icon);
            icon_->setColor(color);
            // The cast relies on the constructor having installed a drop shadow. Putting another
            // kind of effect on the badge would break it.
            static_cast<QGraphicsDropShadowEffect*>(graphicsEffect())->setColor(ProfileNeon::withAlpha(color, 0.3));
            update();
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(ProfileNeon::withAlpha(color_, 0.12));
            painter.setPen(QPen(ProfileNeon::withAlpha(color_, 0.7), 1));
            // A pen 1 wide is centred on the outline, so half of it falls outside. Drawing the
            // circle 33 across, inset by 0.5 on each side, keeps the whole edge within the 34 of
            // the widget.
            painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }

    private:
        LineIcon* icon_;
        QColor color_;
    };

    std::array<Badge*, 3> badges_{};
    std::array<QLabel*, 3> texts_{};
};

// Sets up the structure, the fixed sizes and the connections. Nothing here reads the theme or the
// language, so a view without setProps shows empty labels and buttons.
SoundProfileIntroView::SoundProfileIntroView(Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
    setObjectName("sound_profile_intro");
    QWidget* content = centredScrollColumn(this, QStringLiteral("sound_profile_intro_view"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* first = new NeonPanel(ProfileNeon::lowMid, 20, content);
    first->setObjectName("sound_profile_intro_panel");
    wordmark_ = new Wordmark(first);
    hero_ = new NeonCurveHero(scheduler);
    heroPlate_ = new InstrumentPlate(hero_, first);
    title_ = wrappedLabel("sound_profile_intro_title", first, Qt::AlignHCenter);
    subtitle_ = wrappedLabel("sound_profile_intro_subtitle", first, Qt::AlignHCenter);
    points_ = new HowItWorks(first);
    styleHeading_ = wrappedLabel("sound_profile_style_heading", first);
    styleNote_ = wrappedLabel("sound_profile_style_note", first);

    auto* selector = new QWidget(first);
    selector->setObjectName("sound_profile_genre_selector");
    auto* segments = new QHBoxLayout(selector);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    electronic_ = new QPushButton(selector);
    electronic_->setObjectName("sound_profile_genre_electronic");
    jazz_ = new QPushButton(selector);
    jazz_->setObjectName("sound_profile_genre_jazz");
    // Both halves get a stretch of 1, so they share the width evenly whatever the length of their
    // labels. They are checkable but in no exclusive group; keeping one of them checked is left to
    // choose and render.
    for (QPushButton* button : {electronic_, jazz_}) {
        button->setCheckable(true);
        button->setMinimumHeight(40);
        segments->addWidget(button, 1);
    }
    // The selection follows the props: a press only tells the screen.
    const auto choose = [this](MusicalGenre genre) {
        // Qt has already toggled the pressed button when clicked arrives, so both are first set
        // back to the stored genre. With electronic stored, a press on jazz checks jazz, these
        // lines uncheck it again, and the callback then gets jazz. A press on the selected half
        // would otherwise leave neither checked; it is restored too, and the callback still runs
        // with the same genre.
        electronic_->setChecked(props_.genre == MusicalGenre::electronic);
        jazz_->setChecked(props_.genre == MusicalGenre::jazz);
        if (props_.onGenreChanged) props_.onGenreChanged(genre);
    };
    connect(electronic_, &QPushButton::clicked, this, [choose] { choose(MusicalGenre::electronic); });
    connect(jazz_, &QPushButton::clicked, this, [choose] { choose(MusicalGenre::jazz); });

    start_ = new QPushButton(first);
    start_->setObjectName("sound_profile_intro_start_button");
    start_->setFixedHeight(56);
    auto* startGlow = new QGraphicsDropShadowEffect(start_);
    startGlow->setOffset(0, 0);
    startGlow->setBlurRadius(24);
    // The button owns the glow from here on. Its colour depends on the theme, so render sets it.
    start_->setGraphicsEffect(startGlow);
    connect(start_, &QPushButton::clicked, this, [this] {
        // With no callback the button stays enabled and a press does nothing.
        if (props_.onStart) props_.onStart();
    });

    // The order of the calls below is the order on screen, from top to bottom.
    QVBoxLayout* inside = first->column();
    inside->setSpacing(12);
    inside->addWidget(wordmark_, 0, Qt::AlignHCenter);
    inside->addWidget(heroPlate_);
    inside->addWidget(title_);
    inside->addWidget(subtitle_);
    inside->addWidget(points_);
    // A layout of its own keeps the heading and its note 4 apart, while the other parts of the
    // panel are 12 apart.
    auto* styleTexts = new QVBoxLayout;
    styleTexts->setSpacing(4);
    styleTexts->addWidget(styleHeading_);
    styleTexts->addWidget(styleNote_);
    inside->addLayout(styleTexts);
    inside->addWidget(selector);
    inside->addWidget(start_);

    // The typed pointer is needed for column(), as latest_ is a plain QWidget pointer that serves
    // to show and hide the panel.
    auto* latest = new NeonPanel(std::nullopt, 20, content);
    latest_ = latest;
    latest_->setObjectName("sound_profile_latest");
    latestHeading_ = wrappedLabel("sound_profile_latest_heading", latest_);
    latestSummary_ = wrappedLabel("sound_profile_latest_summary", latest_);
    latestSavedAt_ = wrappedLabel("sound_profile_latest_saved_at", latest_);
    latest->column()->setSpacing(6);
    for (QLabel* label : {latestHeading_, latestSummary_, latestSavedAt_}) latest->column()->addWidget(label);

    column->addWidget(first);
    column->addWidget(latest_);
    // Takes up spare height below the panels, so they stay at the top of a tall window and are not
    // spread over it.
    column->addStretch(1);
}

// The flag is raised before render because render gives up when there is no theme data. It
// therefore means that props have arrived, not that they were drawn, and a later resize or palette
// change can finish the work.
void SoundProfileIntroView::setProps(const AppLocalizations& l10n, Props props) {
    props_ = std::move(props);
    rendered_ = true;
    render(l10n);
}

// The compact form depends on the height, so a resize can switch it. The whole render is repeated,
// even when the form stays the same.
void SoundProfileIntroView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (const AppLocalizations* l10n = AppLocalizations::of(this); l10n && rendered_) render(*l10n);
}

// Colours are written into style sheets, icons and effects as fixed values, so they do not follow
// a new palette by themselves. Other change events are left to the base class.
void SoundProfileIntroView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    if (const AppLocalizations* l10n = AppLocalizations::of(this); l10n && rendered_) render(*l10n);
}

// Writes everything that depends on the props, theme, language or height, and can be repeated at
// any time. Without theme data it returns before touching a widget, which leaves the previous
// content in place.
void SoundProfileIntroView::render(const AppLocalizations& l10n) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    // Read once so that all parts agree. At a height of 539 the plate is 56 and the title 18; at
    // 540 they are 104 and 22, with the wordmark and the points visible.
    const bool compact = isCompact();
    wordmark_->setVisible(!compact);
    // The wordmark chooses its image while painting, so it must be repainted for a new theme to
    // reach it.
    wordmark_->update();
    heroPlate_->setFixedHeight(compact ? 56 : 104);
    points_->setVisible(!compact);

    // The texts are given to pick in a fixed order, here and below: English, Spanish, Portuguese.
    title_->setText(l10n.pick("Build your sound profile", "Cree su perfil sonoro", "Monte seu perfil sonoro"));
    TextStyle titleStyle = AppTypography::cardTitle(theme.textPrimary);
    titleStyle.size = compact ? 18 : 22;
    applyTextStyle(title_, titleStyle);
    subtitle_->setText(l10n.pick(
        "Listen to blind A/B comparisons and let the app calculate a recommendation for the processor's input "
        "equalizer.",
        "Escuche comparaciones A/B a ciegas y deje que la app calcule una recomendación para el ecualizador de "
        "entrada del procesador.",
        "Ouça comparações A/B às cegas e deixe o app calcular uma recomendação para o equalizador de entrada do "
        "processador."));
    applyTextStyle(subtitle_, AppTypography::bodySmall(theme.textSecondary));
    // The points are filled even when compact mode hides them. The outer braces are those of
    // std::array, and exactly three items are expected, in the order of the rows.
    points_->show({{{theme.inkBass, LineIconKind::ear,
                     l10n.pick("You will compare two versions of the same clip without technical labels.",
                               "Comparara dos versiones del mismo clip sin etiquetas tecnicas.",
                               "Você vai comparar duas versões do mesmo trecho sem rótulos técnicos.")},
                    {theme.inkMid, LineIconKind::tune,
                     l10n.pick("The result goes to the processor's input equalizer when you apply it.",
                               "El resultado va al ecualizador de entrada del procesador cuando usted lo aplique.",
                               "O resultado vai para o equalizador de entrada do processador quando você aplicar.")},
                    {theme.inkTweeter, LineIconKind::microphoneOff,
                     l10n.pick("This flow uses listening preference only. No microphone or RTA is required.",
                               "Este flujo usa solo preferencia auditiva. No requiere microfono ni RTA.",
                               "Este fluxo usa apenas preferência auditiva. Não precisa de microfone nem de RTA.")}}},
                  theme.textSecondary);
    styleHeading_->setText(l10n.pick("Choose the music style", "Elija el estilo musical", "Escolha o estilo musical"));
    applyTextStyle(styleHeading_, AppTypography::body(theme.textPrimary));
    styleNote_->setText(l10n.pick(
        "The same royalty-free instrumental excerpt will be used in every comparison of this session.",
        "El mismo fragmento instrumental libre de regalías se usará en todas las comparaciones de esta sesión.",
        "O mesmo trecho instrumental livre de royalties será usado em todas as comparações desta sessão."));
    applyTextStyle(styleNote_, AppTypography::bodySmall(theme.textSecondary));
    electronic_->setText(l10n.pick("Electronic", "Electrónica", "Eletrônica"));
    jazz_->setText(QStringLiteral("Jazz"));
    // The checked states must be set before styleSegments runs, because it reads them to choose
    // the ink of the icons.
    electronic_->setChecked(props_.genre == MusicalGenre::electronic);
    jazz_->setChecked(props_.genre == MusicalGenre::jazz);
    styleSegments();

    start_->setText(l10n.pick("Start session", "Iniciar sesion", "Iniciar sessão"));
    // The icon is made in one given ink, so it is made anew on each render to match the button's
    // text.
    start_->setIcon(lineIcon(LineIconKind::play, theme.onButtonFill, 20));
    start_->setIconSize(QSize(20, 20));
    start_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px; "
                                         "font-size: 15px; font-weight: 700; }")
                              .arg(rgba(theme.buttonFill), rgba(theme.onButtonFill)));
    static_cast<QGraphicsDropShadowEffect*>(start_->graphicsEffect())->setColor(ProfileNeon::withAlpha(theme.accent, 0.35));

    // Without a saved profile the whole panel disappears and its labels are left as they were. The
    // optional is read only inside the check below.
    latest_->setVisible(props_.latestProfile.has_value());
    if (props_.latestProfile) {
        latestHeading_->setText(l10n.pick("Latest saved profile", "Ultimo perfil guardado", "Último perfil salvo"));
        applyTextStyle(latestHeading_, AppTypography::cardTitle(theme.textPrimary));
        latestSummary_->setText(props_.latestProfile->summary);
        applyTextStyle(latestSummary_, AppTypography::body(theme.textPrimary));
        latestSavedAt_->setText(SoundProfileTexts::savedAt(l10n, props_.latestProfile->createdAt));
        applyTextStyle(latestSavedAt_, AppTypography::bodySmall(theme.textSecondary));
    }
}

// Styles the two buttons as halves of one control. It expects theme data, which render has
// checked, and checked states that are already up to date.
void SoundProfileIntroView::styleSegments() {
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    const QColor outline = ProfileNeon::withAlpha(ProfileNeon::lowMid, 0.5);
    // %4 receives whole declarations, so the text passed for it must end in a semicolon or the
    // padding after it would be misread. It also comes after the border shorthand, which lets a
    // half override one of its sides.
    const QString segment = QStringLiteral(
        "QPushButton { background: %1; color: %2; border: 1px solid %3; %4 padding: 0 12px; font-weight: 600; } "
        "QPushButton:checked { background: %5; color: %6; }");
    const auto styleOf = [&](const QString& corners) {
        return segment.arg(rgba(theme.neonPanelBottom), rgba(theme.textPrimary), rgba(outline), corners,
                           rgba(ProfileNeon::withAlpha(ProfileNeon::lowMid, 0.22)), rgba(theme.highlight));
    };
    // The radius of 20 is half of the minimum height of 40, which rounds the outer end into a half
    // circle. The inner corners stay square so that the halves meet.
    electronic_->setStyleSheet(styleOf(QStringLiteral("border-top-left-radius: 20px; border-bottom-left-radius: 20px;")));
    jazz_->setStyleSheet(styleOf(QStringLiteral("border-left: none; border-top-right-radius: 20px; "
                                                "border-bottom-right-radius: 20px;")));
    // The :checked colour in the style sheet applies to the text and not to the icon, so the icon
    // gets its matching ink by hand.
    const auto iconOf = [&](QPushButton* button, LineIconKind kind) {
        button->setIcon(lineIcon(kind, button->isChecked() ? theme.highlight : theme.textPrimary, 18));
        button->setIconSize(QSize(18, 18));
    };
    iconOf(electronic_, LineIconKind::bolt);
    iconOf(jazz_, LineIconKind::piano);
}

}  // namespace quorvalen
