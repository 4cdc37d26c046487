/*
 * Fills the main window's hooks with lambdas that build each dialog on the stack, run it modally
 * and report whether it was accepted. While the search dialog is open, its searchStarted signal
 * calls the caller's started callback.
 */
#include "ui/DialogHooks.h"

#include "ui/MainFormHooks.h"
#include "ui/OptionForm.h"
#include "ui/SearchForm.h"
#include "ui/SrcPicForm.h"

void InstallDialogHooks() {
    TMainFormHooks& hooks = MainFormHooks();
    hooks.SearchDialog = [](QWidget* owner, TSearchInfo& search, bool edit,
                            const std::function<void()>& started) {
        TSearchForm dialog(owner, !edit, search);
        QObject::connect(&dialog, &TSearchForm::searchStarted, &dialog, started);
        return dialog.exec() == QDialog::Accepted;
    };
    hooks.OptionsDialog = [](QWidget* owner) {
        TfrmOption dialog(owner);
        return dialog.exec() == QDialog::Accepted;
    };
    hooks.Viewer = [](TPicturePages& pages, bool slideShow) {
        TFrmSrcPic viewer(pages, slideShow);
        viewer.exec();
    };
}
