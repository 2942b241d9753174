#pragma once

class QLayout;

namespace quorvalen {

// Takes every item out of the layout; its widgets leave their parent at once and are deleted later.
void deleteLayoutItems(QLayout* layout);

}  // namespace quorvalen
