// Form_main made by the application object in a scratch working folder, with
// every box answered by OK and kept.
#pragma once

#include <string>
#include <vector>

#include "BoxRecorder.h"
#include "ScratchFolder.h"

class ScratchForm {
public:
    explicit ScratchForm(const std::string& prefix);
    // Deletes Form_main before the boxes and the working folder go back.
    ~ScratchForm();

    // Writes Init.ini in the working folder, byte for byte.
    void WriteSettings(const std::string& bytes) const;
    void Create() const;

    const ScratchFolder& Folder() const { return folder_; }
    std::vector<TDialogRequest>& Boxes() { return boxes_.boxes; }

private:
    ScratchFolder folder_;
    BoxRecorder boxes_;
};
