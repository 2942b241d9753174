#include "screens/sound_profile/screen/sound_profile_session_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/sound_profile/widgets/neon_progress_tube.h"

namespace quorvalen {

SoundProfileSessionView::SoundProfileSessionView(QWidget* parent) : QWidget(parent) {
    setObjectName("sound_profile_session");
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    title_ = new QLabel(this);
    title_->setObjectName("sound_profile_comparison_title");
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    percent_ = new QLabel(this);
    percent_->setObjectName("sound_profile_progress_percent");
    header->addWidget(title_, 1);
    header->addWidget(percent_);
    bar_ = new NeonProgressTube(8, this);
    bar_->setObjectName("sound_profile_progress");
    question_ = new QLabel(this);
    question_->setObjectName("sound_profile_question");
    question_->setWordWrap(true);
    column->addLayout(header);
    column->addWidget(bar_);
    column->addWidget(question_);

    auto* sides = new QGridLayout;
    sides->setHorizontalSpacing(16);
    a_ = makeSide("a", &Props::onPlayA, &Props::onVoteA);
    b_ = makeSide("b", &Props::onPlayB, &Props::onVoteB);
    int col = 0;
    for (const Side& side : {a_, b_}) {
        sides->addWidget(side.play, 0, col);
        sides->addWidget(side.heard, 1, col);
        sides->addWidget(side.vote, 2, col);
        ++col;
    }
    column->addLayout(sides);
    status_ = new QLabel(this);
    status_->setObjectName("sound_profile_vote_status");
    status_->setWordWrap(true);
    column->addWidget(status_);
    noDifference_ = new QPushButton(this);
    noDifference_->setObjectName("sound_profile_no_difference");
    connect(noDifference_, &QPushButton::clicked, this, [this] {
        if (props_.onNoDifference) props_.onNoDifference();
    });
    column->addWidget(noDifference_);
    column->addStretch(1);
}

SoundProfileSessionView::Side SoundProfileSessionView::makeSide(const char* key, std::function<void()> Props::*onPlay,
                                                                std::function<void()> Props::*onVote) {
    Side side{new QPushButton(this), new QLabel(this), new QPushButton(this)};
    side.play->setObjectName(QStringLiteral("sound_profile_play_") + QLatin1String(key));
    side.heard->setObjectName(QStringLiteral("sound_profile_heard_") + QLatin1String(key));
    side.heard->setAlignment(Qt::AlignCenter);
    side.vote->setObjectName(QStringLiteral("sound_profile_vote_") + QLatin1String(key));
    side.play->setMinimumHeight(56);
    connect(side.play, &QPushButton::clicked, this, [this, onPlay] {
        if (props_.*onPlay) (props_.*onPlay)();
    });
    connect(side.vote, &QPushButton::clicked, this, [this, onVote] {
        if (props_.*onVote) (props_.*onVote)();
    });
    return side;
}

QString SoundProfileSessionView::percentText(double progress) {
    return QString::number(std::lround(progress * 100)) + QLatin1Char('%');
}

void SoundProfileSessionView::setProps(const AppLocalizations& l10n, Props props) {
    props_ = std::move(props);
    const bool canVote = props_.hasHeardA && props_.hasHeardB;
    title_->setText(l10n.pick("Comparison ", "Comparación ", "Comparação ") + QString::number(props_.comparisonNumber));
    percent_->setText(percentText(props_.progress));
    bar_->setProgress(props_.progress);
    question_->setText(l10n.pick("Which sounds more natural and pleasant?", "Cual suena mas natural y agradable?",
                                 "Qual soa mais natural e agradável?"));
    status_->setText(canVote ? l10n.pick("Both options were heard. Choose A, B, or no difference.",
                                         "Ambas opciones ya fueron escuchadas. Elija A, B o ninguna diferencia.",
                                         "As duas opções já foram ouvidas. Escolha A, B ou nenhuma diferença.")
                             : l10n.pick("Play A and B at least once before voting.",
                                         "Escuche A y B al menos una vez antes de votar.",
                                         "Ouça A e B pelo menos uma vez antes de votar."));
    const auto showSide = [&](const Side& side, PreferencePresentationSide which, bool heard, const QString& x) {
        const bool playing = props_.playingSide == which;
        side.play->setText((playing ? l10n.pick("Stop ", "Detener ", "Parar ") : l10n.pick("Play ", "Escuchar ", "Ouvir ")) + x);
        side.heard->setText(heard ? l10n.pick("Played", "Escuchado", "Ouvido")
                                  : l10n.pick("Listen before voting", "Escuche antes de votar", "Ouça antes de votar"));
        side.vote->setText(l10n.pick("Choose ", "Elegir ", "Escolher ") + x);
        side.vote->setEnabled(canVote);
    };
    showSide(a_, PreferencePresentationSide::a, props_.hasHeardA, QStringLiteral("A"));
    showSide(b_, PreferencePresentationSide::b, props_.hasHeardB, QStringLiteral("B"));
    noDifference_->setText(l10n.pick("I can't hear a difference", "No percibo diferencia", "Não percebi diferença"));
    noDifference_->setEnabled(canVote);
}

}  // namespace quorvalen
