#pragma once

class QCoreApplication;

namespace cf {

// Loads the toolkit's own Chinese texts (file dialogs, the context menus of
// text fields, standard buttons), so that no English shows beside the
// application's texts. False when the translation is not installed; the
// toolkit then keeps its English texts.
bool installToolkitTranslations(QCoreApplication& app);

} // namespace cf
