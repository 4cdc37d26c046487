/*
 * Layout helpers: ButtonRow puts a stretch before the buttons so they sit at the right, and
 * NameControls sets each object name from its pair.
 */
#include "ui/DialogParts.h"

#include <QHBoxLayout>
#include <QWidget>

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* button : buttons)
        row->addWidget(button);
    return row;
}

void NameControls(std::initializer_list<std::pair<QWidget*, const char*>> names) {
    for (const auto& [widget, name] : names)
        widget->setObjectName(name);
}
