// Renders every page of an options dialog to a PNG file, without a display
// (the offscreen platform will do). The dialog is made tall enough for the
// page on show to fit without scrolling, within a bound.
#pragma once

#include <filesystem>
#include <vector>

namespace gui {

class OptionsDialog;

// Writes DIR/NN-ClassName.png for every page in dialog order (NN from 01)
// and returns the paths. DIR is created when missing; a file that cannot be
// written is a run-time error naming it.
std::vector<std::filesystem::path> renderPages(OptionsDialog& dialog,
                                               const std::filesystem::path& dir);

}  // namespace gui
