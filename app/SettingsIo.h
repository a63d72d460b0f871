#pragma once

class ProfileFile;
class TConfigen;
class TForm1en;
class TReceptionen;

// Moves the sections "Message" and "Receptionen." between the settings file and the controls
// that hold those settings while the program runs. There is no settings object: the controls
// are the settings.
namespace settingsio {

// The windows whose controls the keys belong to.
struct SettingsWindows {
    TForm1en* composer = nullptr;
    TConfigen* settings = nullptr;
    TReceptionen* desk = nullptr;
};

// Reads every key in file order, each with its default when missing or unreadable.
void loadSettings(const ProfileFile& file, const SettingsWindows& windows);
// Writes every key in file order, all in one whole-file write; when it fails (ProfileWriteError)
// the file stays as it was.
void saveSettings(ProfileFile& file, const SettingsWindows& windows);

}  // namespace settingsio
