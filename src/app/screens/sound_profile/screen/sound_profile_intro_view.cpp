#include "screens/sound_profile/screen/sound_profile_intro_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/sound_profile/screen/sound_profile_texts.h"
#include "theme/app_theme.h"

namespace quorvalen {

namespace {
QLabel* wrappedLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}
}  // namespace

SoundProfileIntroView::SoundProfileIntroView(QWidget* parent) : QWidget(parent) {
    setObjectName("sound_profile_intro");
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    title_ = wrappedLabel("sound_profile_intro_title", this);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    subtitle_ = wrappedLabel("sound_profile_intro_subtitle", this);
    points_ = wrappedLabel("sound_profile_intro_points", this);
    styleHeading_ = wrappedLabel("sound_profile_style_heading", this);
    QFont headingFont = styleHeading_->font();
    headingFont.setBold(true);
    styleHeading_->setFont(headingFont);
    styleNote_ = wrappedLabel("sound_profile_style_note", this);

    auto* genres = new QHBoxLayout;
    genres->setSpacing(0);
    electronic_ = new QPushButton(this);
    electronic_->setObjectName("sound_profile_genre_electronic");
    jazz_ = new QPushButton(this);
    jazz_->setObjectName("sound_profile_genre_jazz");
    for (QPushButton* button : {electronic_, jazz_}) {
        button->setCheckable(true);
        button->setMinimumHeight(36);
        genres->addWidget(button);
    }
    connect(electronic_, &QPushButton::clicked, this, [this] {
        if (props_.onGenreChanged) props_.onGenreChanged(MusicalGenre::electronic);
    });
    connect(jazz_, &QPushButton::clicked, this, [this] {
        if (props_.onGenreChanged) props_.onGenreChanged(MusicalGenre::jazz);
    });

    start_ = new QPushButton(this);
    start_->setObjectName("sound_profile_start");
    connect(start_, &QPushButton::clicked, this, [this] {
        if (props_.onStart) props_.onStart();
    });

    latest_ = new QWidget(this);
    latest_->setObjectName("sound_profile_latest");
    auto* latestColumn = new QVBoxLayout(latest_);
    latestColumn->setContentsMargins(0, 8, 0, 0);
    latestHeading_ = wrappedLabel("sound_profile_latest_heading", latest_);
    latestHeading_->setFont(headingFont);
    latestSummary_ = wrappedLabel("sound_profile_latest_summary", latest_);
    latestSavedAt_ = wrappedLabel("sound_profile_latest_saved_at", latest_);
    for (QLabel* label : {latestHeading_, latestSummary_, latestSavedAt_}) latestColumn->addWidget(label);

    for (QWidget* widget : std::initializer_list<QWidget*>{title_, subtitle_, points_, styleHeading_, styleNote_})
        column->addWidget(widget);
    column->addLayout(genres);
    column->addWidget(start_);
    column->addWidget(latest_);
    column->addStretch(1);
}

void SoundProfileIntroView::setProps(const AppLocalizations& l10n, Props props) {
    props_ = std::move(props);
    title_->setText(l10n.pick("Build your sound profile", "Cree su perfil sonoro", "Monte seu perfil sonoro"));
    subtitle_->setText(l10n.pick(
        "Listen to blind A/B comparisons and let the app calculate a recommendation for the processor's input "
        "equalizer.",
        "Escuche comparaciones A/B a ciegas y deje que la app calcule una recomendación para el ecualizador de "
        "entrada del procesador.",
        "Ouça comparações A/B às cegas e deixe o app calcular uma recomendação para o equalizador de entrada do "
        "processador."));
    const QStringList points{
        l10n.pick("You will compare two versions of the same clip without technical labels.",
                  "Comparara dos versiones del mismo clip sin etiquetas tecnicas.",
                  "Você vai comparar duas versões do mesmo trecho sem rótulos técnicos."),
        l10n.pick("The result goes to the processor's input equalizer when you apply it.",
                  "El resultado va al ecualizador de entrada del procesador cuando usted lo aplique.",
                  "O resultado vai para o equalizador de entrada do processador quando você aplicar."),
        l10n.pick("This flow uses listening preference only. No microphone or RTA is required.",
                  "Este flujo usa solo preferencia auditiva. No requiere microfono ni RTA.",
                  "Este fluxo usa apenas preferência auditiva. Não precisa de microfone nem de RTA.")};
    points_->setText(QStringLiteral("• ") + points.join(QStringLiteral("\n• ")));
    styleHeading_->setText(l10n.pick("Choose the music style", "Elija el estilo musical", "Escolha o estilo musical"));
    styleNote_->setText(l10n.pick(
        "The same royalty-free instrumental excerpt will be used in every comparison of this session.",
        "El mismo fragmento instrumental libre de regalías se usará en todas las comparaciones de esta sesión.",
        "O mesmo trecho instrumental livre de royalties será usado em todas as comparações desta sessão."));
    electronic_->setText(l10n.pick("Electronic", "Electrónica", "Eletrônica"));
    jazz_->setText(QStringLiteral("Jazz"));
    electronic_->setChecked(props_.genre == MusicalGenre::electronic);
    jazz_->setChecked(props_.genre == MusicalGenre::jazz);
    if (findThemeData(this)) {
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        const QString segment = QStringLiteral(
            "QPushButton { color: %1; border: 1px solid %2; padding: 8px 12px; background: transparent; } "
            "QPushButton:checked { color: %3; border: 2px solid %3; font-weight: 700; }");
        const QString style = segment.arg(colors.textSecondary.name(QColor::HexArgb),
                                          colors.textSecondary.name(QColor::HexArgb), colors.accent.name(QColor::HexArgb));
        for (QPushButton* button : {electronic_, jazz_}) button->setStyleSheet(style);
    }
    start_->setText(l10n.pick("Start session", "Iniciar sesion", "Iniciar sessão"));
    latest_->setVisible(props_.latestProfile.has_value());
    if (props_.latestProfile) {
        latestHeading_->setText(l10n.pick("Latest saved profile", "Ultimo perfil guardado", "Último perfil salvo"));
        latestSummary_->setText(props_.latestProfile->summary);
        latestSavedAt_->setText(SoundProfileTexts::savedAt(l10n, props_.latestProfile->createdAt));
    }
}

}  // namespace quorvalen
