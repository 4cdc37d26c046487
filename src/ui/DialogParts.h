#pragma once
// Pieces every dialog is built from.
#include <initializer_list>
#include <utility>

class QHBoxLayout;
class QWidget;

// The dialog's buttons side by side at the right, as its last row.
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons);

// Gives each control its name (the object name), by which tests and style sheets find it.
void NameControls(std::initializer_list<std::pair<QWidget*, const char*>> names);
