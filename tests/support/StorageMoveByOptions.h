#pragma once
// "Options..." answered as a user who moves the storage folder: the dialog opens, "Storage"
// is pressed, the folder chooser answers with the destination once (and is cancelled when
// asked again), and the dialog closes without OK, the move having run from the button.
#include "ui/MainFormHooks.h"
#include "ui/OptionForm.h"

#include <QPushButton>
#include <QString>
#include <functional>

inline std::function<bool(QWidget*)> MoveStorageByOptions(const QString& to) {
    return [to](QWidget* owner) {
        TfrmOption options(owner);
        int asked = 0;
        options.ChooseFolder = [&](const QString&) { return asked++ == 0 ? to : QString(); };
        options.btnStorageDir->click();
        return false;
    };
}
