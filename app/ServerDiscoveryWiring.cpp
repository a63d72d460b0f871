#include "app/Application.h"
#include "app/ServerSearch.h"
#include "dialogs/ServerFinder.h"
#include "dialogs/SettingsDialog.h"

// "Find the servers for this address" in the settings dialog: the search runs off the windows'
// thread; what it found fills the dialog's server fields, for the user to check and validate.
void Application::wireServerDiscovery() {
    ServerFinder* finder = settings_->serverFinder();
    connect(finder, &ServerFinder::findRequested, serverSearch_.get(), &ServerSearch::start);
    connect(serverSearch_.get(), &ServerSearch::finished, finder,
            [this, finder](const QString& address, const DiscoveredSetup& setup) {
                // The dialog may have been left, or its address changed, while the search ran.
                if (!settings_->isVisible() || settings_->values().senderAddress != address) {
                    finder->searchEnded();
                    return;
                }
                settings_->restore(withDiscoveredServers(settings_->values(), setup));
                finder->showFound(setup);
            });
    connect(serverSearch_.get(), &ServerSearch::failed, finder,
            [finder](const QString&, const QString& text) { finder->showFailure(text); });
}
