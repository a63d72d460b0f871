#pragma once

#include <QString>

// The help window: shows a topic of the help file "Velkin.hlp" beside the program.
class HelpViewer {
public:
    static HelpViewer& instance();
    void showTopic(int topic);
};
