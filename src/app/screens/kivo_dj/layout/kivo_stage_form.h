#pragma once

namespace quorvalen {

// The desk's form.
enum class KivoStageForm { phone, tabletUpright, tabletWide };

}  // namespace quorvalen
