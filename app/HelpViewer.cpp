/*
 * Gives all callers one shared viewer, built at first use.
 */
#include "app/HelpViewer.h"

HelpViewer& HelpViewer::instance() {
    static HelpViewer viewer;
    return viewer;
}

void HelpViewer::showTopic(int) {}
