/*
 * Finds the roomiest arrangement of the top bar that fits a given width, by adding up control
 * widths and gaps and giving things up in a fixed order. A first pass insists on room for the
 * logo; a second starts over without it. Only then does the panic button narrow and, while locked,
 * the rail shorten and the record modules join the group. When nothing fits, the result is the
 * "width" error.
 */
#include "screens/kivo_dj/top_bar/kivo_top_bar_fit.h"

#include <algorithm>
#include <functional>

namespace quorvalen {

int KivoTopBarFit::groupedCount() const {
    return int(std::count(forms.begin(), forms.end(), KivoTopBarItemForm::grouped));
}

namespace {

constexpr double kFitButton = 48;
constexpr double kFitGap = 7;
constexpr double kHome = 55;
constexpr double kRailMax = 280;
constexpr double kRailMin = 120;
constexpr double kRailWithLogo = 220;
constexpr double kPanicNarrow = 140;

struct Candidate {
    QList<KivoTopBarItemForm> forms;
    double panic = 0;
    double rail = kRailMax;
};

class Fitter {
public:
    Fitter(bool hasHome, bool locked, const QList<KivoTopBarItemMeasure>& measures, double logoMinRoom, double width)
        : hasHome_(hasHome), locked_(locked), measures_(measures), logoMinRoom_(logoMinRoom), width_(width) {}

    // The rail is passed apart from c.rail so that one candidate can be measured at several
    // lengths; unlocked, it is ignored and the lock counts 48. With a home button, unlocked, panic
    // 200 and no items: 48 + 55 + 48 + 200 + 14 = 365. Needs one form per measure.
    double used(const Candidate& c, double rail) const {
        double sum = kFitButton + (hasHome_ ? kHome : 0) + (locked_ ? rail : kFitButton) + c.panic;
        int shown = 0;
        bool anyGrouped = false;
        for (int i = 0; i < measures_.size(); ++i) {
            switch (c.forms[i]) {
            case KivoTopBarItemForm::text: sum += measures_[i].width; ++shown; break;
            case KivoTopBarItemForm::icon: sum += kFitButton; ++shown; break;
            case KivoTopBarItemForm::grouped: anyGrouped = true; break;
            }
        }
        // One group button stands for all grouped items, so folding three icons saves 110 but
        // folding a lone one saves nothing.
        if (anyGrouped) sum += kFitButton;
        return sum + kFitGap * (shown + (anyGrouped ? 1 : 0) + 2);
    }

    bool keepsLogo(const Candidate& c) const {
        // Two tests: the bar must fit at the present rail, and the logo must fit once a locked
        // rail has shrunk to 220.
        return used(c, c.rail) <= width_ && used(c, locked_ ? kRailWithLogo : c.rail) + logoMinRoom_ <= width_;
    }
    bool fits(const Candidate& c) const { return used(c, c.rail) <= width_; }

    // Steps 0 to 2 under the test; true with the candidate left at the passing step.
    bool ordinarySteps(Candidate& c, const std::function<bool(const Candidate&)>& passes) const {
        if (passes(c)) return true;
        // Text is lost from the last item backwards, so earlier items keep theirs longest. On
        // failure the candidate stays fully reduced, and the later steps build on that.
        for (int i = int(c.forms.size()) - 1; i >= 0; --i) {
            c.forms[i] = KivoTopBarItemForm::icon;
            if (passes(c)) return true;
        }
        for (int i = 0; i < c.forms.size(); ++i)
            if (measures_[i].role == KivoTopBarItemRole::alert) c.forms[i] = KivoTopBarItemForm::grouped;
        return passes(c);
    }

    // The rail gives way to the logo down to the step's floor.
    void giveLogoRoom(Candidate& c, bool lastSteps) const {
        if (!locked_ || logoMinRoom_ <= 0) return;
        // With width 800, 740 used at rail 280 and a logo needing 100, 40 is lacking and the rail
        // becomes 240.
        const double deficit = logoMinRoom_ - (width_ - used(c, c.rail));
        if (deficit <= 0) return;
        const double floor = lastSteps ? kRailMin : kRailWithLogo;
        c.rail = std::max(std::min(floor, c.rail), c.rail - deficit);
    }

    bool hasHome_;
    bool locked_;
    const QList<KivoTopBarItemMeasure>& measures_;
    double logoMinRoom_;
    double width_;
};

}  // namespace

std::variant<KivoTopBarFit, KivoArgumentError> fitKivoTopBar(bool hasHome, bool locked,
                                                             const QList<KivoTopBarItemMeasure>& measures,
                                                             double logoMinRoom, double panicWidth, double width) {
    const Fitter fitter(hasHome, locked, measures, logoMinRoom, width);
    const Candidate start{QList<KivoTopBarItemForm>(measures.size(), KivoTopBarItemForm::text), panicWidth, kRailMax};
    const auto done = [&](Candidate c, bool lastSteps) -> KivoTopBarFit {
        fitter.giveLogoRoom(c, lastSteps);
        return {c.forms, c.panic, c.rail};
    };

    if (logoMinRoom > 0) {
        Candidate c = start;
        if (fitter.ordinarySteps(c, [&](const Candidate& x) { return fitter.keepsLogo(x); })) return done(c, false);
    }

    // Restarts from full text, since items shrunk for the logo's sake may fit as text without it.
    Candidate c = start;
    const auto fits = [&](const Candidate& x) { return fitter.fits(x); };
    if (fitter.ordinarySteps(c, fits)) return done(c, false);
    c.panic = kPanicNarrow;
    if (fits(c)) return done(c, false);

    const KivoArgumentError error(QStringLiteral("width"), width,
                                  QStringLiteral("Top bar does not fit the supported control floors"));
    // Unlocked there is no rail left to shorten, so the last steps could gain nothing.
    if (!locked) return error;
    for (int step = 4; step <= 5; ++step) {
        if (step == 5)
            for (int i = 0; i < measures.size(); ++i)
                if (measures[i].role == KivoTopBarItemRole::recordModule) c.forms[i] = KivoTopBarItemForm::grouped;
        // Measured with a zero rail, so this is what the rail may take. If step 4 leaves 100,
        // below the 120 floor, grouping one record module beside an existing group frees 55 and
        // the rail gets 155.
        const double room = width - fitter.used(c, 0);
        if (room >= kRailMin) {
            c.rail = std::clamp(room, kRailMin, kRailMax);
            return done(c, true);
        }
    }
    return error;
}

}  // namespace quorvalen
