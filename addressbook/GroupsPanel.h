#pragma once

class QLayout;
class TForm1en;

// Builds the groups' label, "Add..." and "Updt..." and the tree `lbGroupes` for the composer,
// wires them to its handlers, and returns them laid out.
QLayout* buildGroupsPanel(TForm1en* form, QWidget* parent);
