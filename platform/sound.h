// Asynchronous .wav playback by bare name, as the Windows sndPlaySound with SND_ASYNC.
#pragma once
#include <QString>
#include <functional>

namespace plat {

// Returns at once. A sound still playing is stopped first. The name is looked up in
// the program's folder, then in the desktop's sound folders; a name not found plays
// the desktop's default sound. No player or no device: silent, never an error.
void PlaySoundAsync(const QString& bareName);

// Test hook: receives every name instead of playing it. Empty function: play again.
void SetSoundRecorder(std::function<void(const QString&)> recorder);

} // namespace plat
