#pragma once

#include "screens/kivo_dj/top_bar/kivo_top_bar.h"

namespace quorvalen {

class Scheduler;

// The desk's own lock control, panic button and limiter face for the top bar; the lock control's
// timing runs on scheduler, which must outlive the bar.
KivoTopBarParts kivoStandardTopBarParts(Scheduler& scheduler);

}  // namespace quorvalen
