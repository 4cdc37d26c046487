#include "ui/DialogHooks.h"

#include "ui/MainForm.h"
#include "ui/MainFormHooks.h"
#include "ui/OptionForm.h"
#include "ui/SearchForm.h"
#include "ui/SrcPicForm.h"

void InstallDialogHooks() {
    TMainFormHooks& hooks = MainFormHooks();
    hooks.SearchDialog = [](TMainForm& form, TSearchInfo& search, bool edit) {
        TSearchForm dialog(&form, !edit, search);
        // A new search was stored and started: its row shows the running image, and the
        // status panels fit their texts until the new row is selected.
        QObject::connect(&dialog, &TSearchForm::searchStarted, &form, [&form] {
            form.RepaintSearchList();
            form.FitStatusPanels(10);
        });
        return dialog.exec() == QDialog::Accepted;
    };
    hooks.OptionsDialog = [](TMainForm& form) {
        TfrmOption dialog(&form);
        return dialog.exec() == QDialog::Accepted;
    };
    hooks.Viewer = [](TMainForm& form, bool slideShow) {
        TFrmSrcPic viewer(form, slideShow);
        viewer.exec();
    };
}
